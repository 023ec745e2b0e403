// The port-1255 conversation without a socket: received lines against what plays and the
// commands that answer them.
#include "heosprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// This address matches the second entry of players(), so the player is found by comparing
// addresses.
constexpr char Receiver[] = "127.0.0.1";
// Kept as text because it is joined onto commands and messages; players() sends the same number as
// a JSON integer, and the two must stay equal.
constexpr char OurPid[] = "1428418331";

// Builds one received line: a "heos" object with command, result and message, then the payload
// beside it. The result is "success" for interim replies and events too, so the tests tell those
// apart by command and message only.
QByteArray reply(const QByteArray& command, const QByteArray& message,
                 const QJsonValue& payload = {}) {
    QJsonObject line{{"heos", QJsonObject{{"command", QString::fromLatin1(command)},
                                          {"result", "success"},
                                          {"message", QString::fromLatin1(message)}}}};
    if (!payload.isUndefined()) {
        line.insert("payload", payload);
    }
    // Compact JSON holds no line breaks, so the CR LF added here is the only line end the framer
    // sees.
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + "\r\n";
}

// Two players: another one in the home listed first, the receiver second.
QByteArray players() {
    // The pid of the first player is negative, so pids have to be read as signed numbers. Only the
    // second player's ip equals Receiver.
    return reply("player/get_players", "",
                 QJsonArray{QJsonObject{{"name", "Kitchen"},
                                        {"pid", -1796437165},
                                        {"model", "Denon Home 150"},
                                        {"ip", "127.0.0.2"}},
                            QJsonObject{{"name", "Living Room"},
                                        {"pid", 1428418331},
                                        {"model", "Marantz SR6015"},
                                        {"ip", "127.0.0.1"}}});
}

// Puts the song in after the JSON is built, because QString could not carry invalid UTF-8 through
// unchanged. The replacement is case-sensitive, so the "song" key is left alone. The bytes are not
// escaped: a quote or backslash in them would break the JSON.
QByteArray media(const QByteArray& song, const QString& imageUrl = {}) {
    QByteArray line = reply("player/get_now_playing_media", QByteArray("pid=") + OurPid,
                            QJsonObject{{"type", "song"},
                                        {"song", "SONG"},
                                        {"album", "Pure"},
                                        {"artist", "Tom %26 Jerry"},
                                        {"image_url", imageUrl},
                                        {"station", ""}});
    // The song's bytes as given, valid UTF-8 or not.
    return line.replace("SONG", song);
}

// Appends the pid at the very end, so the text passed in has to finish with "pid=". Further
// arguments are added by the caller, as in ours("pid=") + "&state=stop".
QByteArray ours(const char* command) {
    return QByteArray(command) + OurPid;
}

}  // namespace

