// The port-1255 interface of the simulated receiver of 2020 and its web server, as a client
// sees them: a QTcpSocket and a QNetworkAccessManager on loopback against a SimulatorRunner.

#include "lineclient.h"
#include "receiverpictures.h"
#include "simulatedheosserver.h"
#include "simulatorrunner.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <memory>

namespace {

// Not 127.0.0.1: the receiver's "ip" must be the address it listens on, not a fixed one.
const QHostAddress ReceiverAddress(QStringLiteral("127.0.0.5"));
// The pids as decimal text, because commands and expected messages are put together as strings;
// the JSON payload carries the same ids as numbers.
const QByteArray ReceiverPid = QByteArray::number(SimulatedHeosServer::ReceiverPid);
const QByteArray OtherPid = QByteArray::number(SimulatedHeosServer::OtherPid);

// A client of the interface: sends command lines and reads the JSON objects that come back.
class HeosClient {
public:
    // Qt's waitForDisconnected returns false on a socket that is already unconnected, so the state
    // is asked first; a close noticed during an earlier wait still counts as disconnected.
    bool waitForDisconnected() {
        return socket_.state() == QAbstractSocket::UnconnectedState ||
               socket_.waitForDisconnected(3000);
    }
    // Blocks for up to 3 s. A refused connection gives false, which interfaceStopsAndComesBack
    // uses to show that the port is closed.
    bool connectTo(quint16 port) {
        socket_.connectToHost(ReceiverAddress, port);
        return socket_.waitForConnected(3000);
    }
    void send(const QByteArray& command) {
        socket_.write(command + "\r\n");
        // write() only fills Qt's buffer, which is sent when this socket is next served. A test
        // may send on one client and then wait on another, as eventsOnlyAfterRegistering does, so
        // the bytes must leave here.
        socket_.flush();
    }
    // Counts only what Qt has already read into its buffer; it does not wait for more.
    qint64 bytesWaiting() const { return socket_.bytesAvailable(); }
    // The next object, or an empty one when none comes within timeoutMs.
    QJsonObject next(int timeoutMs = 3000) {
        // One deadline for the whole line: a line that arrives in pieces takes several waits, and
        // each gets only the time that is left.
        QDeadlineTimer deadline(timeoutMs);
        while (!socket_.canReadLine()) {
            // waitForReadyRead also fails when the connection closes, so a lost connection ends
            // the wait early with an empty object.
            if (deadline.hasExpired() || !socket_.waitForReadyRead(int(deadline.remainingTime()))) {
                return {};
            }
        }
        const QByteArray line = socket_.readLine();
        if (!line.endsWith("\r\n")) {
            qWarning("line without CR LF: %s", line.constData());
            return {};
        }
        // Text that is not a JSON object also becomes an empty object. Callers thus see the same
        // result for a timeout, a closed connection, a bad line ending and bad JSON.
        return QJsonDocument::fromJson(line).object();
    }
    // The next object whose heos.command is `command`, skipping others (such as progress).
    QJsonObject nextOf(const QString& command, int timeoutMs = 3000) {
        // The skipped objects share this deadline, so a steady stream of progress events cannot
        // keep the search going beyond timeoutMs.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const QJsonObject object = next(int(deadline.remainingTime()));
            // An empty object ends the search at once and is handed on, so a caller's comparison
            // fails on an empty command or message.
            if (object.isEmpty() || commandOf(object) == command) {
                return object;
            }
        }
        return {};
    }
    // Everything that arrives within quietMs.
    QList<QJsonObject> drain(int quietMs = 150) {
        QList<QJsonObject> objects;
        // The wait starts afresh after each object: with quietMs 150, objects at 100 ms and 200 ms
        // are both taken and the call returns at about 350 ms. Progress events come a second
        // apart, so a window of 150 or 300 ms still comes to an end.
        for (QJsonObject object = next(quietMs); !object.isEmpty(); object = next(quietMs)) {
            objects.append(object);
        }
        return objects;
    }
    // A missing key yields an empty object or string in Qt's JSON classes, so this and messageOf
    // can be given the empty object of a timeout.
    static QString commandOf(const QJsonObject& object) {
        return object.value("heos").toObject().value("command").toString();
    }
    static QString messageOf(const QJsonObject& object) {
        return object.value("heos").toObject().value("message").toString();
    }
    // A reply as the client must take it: the message's values URL-decoded.
    static QUrlQuery messageFields(const QJsonObject& object) {
        // The query is split at "&" and "=" before any value is decoded, so an encoded "%26"
        // inside a value does not cut it in two. Decoding happens when a value is read with
        // QUrl::FullyDecoded.
        return QUrlQuery(messageOf(object));
    }

private:
    QTcpSocket socket_;
};

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each data row, so
// every run has a simulator of its own. A slot ending in _data fills the table for the test of the
// same name.
class HeosInterfaceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void playersNameTheReceiverByItsAddress();
    void nowPlayingFollowsAnInterimReply_data();
    void nowPlayingFollowsAnInterimReply();
    void repliesCarryEncodedMessages_data();
    void repliesCarryEncodedMessages();
    void eventsOnlyAfterRegistering();
    void progressRunsWithTheClockIntoTheNextSong();
    void nowPlayingFollowsTheReceiversInput();
    void picturesByModel_data();
    void picturesByModel();
    void interfaceStopsAndComesBack();

