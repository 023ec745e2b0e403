// What the receiver plays on the desktop: a D-Bus client on a private session bus reads the
// media controls' metadata and cover file while the real program talks to the simulator as a
// receiver of 2020 (port-1255 interface) and of 2010 (network display), and pauses and skips
// through them.
#include "formfixture.h"
#include "mprisservice.h"
#include "simulatedheosserver.h"
#include "simulatorrunner.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QUrl>

namespace {

// Reads the program's media-player service over D-Bus while a simulated receiver stands at the
// other end of its network link. Fixture chooses the receiver model, the cover cache and the
// ports, and connectNow then waits for both the bus name and the link. The checks go through call
// and the property readers built on it, so they see what a desktop would see. Titles, covers and
// states arrive by events, which is why many checks repeat their read until it matches.
const QString Service = QStringLiteral("org.mpris.MediaPlayer2.merido");
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QByteArray Pid = QByteArray::number(SimulatedHeosServer::ReceiverPid);

// Qt keeps connections by name, so repeated calls share one connection. It is separate from the
// program's own connection, which makes requests pass through the bus daemon. The first call opens
// it, so the bus must be running by then.
QDBusConnection client() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("mpris-nowplaying-client"));
}

// Calls without blocking the event loop: the service answers from this thread.
QDBusMessage call(const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, interface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = client().asyncCall(message, 5000);
    // One second longer than the call's own 5000 ms timeout, so a call without an answer normally
    // ends as an error reply before the loop gives up.
    const QDeadlineTimer deadline(6000);
    while (!pending.isFinished() && !deadline.hasExpired()) {
        QTest::qWait(2);
    }
    return pending.reply();
}

QVariant playerProperty(const QString& name) {
    const QDBusMessage reply = call(Properties, QStringLiteral("Get"), {Player, name});
    // Get wraps its answer in a D-Bus variant, which is unpacked here. An error reply becomes an
    // invalid QVariant, so a comparison fails on an empty value.
    return reply.type() == QDBusMessage::ReplyMessage
               ? reply.arguments().value(0).value<QDBusVariant>().variant()
               : QVariant();
}

QVariantMap metadata() {
    const QVariant value = playerProperty(QStringLiteral("Metadata"));
    // A map inside a variant arrives still packed as a QDBusArgument and needs qdbus_cast. A
    // failed read takes the other branch and gives an empty map.
    return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                                             : value.toMap();
}

QString status() {
    return playerProperty(QStringLiteral("PlaybackStatus")).toString();
}

// Listening without a port number lets the system pick a free one. The server closes on return, so
// a connection to that port finds no listener.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

struct Fixture : FormFixture {
    SimulatorRunner sim;
    QTemporaryDir cache;

    explicit Fixture(ReceiverModel model) {
        // Each test gets an empty cache folder, so a cover found at coverPath was written during
        // that test.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        SimulatedState state = sim.state();
        state.model = model;
        state.source = model == ReceiverModel::Receiver2020 ? "NET" : "USB";
        sim.setState(state);
        session().setPort(sim.start());
        session().setCoverArtPort(sim.startHttp());
        // The 2010 model has no HEOS interface, so its port is one where nobody listens.
        session().setHeosPort(model == ReceiverModel::Receiver2020 ? sim.startHeos()
                                                                   : closedPort());
    }

    bool connectNow() {
        form->btnConnectClick();
        // Registration and link come up independently, and each gets up to 5 seconds.
        return QTest::qWaitFor([this] { return program->mediaControls.isRegistered(); }, 5000) &&
               QTest::qWaitFor([this] { return state().linkUp(); }, 5000);
    }

