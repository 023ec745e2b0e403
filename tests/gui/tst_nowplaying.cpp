// The "Now Playing" page through its real widgets: against the simulator as a receiver of 2020
// (its port-1255 interface and the covers its web server keeps) and as the default receiver of
// 2010 (the network display's rows and /NetAudio/art.asp-jpg); the buttons' bytes on both
// connections.
#include "formfixture.h"
#include "inputchooser.h"
#include "nowplayingpage.h"
#include "simulatedheosserver.h"
#include "simulatorrunner.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

namespace {

using Lines = QList<QByteArray>;

// The player's id as it stands in the commands, ready to be joined to them.
const QByteArray Pid = QByteArray::number(SimulatedHeosServer::ReceiverPid);

// A loopback port nothing listens on: a receiver without the port-1255 interface.
quint16 closedPort() {
    // listen() without a port lets the system pick a free one. The server is destroyed on return,
    // which closes the port again, so a later connection to it is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Everything is set up in the constructor: first the simulator's model and source, then its
// servers, and their ports in the session. A test then calls connectNow() and show(), and for the
// receiver of 2010 playFromList(), before it looks at the page.
struct NowPlayingFixture : FormFixture {
    SimulatorRunner sim;

    explicit NowPlayingFixture(ReceiverModel model) {
        SimulatedState state = sim.state();
        state.model = model;
        state.source = model == ReceiverModel::Receiver2020 ? "NET" : "USB";
        // Set before the servers start, so that the first connection already meets the right model
        // and source.
        sim.setState(state);
        session().setPort(sim.start());
        session().setCoverArtPort(sim.startHttp());
        // The older receiver gets a closed port and not 0, because 0 turns the interface off. The
        // program has to try and fail for the log line that olderReceiver() looks for.
        session().setHeosPort(model == ReceiverModel::Receiver2020 ? sim.startHeos()
                                                                   : closedPort());
    }

    // Waits for the link only. Titles, names and covers arrive later, so the tests have to wait
    // for these themselves.
    bool connectNow() {
        form->btnConnectClick();
        return QTest::qWaitFor([this] { return state().linkUp(); }, 5000);
    }

    // The page must be the current one before a test clicks its buttons or asks isVisible(), which
    // is false for widgets on a hidden page. Returns null if the form has no such page.
    NowPlayingPage* show() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("NowPlayingSheet"));
        return form->findChild<NowPlayingPage*>();
    }

    // On the receiver of 2010: a list opened on the network display and its first entry played
    // with the page's Play/Pause, until the display shows it.
    bool playFromList(NowPlayingPage* page) {
        // Called directly, since the button belongs to another page than the one shown. Play/Pause
        // becoming enabled tells that the list has arrived and can be played from.
        form->sbEnterClick();
        if (!QTest::qWaitFor([page] { return page->ui.btnPlayPause->isEnabled(); }, 5000)) {
            return false;
        }
        QTest::mouseClick(page->ui.btnPlayPause, Qt::LeftButton);
        // A title on the page is the sign that the entry is playing; until then the label is
        // empty.
        return QTest::qWaitFor([page] { return !page->ui.lbTitle->text().isEmpty(); }, 8000);
    }

    // The network display's transport lines the receiver got, in order.
    Lines transportLines() const {
        // The control port also carries the program's queries, so only lines that start with NS9
        // or BD are kept. Order and repeats are kept too, as the tests compare whole sequences.
        Lines lines;
        for (const QByteArray& line : sim.receivedCommands()) {
            if (line.startsWith("NS9") || line.startsWith("BD")) {
                lines << line;
            }
        }
        return lines;
    }
};

QAbstractButton* button(NowPlayingPage* page, const QString& name) {
    return page->findChild<QAbstractButton*>(name);
}

}  // namespace