private:
    void startCurrentReceiver();
    QByteArray fetch(const QUrl& url, QByteArray* contentType = nullptr, int* status = nullptr);

    // The simulator's time in milliseconds, moved forward by hand. It is atomic because the
    // simulator may read it from another thread while a test blocks on a socket or adds to it.
    // Declared before sim_, it is also destroyed after it, so the clock function never outlives
    // its value.
    std::atomic<qint64> nowMs_{1'000'000};
    std::unique_ptr<SimulatorRunner> sim_;
};

void HeosInterfaceTest::init() {
    // Set back before the simulator is created, since progressRunsWithTheClockIntoTheNextSong
    // moves it on. The tests depend on differences only, not on this start value.
    nowMs_ = 1'000'000;
    sim_ = std::make_unique<SimulatorRunner>([this] { return nowMs_.load(); });
    // Port 0 leaves the choice of port to the system; tests ask sim_ for the port in use. A
    // failure here makes Qt Test skip the test function.
    QVERIFY(sim_->start(0, ReceiverAddress) != 0);
}

void HeosInterfaceTest::cleanup() {
    sim_.reset();
}

void HeosInterfaceTest::startCurrentReceiver() {
    // The state is taken, changed and set back whole, so the fields not named here keep their
    // values. Model and source are in place before the interface starts; on "NET" the receiver's
    // player plays its queue, which the expected songs rely on.
    SimulatedState state = sim_->state();
    state.model = ReceiverModel::Receiver2020;
    state.source = "NET";
    sim_->setState(state);
    QVERIFY(sim_->startHeos() != 0);
    QVERIFY(sim_->httpPort() != 0);  // started along for the pictures
}