// QTest runs the private slots as tests; a slot ending in _data fills the table of rows for the
// slot of the same name without that ending.
class TestHeosProtocol : public QObject {
    Q_OBJECT
private slots:
    void messages_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "pid=5&state=play"
                               << "state"
                               << "play";
        // The message has to be split at "&" and "=" before decoding. Decoded first, the %26 in
        // the value would start a new pair and cut the value off after "Tom ".
        QTest::newRow("encoded") << "pid=5&un=Tom%20%26%20Jerry%20%3D%20100%25"
                                 << "un"
                                 << "Tom & Jerry = 100%";
        // The two escapes are the bytes C3 A9, which form one character only when they are decoded
        // together as UTF-8.
        QTest::newRow("UTF-8") << "name=Caf%C3%A9"
                               << "name" << QString::fromUtf8("Café");
        // A key without "=" is still recorded, with an empty value.
        QTest::newRow("no value") << "signed_in&un=x"
                                  << "signed_in"
                                  << "";
        QTest::newRow("interim") << "command under process"
                                 << "command under process"
                                 << "";
    }
    void messages() {
        QFETCH(QString, message);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QHash<QString, QString> arguments = heos::parseMessage(message);
        // Checked first because value() also gives an empty string for a missing key, which would
        // let the rows with an empty value pass.
        QVERIFY(arguments.contains(key));
        QCOMPARE(arguments.value(key), value);
    }

    // Lines received after the opening, and what they leave.
    void conversation_data() {
        // "sent" holds the commands returned by receive() over the whole row, without the two that
        // start() returns. The remaining columns are the state of NowPlaying after the last line.
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<int>("playState");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("coverUrl");
        using L = QList<QByteArray>;
        // The order counts, since the lists are compared element by element. Events are switched
        // on last, after the media and the play state have been asked for.
        const L afterPlayers{ours("heos://player/get_now_playing_media?pid="),
                             ours("heos://player/get_play_state?pid="),
                             "heos://system/register_for_change_events?enable=on"};
        const int unknown = int(NowPlaying::PlayState::Unknown);
        QTest::newRow("player chosen by its address, not the first")
            << L{players()} << afterPlayers << ""
            << "" << unknown << ""
            << "";
        // The interim line has the same command and result as the real reply but brings no
        // players. Taking it for the answer would end the search early or send the commands twice.
        QTest::newRow("interim reply: the real one follows")
            << L{reply("player/get_players", "command under process"), players()} << afterPlayers
            << ""
            << "" << unknown << ""
            << "";
        // Not even the registration for events is sent when no entry has the receiver's address.
        QTest::newRow("no player at the address: nothing asked")
            << L{reply(
                   "player/get_players", "",
                   QJsonArray{QJsonObject{{"name", "Kitchen"}, {"pid", 7}, {"ip", "127.0.0.2"}}})}
            << L{} << ""
            << "" << unknown << ""
            << "";
        // Only the message is percent-encoded. Decoding the payload as well would turn the artist
        // into "Tom & Jerry".
        QTest::newRow("media: payload text stays as sent")
            << L{players(), media("100% Pure Love", "http://127.0.0.1:8080/cover/1.png")}
            << afterPlayers << "100% Pure Love"
            << "Tom %26 Jerry" << unknown << ""
            << "http://127.0.0.1:8080/cover/1.png";
        QTest::newRow("media interim, then the media")
            << L{players(), reply("player/get_now_playing_media", "command under process"),
                 media("Song")}
            << afterPlayers << "Song"
            << "Tom %26 Jerry" << unknown << ""
            << "";
        // %70 is the letter p, so the state reads "pause" only after decoding.
        QTest::newRow("play state in an encoded message")
            << L{players(), reply("player/get_play_state", ours("pid=") + "&state=%70ause")}
            << afterPlayers << ""
            << "" << int(NowPlaying::PlayState::Pause) << ""
            << "";
        QTest::newRow("state event of our player")
            << L{players(), reply("event/player_state_changed", ours("pid=") + "&state=stop")}
            << afterPlayers << ""
            << "" << int(NowPlaying::PlayState::Stop) << ""
            << "";
        QTest::newRow("state event of the other player ignored")
            << L{players(), reply("event/player_state_changed", "pid=-1796437165&state=play")}
            << afterPlayers << ""
            << "" << unknown << ""
            << "";
        // The event names the pid that is chosen one line later, yet it is neither applied nor
        // kept for then: the state stays Unknown.
        QTest::newRow("events before the player is known ignored")
            << L{reply("event/player_state_changed", ours("pid=") + "&state=play"), players()}
            << afterPlayers << ""
            << "" << unknown << ""
            << "";
        // Both values are milliseconds: 83000 is 83 s, or 1:23, and 245000 is 245 s, or 4:05.
        QTest::newRow("progress") << L{players(),
                                       reply("event/player_now_playing_progress",
                                             ours("pid=") + "&cur_pos=83000&duration=245000")}
                                  << afterPlayers << ""
                                  << "" << unknown << "1:23 / 4:05"
                                  << "";
        // The event says only that something changed, so the media is requested a second time,
        // after the three opening commands.
        QTest::newRow("now playing changed: media asked again")
            << L{players(), reply("event/player_now_playing_changed", ours("pid="))}
            << afterPlayers + L{ours("heos://player/get_now_playing_media?pid=")} << ""
            << "" << unknown << ""
            << "";
        // The long line is valid JSON, so its length alone is the reason to drop it. The players()
        // line after it must still open the conversation as usual.
        QTest::newRow("line of 1 MiB dropped, the next one read")
            << L{reply("player/get_players", QByteArray(1024 * 1024, 'x')), players()}
            << afterPlayers << ""
            << "" << unknown << ""
            << "";
        QTest::newRow("invalid UTF-8 in a line: dropped")
            << L{players(), media("\xff\xfe\xc3"), media("Good")} << afterPlayers << "Good"
            << "Tom %26 Jerry" << unknown << ""
            << "";
        // Only the address is refused: title and artist from the same reply are still taken, and
        // coverUrl stays empty.
        QTest::newRow("file image_url not fetched")
            << L{players(), media("Song", "file:///etc/passwd")} << afterPlayers << "Song"
            << "Tom %26 Jerry" << unknown << ""
            << "";
        QTest::newRow("ftp image_url not fetched")
            << L{players(), media("Song", "ftp://127.0.0.1/a.png")} << afterPlayers << "Song"
            << "Tom %26 Jerry" << unknown << ""
            << "";
        // Three ways to miss the expected shape: no JSON at all, an array instead of an object,
        // and a "heos" member that is not an object.
        QTest::newRow("garbage and half objects ignored")
            << L{"not json\r\n", "[1,2]\r\n", "{\"heos\": 5}\r\n", players()} << afterPlayers << ""
            << "" << unknown << ""
            << "";
    }
    void conversation() {
        QFETCH(QList<QByteArray>, received);
        QFETCH(QList<QByteArray>, sent);
        NowPlaying nowPlaying;
        heos::Conversation talk(nowPlaying);
        // start() comes before any received line and returns the commands instead of sending them.
        // Events are switched off before the players are asked for.
        QCOMPARE(talk.start(QString::fromLatin1(Receiver)),
                 (QList<QByteArray>{"heos://system/register_for_change_events?enable=off",
                                    "heos://player/get_players"}));
        QList<QByteArray> commands;
        // Each entry is handed over as a separate read, and one read may return several commands
        // or none, so the results are joined in order.
        for (const QByteArray& bytes : received) {
            commands += talk.receive(bytes);
        }
        QCOMPARE(commands, sent);
        QTEST(nowPlaying.title(), "title");
        QTEST(nowPlaying.artist(), "artist");
        // The column is an int, so the enum needs no metatype declaration to be stored in the
        // table.
        QTEST(int(nowPlaying.playState()), "playState");
        QTEST(nowPlaying.positionText(), "position");
        QTEST(nowPlaying.coverUrl().toString(), "coverUrl");
    }

    void chosenPlayer() {
        NowPlaying nowPlaying;
        heos::Conversation talk(nowPlaying);
        talk.start(QString::fromLatin1(Receiver));
        talk.receive(players());
        // Comparing with a filled optional also proves that a player was chosen.
        QCOMPARE(talk.pid(), std::optional<qint64>(1428418331));
        QCOMPARE(nowPlaying.playerName(), QStringLiteral("Living Room"));
        QCOMPARE(nowPlaying.playerModel(), QStringLiteral("Marantz SR6015"));
        QVERIFY(nowPlaying.canPlayPause() && nowPlaying.canNext() && nowPlaying.canPrevious() &&
                nowPlaying.canStop());
        // These commands carry the pid learned from players(), so they can be checked only after
        // that reply has been received.
        QCOMPARE(talk.setPlayStateCommand(NowPlaying::PlayState::Pause),
                 ours("heos://player/set_play_state?pid=") + "&state=pause");
        QCOMPARE(talk.nextCommand(), ours("heos://player/play_next?pid="));
        QCOMPARE(talk.previousCommand(), ours("heos://player/play_previous?pid="));
    }

    // Lines come in pieces; a line over 64 KiB is dropped however it arrives, and its bytes are
    // not kept.
    void framing() {
        heos::Framer framer;
        QList<QByteArray> lines;
        int dropped = 0;
        const auto onLine = [&](const QByteArray& line) { lines << line; };
        const auto onDropped = [&] { ++dropped; };
        framer.feed("ab", onLine, onDropped);
        framer.feed("c\r", onLine, onDropped);
        // Ends "abc", whose CR came with the previous read, then skips an empty line and accepts
        // "d" with a bare LF.
        framer.feed("\n\r\nd\n", onLine, onDropped);
        QCOMPARE(lines, (QList<QByteArray>{"abc", "d"}));
        const QByteArray chunk(16 * 1024, 'y');
        for (int i = 0; i < 64; ++i) {  // 1 MiB without a line end
            // Checked after every 16 KiB chunk, so the buffer must stay bounded during the flood
            // and not just after the line ends.
            framer.feed(chunk, onLine, onDropped);
            QVERIFY(framer.pendingSize() <= heos::MaxLineLength);
        }
        // "tail" still belongs to the overlong line and goes with it. The whole line counts as one
        // drop, however many reads it took.
        framer.feed("tail\r\nnext\r\n", onLine, onDropped);
        QCOMPARE(dropped, 1);
        QCOMPARE(lines, (QList<QByteArray>{"abc", "d", "next"}));
        lines.clear();
        // With its CR this line is exactly MaxLineLength bytes and is kept; the next one is a byte
        // longer and is dropped.
        framer.feed(QByteArray(heos::MaxLineLength - 1, 'z') + "\r\n", onLine, onDropped);
        framer.feed(QByteArray(heos::MaxLineLength, 'z') + "\r\n", onLine, onDropped);
        QCOMPARE(lines.size(), 1);  // the limit counts the CR
        QCOMPARE(dropped, 2);
    }

    // A new title forgets the cover; one fetched for an older title is dropped.
    void coverGenerations() {
        NowPlaying nowPlaying;
        nowPlaying.setMedia(NowPlaying::Origin::Interface, {"One", "", "", ""},
                            QUrl("http://127.0.0.1/1.png"));
        // A fetch notes the generation when it begins and hands it back to setCover(), which can
        // then tell whether the picture still belongs to the current title.
        const quint64 first = nowPlaying.coverGeneration();
        nowPlaying.setCover(first, "png");
        QCOMPARE(nowPlaying.cover(), QByteArray("png"));
        // A reply that only adds the artist must not start a new generation, or a cover still
        // being fetched would be thrown away.
        nowPlaying.setMedia(NowPlaying::Origin::Interface, {"One", "Artist", "", ""},
                            QUrl("http://127.0.0.1/1.png"));
        QCOMPARE(nowPlaying.coverGeneration(), first);  // same title, same address
        // The address is unchanged here, so the title alone is enough to start a new generation
        // and clear the cover.
        nowPlaying.setMedia(NowPlaying::Origin::Interface, {"Two", "", "", ""},
                            QUrl("http://127.0.0.1/1.png"));
        QVERIFY(nowPlaying.coverGeneration() != first);
        QVERIFY(nowPlaying.cover().isEmpty());
        nowPlaying.setCover(first, "late");
        QVERIFY(nowPlaying.cover().isEmpty());
    }
};

// Creates a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestHeosProtocol)
#include "tst_heosprotocol.moc"