class TestNowPlaying : public QObject {
    Q_OBJECT
private slots:
    // The read-only keys that point the program at the simulator's ports.
    void portsFromTheSettingsFile_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<int>("heosPort");
        QTest::addColumn<int>("coverArtPort");
        QTest::newRow("defaults") << QByteArray() << 1255 << 80;
        QTest::newRow("simulator")
            << QByteArray("HEOS_Port=2255\nCover_Art_Port=2380\n") << 2255 << 2380;
        // Zero is a valid value for HEOS_Port and is kept, whereas Cover_Art_Port=0 in the next
        // row falls back to 80.
        QTest::newRow("interface off") << QByteArray("HEOS_Port=0\n") << 0 << 80;
        // 70000 is beyond 65535, the highest port number, so the default 1255 is used.
        QTest::newRow("out of range")
            << QByteArray("HEOS_Port=70000\nCover_Art_Port=0\n") << 1255 << 80;
    }
    void portsFromTheSettingsFile() {
        QFETCH(QByteArray, options);
        FormFixture f(false);
        QFile ini(f.folder.filePath(QStringLiteral("merido.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\n" + options);
        // Closing writes out the buffered text; LoadSettings() reads the file by its name and
        // could otherwise find it empty.
        ini.close();
        f.form->LoadSettings();
        // The cast matches the column's type: QTEST compares with the fetched value and needs both
        // to be int.
        QTEST(int(f.session().heosPort()), "heosPort");
        QTEST(int(f.session().coverArtPort()), "coverArtPort");
    }

    void currentReceiver() {
        NowPlayingFixture f(ReceiverModel::Receiver2020);
        QVERIFY(f.connectNow());
        NowPlayingPage* page = f.show();
        QVERIFY(page);
        // The percent sign here and the ampersand in the album's name must reach the labels
        // unchanged.
        QTRY_COMPARE(page->ui.lbTitle->text(), QStringLiteral("100% Pure Love"));
        QCOMPARE(page->ui.lbArtist->text(), QStringLiteral("The Percentages"));
        QCOMPARE(page->ui.lbAlbum->text(), QStringLiteral("Tom & Jerry Sessions"));
        QVERIFY(page->ui.lbPlayer->text().startsWith(QStringLiteral("Living Room (")));
        QTRY_COMPARE(page->ui.lbPlayState->text(), QStringLiteral("Playing"));
        QTRY_VERIFY(page->ui.pbPosition->isVisible());
        // The elapsed time runs on while the test waits, so its last digit is left open: 0:00 to
        // 0:09 of 3:35 will pass.
        QVERIFY(QRegularExpression(QStringLiteral("^0:0\\d / 3:35$"))
                    .match(page->ui.pbPosition->format())
                    .hasMatch());
        // The cover comes by a web request of its own and can be later than the texts.
        QTRY_VERIFY(!page->ui.lbCover->pixmap().isNull());
        QCOMPARE(page->ui.lbCover->accessibleName(), QStringLiteral("Cover art"));
        QCOMPARE(page->ui.lbCover->accessibleDescription(), QStringLiteral("Tom & Jerry Sessions"));
        QVERIFY(f.sim.httpRequests().contains("GET /cover/1.png HTTP/1.1"));
        // The opening, the receiver's own player asked about (not the other one, listed first).
        QCOMPARE(
            f.sim.receivedHeosCommands().mid(0, 5),
            (Lines{"heos://system/register_for_change_events?enable=off",
                   "heos://player/get_players", "heos://player/get_now_playing_media?pid=" + Pid,
                   "heos://player/get_play_state?pid=" + Pid,
                   "heos://system/register_for_change_events?enable=on"}));
        // Every control inside the designed window's page area.
        const QWidget* sheet = f.form->findChild<QWidget*>("NowPlayingSheet");
        // A child's geometry is relative to the page, so it is moved by the page's own position
        // before it is compared with the sheet. Only direct children are checked, as deeper ones
        // have other coordinates.
        for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(sheet->rect().contains(child->geometry().translated(page->pos())),
                     qPrintable(child->objectName()));
        }
        // The input chooser heads the page, with the receiver's names for its inputs.
        const InputChooser* chooser = page->ui.inputRow->findChild<InputChooser*>();
        QVERIFY(chooser && chooser->isVisible());
        QTRY_VERIFY(chooser->ui.cbInput->findText(QStringLiteral("Sky Q")) >= 0);
        QCOMPARE(chooser->ui.cbInput->currentText(),
                 f.state().inputName(f.state().reportedInput()));
        // The comparison before this would also hold for two empty texts, so an input without a
        // name is ruled out here.
        QVERIFY(!chooser->ui.cbInput->currentText().isEmpty());
        for (const char* name : {"btnPrevious", "btnPlayPause", "btnStop", "btnNext"}) {
            QVERIFY2(button(page, name)->isEnabled(), name);
            QCOMPARE(button(page, name)->accessibleName(), button(page, name)->text());
        }
    }

    void buttons_data() {
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("interface");  // the port-1255 command, or none
        QTest::addColumn<Lines>("display");         // the transport lines on the control port
        const QByteArray player = "pid=" + Pid;
        QTest::newRow("2020 Next") << true << "btnNext"
                                   << "heos://player/play_next?" + player << Lines{};
        QTest::newRow("2020 Previous") << true << "btnPrevious"
                                       << "heos://player/play_previous?" + player << Lines{};
        // The simulator is already playing, so the button asks for a pause. The test waits for
        // "Playing" before it clicks.
        QTest::newRow("2020 Play/Pause pauses")
            << true << "btnPlayPause"
            << "heos://player/set_play_state?" + player + "&state=pause" << Lines{};
        QTest::newRow("2020 Stop")
            << true << "btnStop"
            << "heos://player/set_play_state?" + player + "&state=stop" << Lines{};
        QTest::newRow("2010 Next") << false << "btnNext" << QByteArray() << Lines{"NS9D", "NS9A"};
        QTest::newRow("2010 Previous")
            << false << "btnPrevious" << QByteArray() << Lines{"NS9C", "NS9E", "NS9E", "NS9A"};
        // While the older receiver plays, this button sends the same two lines as Stop.
        QTest::newRow("2010 Play/Pause stops")
            << false << "btnPlayPause" << QByteArray() << Lines{"NS9C", "NS9M"};
        QTest::newRow("2010 Stop") << false << "btnStop" << QByteArray() << Lines{"NS9C", "NS9M"};
    }
    void buttons() {
        QFETCH(bool, current);
        QFETCH(QString, button);
        QFETCH(QByteArray, interface);
        QFETCH(Lines, display);
        NowPlayingFixture f(current ? ReceiverModel::Receiver2020 : ReceiverModel::Receiver2010);
        QVERIFY(f.connectNow());
        NowPlayingPage* page = f.show();
        if (current) {
            // The page has to know the play state before the click, or Play/Pause could not be
            // expected to choose "pause".
            QTRY_COMPARE(page->ui.lbPlayState->text(), QStringLiteral("Playing"));
        } else {
            QVERIFY(f.playFromList(page));
        }
        // The fetched QString named button hides the function of that name, hence the "::".
        QAbstractButton* pressed = ::button(page, button);
        QVERIFY(pressed->isEnabled());
        // Getting to this point has itself sent commands, playFromList() even a transport line;
        // without clearing, they would be counted as the click's.
        f.sim.clearRecord();
        f.sim.clearHeosRecord();
        QTest::mouseClick(pressed, Qt::LeftButton);
        if (current) {
            QVERIFY(f.sim.waitForHeosCommand(interface));
            // value(0) gives an empty array when nothing was recorded, so the comparison fails
            // instead of the index going out of range.
            QCOMPARE(f.sim.receivedHeosCommands().value(0), interface);
        } else {
            // Waits until the last line has come as often as the sequence holds it. For Previous
            // that is one NS9A, after both NS9E.
            QVERIFY(f.sim.waitForCommand(display.last(), 5000, int(display.count(display.last()))));
        }
        // Time for lines that should not come. For the receiver of 2020 the expected list is
        // empty, which shows that its buttons leave the control port's transport lines alone.
        QTest::qWait(300);
        QCOMPARE(f.transportLines(), display);
    }

    // The receiver of 2010: title, artist and album from the display's rows, the cover from
    // its web server, and one log line for the port-1255 interface it does not have.
    void olderReceiver() {
        NowPlayingFixture f(ReceiverModel::Receiver2010);
        QVERIFY(f.connectNow());
        NowPlayingPage* page = f.show();
        QVERIFY(page);
        // Nothing has been played yet, so the page must not show a title.
        QCOMPARE(page->ui.lbTitle->text(), QString());
        QVERIFY(f.playFromList(page));
        const Lines rows = f.sim.displayRows();
        QCOMPARE(rows.value(0), QByteArray("NSE0Now Playing"));
        // mid(5) skips "NSE1" and the control byte after it. Row 0 has no such byte, as the
        // comparison with "NSE0Now Playing" shows.
        QTRY_COMPARE(page->ui.lbTitle->text(), QString::fromLatin1(rows.value(1).mid(5)));
        QCOMPARE(page->ui.lbArtist->text(), QString::fromLatin1(rows.value(2).mid(5)));
        // The album is taken from row 4, not from the row right after the artist.
        QCOMPARE(page->ui.lbAlbum->text(), QString::fromLatin1(rows.value(4).mid(5)));
        QTRY_VERIFY(!page->ui.lbCover->pixmap().isNull());
        QVERIFY(f.sim.httpRequests().contains("GET /NetAudio/art.asp-jpg HTTP/1.1"));
        // Play state, position and player name stay empty: the rows supply only title, artist and
        // album.
        QCOMPARE(page->ui.lbPlayState->text(), QString());
        QVERIFY(!page->ui.pbPosition->isVisible());
        QCOMPARE(page->ui.lbPlayer->text(), QString());
        const QStringList noInterface =
            f.logLines().filter(QRegularExpression(QStringLiteral("^No port 1255 interface at ")));
        // Exactly one line: the failed attempt must be logged, but not over and over while the
        // test runs.
        QCOMPARE(noInterface.size(), 1);
        // The status bar keeps what the display's rows write there.
        QCOMPARE(f.state().statusText(2), QString::fromLatin1(rows.value(1).mid(5)));
    }
};

QTEST_MAIN(TestNowPlaying)
#include "tst_nowplaying.moc"