// Gives the body, and the content type and status where pointers are passed. After a timeout those
// outputs stay untouched: picturesByModel starts with code 0, which matches neither 200 nor 404.
QByteArray HeosInterfaceTest::fetch(const QUrl& url, QByteArray* contentType, int* status) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    // The spy may be attached after get(), because the reply reports its end only once an event
    // loop runs, and that happens in wait(). The reply is a child of the local manager, so it is
    // freed on the timeout path too.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(5000)) {
        return {};
    }
    if (contentType != nullptr) {
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
    if (status != nullptr) {
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// The receiver's player is the one at the receiver's address, listed after another player.
void HeosInterfaceTest::playersNameTheReceiverByItsAddress() {
    startCurrentReceiver();
    HeosClient client;
    QVERIFY(client.connectTo(sim_->heosPort()));
    client.send("heos://player/get_players");
    const QJsonObject reply = client.next();
    QCOMPARE(HeosClient::commandOf(reply), QStringLiteral("player/get_players"));
    QCOMPARE(reply.value("heos").toObject().value("result").toString(), QStringLiteral("success"));
    const QJsonArray players = reply.value("payload").toArray();
    QCOMPARE(players.size(), 2);
    // The order is part of the check: a client that simply took the first entry would get the
    // wrong player and has to compare the addresses.
    const QJsonObject other = players[0].toObject();
    const QJsonObject receiver = players[1].toObject();
    QCOMPARE(receiver.value("ip").toString(), ReceiverAddress.toString());
    QCOMPARE(receiver.value("pid").toInteger(), SimulatedHeosServer::ReceiverPid);
    QCOMPARE(receiver.value("name").toString(), QStringLiteral("Living Room"));
    QCOMPARE(receiver.value("model").toString(), QStringLiteral("Marantz SR6015"));
    QCOMPARE(other.value("ip").toString(), QStringLiteral("127.0.0.6"));
    QVERIFY(other.value("pid").toInteger() != receiver.value("pid").toInteger());
    QVERIFY(!other.value("name").toString().isEmpty());
    // The log holds the command without its CR LF, and nothing but the one command sent.
    QCOMPARE(sim_->receivedHeosCommands(), QList<QByteArray>{"heos://player/get_players"});
}

void HeosInterfaceTest::nowPlayingFollowsAnInterimReply_data() {
    QTest::addColumn<QByteArray>("pid");
    QTest::addColumn<QString>("song");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("cover");
    // "%" and "&" in these titles would show up as "%25" and "%26" if the payload were encoded
    // like a message, and the comparison would fail.
    QTest::newRow("receiver") << ReceiverPid << QStringLiteral("100% Pure Love")
                              << QStringLiteral("Tom & Jerry Sessions") << QStringLiteral("1.png");
    // This player has no album, so the comparison expects an empty string.
    QTest::newRow("other player") << OtherPid << QStringLiteral("Morning Show") << QString()
                                  << QStringLiteral("4.png");
}

// "command under process" comes alone; the payload follows with the real reply. Payload text is
// plain: "%" and "&" stay as they are.
void HeosInterfaceTest::nowPlayingFollowsAnInterimReply() {
    QFETCH(QByteArray, pid);
    QFETCH(QString, song);
    QFETCH(QString, album);
    QFETCH(QString, cover);
    startCurrentReceiver();
    HeosClient client;
    QVERIFY(client.connectTo(sim_->heosPort()));
    client.send("heos://player/get_now_playing_media?pid=" + pid);
    const QJsonObject interim = client.next();
    QCOMPARE(HeosClient::commandOf(interim), QStringLiteral("player/get_now_playing_media"));
    QCOMPARE(HeosClient::messageOf(interim), QStringLiteral("command under process"));
    QVERIFY(!interim.contains("payload"));
    QCOMPARE(client.bytesWaiting(), 0);  // it came alone; the reply follows a moment later
    const QJsonObject reply = client.next();
    QCOMPARE(HeosClient::messageOf(reply), "pid=" + QString::fromLatin1(pid));
    const QJsonObject media = reply.value("payload").toObject();
    QCOMPARE(media.value("song").toString(), song);
    QCOMPARE(media.value("album").toString(), album);
    const QUrl image(media.value("image_url").toString());
    QCOMPARE(image.host(), ReceiverAddress.toString());
    // The picture's address must name the port the web server really got, as that port is chosen
    // at run time.
    QCOMPARE(image.port(), int(sim_->httpPort()));
    QCOMPARE(image.path(), QStringLiteral("/cover/") + cover);
    QVERIFY(client.drain().isEmpty());  // nothing more: events are off
}

void HeosInterfaceTest::repliesCarryEncodedMessages_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("message");            // as sent
    QTest::addColumn<QList<QStringList>>("fields");  // as the client reads it, decoded
    using F = QList<QStringList>;
    const QString pid = QString::fromLatin1(ReceiverPid);
    // An empty message is a full success here; with no fields listed, the decoding loop has
    // nothing to check.
    QTest::newRow("heart beat") << QByteArray("heos://system/heart_beat") << "success" << QString()
                                << F{};
    // "signed_in" has no "=", so it reads as a key with an empty value. In the name only "&", "="
    // and "%" are encoded, as %26, %3D and %25; the spaces stay.
    QTest::newRow("account") << QByteArray("heos://system/check_account") << "success"
                             << "signed_in&un=Tom %26 Jerry %3D 100%25"
                             << F{{"signed_in", ""}, {"un", SimulatedHeosServer::AccountName}};
    QTest::newRow("play state") << "heos://player/get_play_state?pid=" + ReceiverPid << "success"
                                << "pid=" + pid + "&state=play"
                                << F{{"pid", pid}, {"state", "play"}};
    QTest::newRow("pause") << "heos://player/set_play_state?pid=" + ReceiverPid + "&state=pause"
                           << "success"
                           << "pid=" + pid + "&state=pause" << F{{"pid", pid}, {"state", "pause"}};
    // The state decodes to "&=%". Were it echoed decoded, the message would end in "&state=&=%"
    // and a client would read an empty state.
    QTest::newRow("bad state, echoed encoded")
        << "heos://player/set_play_state?pid=" + ReceiverPid + "&state=%26%3D%25"
        << "fail"
        << "eid=9&text=Parameters not accepted&pid=" + pid + "&state=%26%3D%25"
        << F{{"eid", "9"}, {"pid", pid}, {"state", "&=%"}};
    // 12 is the pid of neither player, yet the failure still echoes it.
    QTest::newRow("unknown player")
        << QByteArray("heos://player/get_play_state?pid=12") << "fail"
        << "eid=2&text=ID Not Valid&pid=12" << F{{"eid", "2"}, {"text", "ID Not Valid"}};
    // Unlike the other failures, this one does not echo the arguments: pid=1 is absent from the
    // message.
    QTest::newRow("unknown command") << QByteArray("heos://player/frobnicate?pid=1") << "fail"
                                     << "eid=1&text=Unrecognized Command" << F{{"eid", "1"}};
}

void HeosInterfaceTest::repliesCarryEncodedMessages() {
    QFETCH(QByteArray, command);
    QFETCH(QString, result);
    QFETCH(QString, message);
    QFETCH(QList<QStringList>, fields);
    startCurrentReceiver();
    HeosClient client;
    QVERIFY(client.connectTo(sim_->heosPort()));
    client.send(command);
    const QJsonObject reply = client.next();
    QCOMPARE(HeosClient::commandOf(reply), QString::fromLatin1(command.mid(7).split('?').first()));
    QCOMPARE(reply.value("heos").toObject().value("result").toString(), result);
    // Compares the text as sent, which proves the encoding; the loop below proves that it decodes
    // to the intended values.
    QCOMPARE(HeosClient::messageOf(reply), message);
    const QUrlQuery decoded = HeosClient::messageFields(reply);
    for (const QStringList& field : fields) {
        // Asked separately because queryItemValue returns an empty string for a missing key too,
        // which would pass for "signed_in".
        QVERIFY2(decoded.hasQueryItem(field[0]), qPrintable(field[0]));
        QCOMPARE(decoded.queryItemValue(field[0], QUrl::FullyDecoded), field[1]);
    }
}

// A client hears of changes only once it registered; the one that caused a change gets its
// reply first, and the interim reply before that.
void HeosInterfaceTest::eventsOnlyAfterRegistering() {
    startCurrentReceiver();
    HeosClient listener;
    HeosClient other;
    QVERIFY(listener.connectTo(sim_->heosPort()));
    QVERIFY(other.connectTo(sim_->heosPort()));
    const QByteArray pidArgument = "?pid=" + ReceiverPid;
    const QString pidMessage = "pid=" + QString::fromLatin1(ReceiverPid);

    // The pause also prepares the next step: play_next then has to start playback again, which is
    // what brings the player_state_changed event.
    listener.send("heos://player/set_play_state" + pidArgument + "&state=pause");
    QCOMPARE(HeosClient::messageOf(listener.next()), pidMessage + "&state=pause");
    QVERIFY(listener.drain().isEmpty());

    listener.send("heos://system/register_for_change_events?enable=on");
    QCOMPARE(HeosClient::messageOf(listener.next()), QStringLiteral("enable=on"));
    other.send("heos://player/play_next" + pidArgument);

    QList<QString> heard;
    // drain keeps the order of arrival, so the comparison below also fixes that the song change is
    // told before the state change.
    for (const QJsonObject& object : listener.drain(300)) {
        if (HeosClient::commandOf(object) != "event/player_now_playing_progress") {  // each second
            heard.append(HeosClient::commandOf(object) + ' ' + HeosClient::messageOf(object));
        }
    }
    QCOMPARE(heard, (QList<QString>{"event/player_now_playing_changed " + pidMessage,
                                    "event/player_state_changed " + pidMessage + "&state=play"}));
    QList<QString> told;
    // This client never registered, so although it caused the changes it gets its two replies and
    // no event. They have been waiting on its connection while the listener was drained.
    for (const QJsonObject& object : other.drain(300)) {
        told.append(HeosClient::commandOf(object) + ' ' + HeosClient::messageOf(object));
    }
    QCOMPARE(told, (QList<QString>{"player/play_next command under process",
                                   "player/play_next " + pidMessage}));

    listener.send("heos://system/register_for_change_events?enable=off");
    QCOMPARE(HeosClient::messageOf(listener.next()), QStringLiteral("enable=off"));
    other.send("heos://player/set_play_state" + pidArgument + "&state=stop");
    // Waiting for this reply first makes sure the change has been made before the listener's
    // silence is measured.
    QCOMPARE(HeosClient::messageOf(other.next()), pidMessage + "&state=stop");
    QVERIFY(listener.drain(300).isEmpty());
}

// Progress is counted on the simulator's clock: reported each second while playing, held while
// paused, and at the end of a song the next one starts.
void HeosInterfaceTest::progressRunsWithTheClockIntoTheNextSong() {
    startCurrentReceiver();
    HeosClient client;
    QVERIFY(client.connectTo(sim_->heosPort()));
    client.send("heos://system/register_for_change_events?enable=on");
    client.next();
    const QString pid = "pid=" + QString::fromLatin1(ReceiverPid);
    const QString progress = QStringLiteral("event/player_now_playing_progress");
    // Returns the message of the receiver's next progress event, passing over up to six events of
    // other players. The "&" after the pid keeps a longer pid with the same first digits from
    // matching. The 2500 ms leave room for a report that comes once a second.
    const auto nextProgressOfReceiver = [&] {
        for (int i = 0; i < 6; ++i) {
            const QJsonObject object = client.nextOf(progress, 2500);
            if (object.isEmpty() || HeosClient::messageOf(object).startsWith(pid + '&')) {
                return HeosClient::messageOf(object);
            }
        }
        return QString();
    };

    nowMs_ += 12'000;
    QCOMPARE(nextProgressOfReceiver(), pid + "&cur_pos=12000&duration=215000");
    client.send("heos://player/set_play_state?" + pid.toLatin1() + "&state=pause");
    QCOMPARE(HeosClient::messageOf(client.nextOf("player/set_play_state")), pid + "&state=pause");
    nowMs_ += 50'000;
    // This round trip makes the simulator handle a command after the clock has moved but while the
    // player is still paused, before playback resumes.
    client.send("heos://player/get_play_state?" + pid.toLatin1());
    QCOMPARE(HeosClient::messageOf(client.nextOf("player/get_play_state")), pid + "&state=pause");
    client.send("heos://player/set_play_state?" + pid.toLatin1() + "&state=play");
    QCOMPARE(HeosClient::messageOf(client.nextOf("player/set_play_state")), pid + "&state=play");
    // 12000 + 203000 = 215000, exactly the song's duration, so the next song begins at 0. The
    // 50000 ms that passed during the pause are not part of the sum.
    nowMs_ += 203'000;  // the song's last millisecond passes
    QCOMPARE(HeosClient::messageOf(client.nextOf("event/player_now_playing_changed", 2500)), pid);
    QCOMPARE(nextProgressOfReceiver(), pid + "&cur_pos=0&duration=184000");
    client.send("heos://player/get_now_playing_media?" + pid.toLatin1());
    // The interim and the real reply carry the same command, so it is read twice; the payload is
    // in the second. nextOf is needed because events may come in between.
    const QJsonObject media = client.nextOf("player/get_now_playing_media");
    QCOMPARE(HeosClient::messageOf(media), QStringLiteral("command under process"));
    QCOMPARE(client.nextOf("player/get_now_playing_media")
                 .value("payload")
                 .toObject()
                 .value("song")
                 .toString(),
             QStringLiteral("Tom & Jerry"));
}

// The receiver's player plays what the receiver's input gives: a physical input by its name,
// without a picture; back on NET the queue again.
void HeosInterfaceTest::nowPlayingFollowsTheReceiversInput() {
    startCurrentReceiver();
    HeosClient client;
    QVERIFY(client.connectTo(sim_->heosPort()));
    client.send("heos://system/register_for_change_events?enable=on");
    client.next();
    // The input is switched over the receiver's other port, so the HEOS client learns of it only
    // through the event.
    LineClient control;
    QVERIFY(control.connectTo(sim_->port(), "127.0.0.5"));

    const auto mediaAfter = [&](const QByteArray& select) {
        control.query(select, 1);
        const QJsonObject changed = client.nextOf("event/player_now_playing_changed", 2000);
        // A missing event or one for another player gives an empty object, and the comparisons on
        // its song then fail.
        if (HeosClient::messageOf(changed) != "pid=" + QString::fromLatin1(ReceiverPid)) {
            return QJsonObject();
        }
        client.send("heos://player/get_now_playing_media?pid=" + ReceiverPid);
        client.nextOf("player/get_now_playing_media");  // the interim reply
        return client.nextOf("player/get_now_playing_media").value("payload").toObject();
    };
    const QJsonObject sky = mediaAfter("SISAT/CBL");
    QCOMPARE(sky.value("song").toString(), QStringLiteral("Sky Q"));
    QCOMPARE(sky.value("image_url").toString(), QString());
    // Returning to NET must bring back the same song as in nowPlayingFollowsAnInterimReply, this
    // time with a picture address.
    const QJsonObject queue = mediaAfter("SINET");
    QCOMPARE(queue.value("song").toString(), QStringLiteral("100% Pure Love"));
    QVERIFY(!queue.value("image_url").toString().isEmpty());
}

void HeosInterfaceTest::picturesByModel_data() {
    QTest::addColumn<ReceiverModel>("model");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("colour");  // the cover number; 0: the old receiver's cover
    const auto current = ReceiverModel::Receiver2020;
    const auto old = ReceiverModel::Receiver2010;
    QTest::newRow("2020 cover") << current << "/cover/1.png" << 200 << QByteArray("image/png") << 96
                                << 1;
    // The query after "?" does not take part in finding the picture, though it stays in the logged
    // request line.
    QTest::newRow("2020 other cover")
        << current << "/cover/3.png?t=5" << 200 << QByteArray("image/png") << 96 << 3;
    QTest::newRow("2020 no such cover")
        << current << "/cover/9.png" << 404 << QByteArray() << 0 << 0;
    // Each model answers only at its own picture address; the other model's gives 404. For those
    // rows the type, size and colour are never looked at, as the test returns after the status.
    QTest::newRow("2020 no old address")
        << current << "/NetAudio/art.asp-jpg" << 404 << QByteArray() << 0 << 0;
    QTest::newRow("2010 cover") << old << "/NetAudio/art.asp-jpg" << 200 << QByteArray("image/jpeg")
                                << 64 << 0;
    QTest::newRow("2010 no new covers") << old << "/cover/1.png" << 404 << QByteArray() << 0 << 0;
}

// The pictures are real images: they decode, and show the colour they fade from in the top left
// corner and half of it in the bottom right one.
void HeosInterfaceTest::picturesByModel() {
    QFETCH(ReceiverModel, model);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(int, size);
    QFETCH(int, colour);
    sim_->setModel(model);
    const quint16 port = sim_->startHttp();
    QVERIFY(port != 0);
    QByteArray type;
    int code = 0;
    const QByteArray body =
        fetch(QUrl(QStringLiteral("http://127.0.0.5:%1%2").arg(port).arg(path)), &type, &code);
    QCOMPARE(code, status);
    // value(0) gives an empty entry when no request was logged, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(sim_->httpRequests().value(0), "GET " + path.toLatin1() + " HTTP/1.1");
    if (status != 200) {
        return;
    }
    QCOMPARE(type, contentType);
    const QImage image = QImage::fromData(body);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    const CoverArt::Colour expected = colour == 0 ? ReceiverPictures::oldCoverColour()
                                                  : ReceiverPictures::coverColour(colour).value();
    // Each channel is compared on its own: an expected 200 accepts 196 to 204.
    const auto near = [](QColor seen, int red, int green, int blue) {
        constexpr int Tolerance = 4;  // the JPEG's colour conversion rounds
        return std::abs(seen.red() - red) <= Tolerance &&
               std::abs(seen.green() - green) <= Tolerance &&
               std::abs(seen.blue() - blue) <= Tolerance;
    };
    const QColor topLeft = image.pixelColor(0, 0);
    const QColor bottomRight = image.pixelColor(size - 1, size - 1);
    QVERIFY2(near(topLeft, expected.red, expected.green, expected.blue),
             qPrintable(topLeft.name()));
    // The halves are whole-number divisions, so 255 becomes 127; the tolerance takes up the lost
    // half.
    QVERIFY2(near(bottomRight, expected.red / 2, expected.green / 2, expected.blue / 2),
             qPrintable(bottomRight.name()));
}

// Several clients at once; stopping the interface ends every connection, and it comes back on
// the same port.
void HeosInterfaceTest::interfaceStopsAndComesBack() {
    startCurrentReceiver();
    const quint16 port = sim_->heosPort();
    HeosClient first;
    HeosClient second;
    QVERIFY(first.connectTo(port));
    QVERIFY(second.connectTo(port));
    // connectToHost can succeed before the server has taken up the connection, so the count is
    // polled until it reaches 2.
    QTRY_COMPARE(sim_->heosClientCount(), 2);
    sim_->stopHeos();
    QVERIFY(first.waitForDisconnected());
    QVERIFY(second.waitForDisconnected());
    QCOMPARE(sim_->heosClientCount(), 0);
    QVERIFY(!HeosClient().connectTo(port));

    QCOMPARE(sim_->startHeos(port), port);
    HeosClient again;
    QVERIFY(again.connectTo(port));
    again.send("heos://system/heart_beat");
    // A reply shows that the restarted interface serves the client; a connection alone would only
    // show that the port is open.
    QCOMPARE(HeosClient::commandOf(again.next()), QStringLiteral("system/heart_beat"));
}

// Runs on a QCoreApplication: the network classes need an event loop, but QImage and QColor work
// without a display. The moc output is included below because the Q_OBJECT class is declared in a
// source file, not a header.
QTEST_GUILESS_MAIN(HeosInterfaceTest)
#include "tst_simheosinterface.moc"