    QString coverPath() const { return cache.filePath(QStringLiteral("merido/cover")); }
};

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestMprisNowPlaying : public QObject {
    Q_OBJECT
private slots:
    void currentReceiver() {
        Fixture f(ReceiverModel::Receiver2020);
        QVERIFY(f.connectNow());
        QTRY_COMPARE(metadata().value(QStringLiteral("xesam:title")).toString(),
                     QStringLiteral("100% Pure Love"));
        // Once the title is there, artist and album are taken from one snapshot and compared
        // without waiting.
        QVariantMap shown = metadata();
        QCOMPARE(shown.value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{"The Percentages"});
        QCOMPARE(shown.value(QStringLiteral("xesam:album")).toString(),
                 QStringLiteral("Tom & Jerry Sessions"));
        // The length comes with the first progress event.
        QTRY_COMPARE(metadata().value(QStringLiteral("mpris:length")).toLongLong(), 215'000'000LL);
        QTRY_COMPARE(metadata().value(QStringLiteral("mpris:artUrl")).toString(),
                     QUrl::fromLocalFile(f.coverPath()).toString());
        // Kept for the check after Next: the path stays the same from title to title, so only the
        // bytes can show a new cover.
        const QByteArray firstCover = fileBytes(f.coverPath());
        QVERIFY(!QImage::fromData(firstCover).isNull());
        QTRY_COMPARE(status(), QStringLiteral("Playing"));

        // The real pause, and the receiver's own state back.
        f.sim.clearHeosRecord();
        call(Player, QStringLiteral("Pause"));
        QVERIFY(
            f.sim.waitForHeosCommand("heos://player/set_play_state?pid=" + Pid + "&state=pause"));
        QTRY_COMPARE(status(), QStringLiteral("Paused"));
        call(Player, QStringLiteral("PlayPause"));
        QVERIFY(
            f.sim.waitForHeosCommand("heos://player/set_play_state?pid=" + Pid + "&state=play"));
        QTRY_COMPARE(status(), QStringLiteral("Playing"));

        // The next title, with its own cover in the same file.
        call(Player, QStringLiteral("Next"));
        QVERIFY(f.sim.waitForHeosCommand("heos://player/play_next?pid=" + Pid));
        QTRY_COMPARE(metadata().value(QStringLiteral("xesam:title")).toString(),
                     QStringLiteral("Tom & Jerry"));
        QTRY_VERIFY(fileBytes(f.coverPath()) != firstCover);
        QVERIFY(!QImage(f.coverPath()).isNull());
        QTRY_COMPARE(metadata().value(QStringLiteral("mpris:artUrl")).toString(),
                     QUrl::fromLocalFile(f.coverPath()).toString());
        // The folder must hold exactly one file, so neither an old cover nor a temporary file may
        // remain beside it.
        QCOMPARE(QDir(f.cache.filePath(QStringLiteral("merido"))).entryList(QDir::Files),
                 QStringList{"cover"});
    }

    // The receiver of 2010: the title from the display's rows, the cover from art.asp-jpg.
    void olderReceiver() {
        Fixture f(ReceiverModel::Receiver2010);
        QVERIFY(f.connectNow());
        f.form->sbEnterClick();
        // PLAY is clicked only once the state reports transport as possible.
        QTRY_VERIFY(f.state().transportPossible());
        f.form->ui.btnPlay->click();
        QTRY_COMPARE(f.sim.displayRows().value(0), QByteArray("NSE0Now Playing"));
        // Row 0 has its text right after the four characters NSE0. Here five are dropped, because
        // one more character stands before the title. Taking the expected title from the simulator
        // keeps the test independent of what it plays.
        const QString title = QString::fromLatin1(f.sim.displayRows().value(1).mid(5));
        QTRY_COMPARE(metadata().value(QStringLiteral("xesam:title")).toString(), title);
        QTRY_COMPARE(metadata().value(QStringLiteral("mpris:artUrl")).toString(),
                     QUrl::fromLocalFile(f.coverPath()).toString());
        QVERIFY(!QImage(f.coverPath()).isNull());
        QVERIFY(f.sim.httpRequests().contains("GET /NetAudio/art.asp-jpg HTTP/1.1"));
        // The older receivers' play state: what the program asked for.
        QCOMPARE(status(), QStringLiteral("Playing"));
    }
};

QTEST_MAIN(TestMprisNowPlaying)
#include "tst_mprisnowplaying.moc"
