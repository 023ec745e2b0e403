// The 300 ms poll cycle: query ticks, read ticks, framing, and commands sent in between.
#include "formfixture.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <cerrno>

namespace {

// Every log line as it is written, with what the window was doing at that moment: whether a poll
// tick was running, how many timer ticks had come, whether a message box was up, and when.
class LogWatch : public QObject {
public:
    struct Entry {
        QString line;
        bool inTimer;
        int ticks;
        bool boxUp;
        qint64 atMs;
    };

    explicit LogWatch(FormFixture& f) : f_(f) {
        clock_.start();
        connect(f.session().Timer, &PollTimer::timeout, this, [this] { ++ticks; });
        connect(f.debugForm->ui.Msgs, &QPlainTextEdit::textChanged, this, [this] { look(); });
        seen_ = f.logLines().size();
    }

    int ticks = 0;
    QList<Entry> entries;

    const Entry* find(const QString& line) const {
        for (const Entry& entry : entries) {
            if (entry.line == line) {
                return &entry;
            }
        }
        return nullptr;
    }
    qint64 elapsed() const { return clock_.elapsed(); }

private:
    void look() {
        const QStringList lines = f_.logLines();
        for (qsizetype i = seen_; i < lines.size(); ++i) {
            entries.append(
                {lines[i], f_.session().inTimer(), ticks, f_.boxes.boxIsUp(), clock_.elapsed()});
        }
        seen_ = lines.size();
    }

    FormFixture& f_;
    QElapsedTimer clock_;
    qsizetype seen_ = 0;
};

}  // namespace

class TestPollCycle : public QObject {
    Q_OBJECT
private slots:
    void firstTicksAfterConnect() {
        FormFixture f;
        f.form->btnConnectClick();
        // The first tick is a query tick; with the source unknown it asks three questions.
        QTRY_VERIFY(f.peer->received().size() >= 5 + 12);  // the timer needs the event loop
        QCOMPARE(f.peer->received(), QByteArray("PWON\rSI?\rMV?\rMU?\r"));
        QCOMPARE(f.logLines().mid(0, 4),
                 (QStringList{">>> PWON", ">>> SI?", ">>> MV?", ">>> MU?"}));
        // The next is a read tick with nothing waiting.
        QTRY_COMPARE(f.logLines().value(4), QStringLiteral("-1"));
    }

    // The receiver may drop a line that comes too soon: lines leave at least 50 ms apart, the
    // queries of one tick too, and the first after "PWON" a second after it.
    void linesAreSpacedForTheReceiver() {
        FormFixture f;
        LogWatch watch(f);
        f.form->btnConnectClick();
        QTRY_VERIFY_WITH_TIMEOUT(watch.find(QStringLiteral(">>> MU?")), 3000);
        const qint64 powerOn = watch.find(QStringLiteral(">>> PWON"))->atMs;
        const qint64 source = watch.find(QStringLiteral(">>> SI?"))->atMs;
        const qint64 volume = watch.find(QStringLiteral(">>> MV?"))->atMs;
        const qint64 mute = watch.find(QStringLiteral(">>> MU?"))->atMs;
        QVERIFY2(source - powerOn >= 995, qPrintable(QString::number(source - powerOn)));
        QVERIFY2(volume - source >= 48, qPrintable(QString::number(volume - source)));
        QVERIFY2(mute - volume >= 48, qPrintable(QString::number(mute - volume)));
        QVERIFY(f.peer->waitForReceivedSize(17));
        QCOMPARE(f.peer->received(), QByteArray("PWON\rSI?\rMV?\rMU?\r"));
    }

    void queryTick_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("needDisc");
        QTest::addColumn<bool>("needVolume");
        QTest::addColumn<int>("mute");
        QTest::addColumn<bool>("needNse");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("after connect")
            << int(srcUndefined) << false << true << 0 << false << QByteArray("SI?\rMV?\rMU?\r");
        QTest::newRow("everything answered")
            << int(srcCD) << false << false << 1 << false << QByteArray();
        QTest::newRow("disc status")
            << int(srcCD) << true << false << 2 << false << QByteArray("BDSTATUS?\r");
        QTest::newRow("all rows that can hold together")
            << int(srcUndefined) << true << true << 0 << true
            << QByteArray("SI?\rBDSTATUS?\rMV?\rMU?\r");
        QTest::newRow("tuner asks the frequency")
            << int(srcTuner) << false << false << 1 << false << QByteArray("TFAN?\r");
        QTest::newRow("FM asks the band")
            << int(srcFM) << false << false << 1 << false << QByteArray("TM?\r");
        QTest::newRow("AM asks the band")
            << int(srcAM) << false << true << 1 << false << QByteArray("MV?\rTM?\r");
        QTest::newRow("DAB asks its text")
            << int(srcDAB) << false << false << 1 << false << QByteArray("TFDA?\r");
        QTest::newRow("USB display")
            << int(srcUSB) << false << false << 1 << true << QByteArray("NSE\r");
        QTest::newRow("media server display")
            << int(srcMServer) << false << false << 0 << true << QByteArray("MU?\rNSE\r");
        QTest::newRow("USB without need")
            << int(srcUSB) << false << false << 1 << false << QByteArray();
        QTest::newRow("internet radio is not polled")
            << int(srcIRadio) << false << false << 1 << true << QByteArray();
    }
    void queryTick() {
        QFETCH(int, source);
        QFETCH(bool, needDisc);
        QFETCH(bool, needVolume);
        QFETCH(int, mute);
        QFETCH(bool, needNse);
        QFETCH(QByteArray, wire);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(TSource(source));
        // The disc's status is asked for once the source has been CD, until a record came.
        if (needDisc && !f.state().needBDStatus()) {
            f.setSource(srcCD);
            f.setSource(TSource(source));
        } else if (!needDisc && f.state().needBDStatus()) {
            f.state().HandleResponse("BDSTATUS ABCDEFGHIJK0012XYZ0345");
        }
        f.state().setNeedVolume(needVolume);
        f.state().setMuteState(mute);
        f.state().setNeedNSE(needNse);
        // The receiver's other states are known: only the window's own queries are due.
        for (const char* line : {"MSSTEREO", "SLPOFF", "Z2OFF", "Z2MUOFF"}) {
            f.state().HandleResponse(line);
        }
        f.session().Timer->Tag = 0;
        f.session().TimerTimer();
        QCOMPARE(f.session().Timer->Tag, 1);
        if (!wire.isEmpty()) {
            QVERIFY(f.peer->waitForReceivedSize(wire.size()));
        }
        QTest::qWait(30);
        QCOMPARE(f.peer->received(), wire);
        QStringList logged;
        for (const QByteArray& query : wire.split('\r')) {
            if (!query.isEmpty()) {
                logged << ">>> " + QString::fromLatin1(query);
            }
        }
        QCOMPARE(f.logLines(), logged);
    }

    // While the station dialog is open the poll is suspended: ticks flip the phase and leave the
    // socket alone.
    void suspendedTicksStillFlipThePhase() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.peer->send("MV50\r");
        QTest::qWait(30);
        f.session().Timer->Tag = 0;
        QList<int> phases;
        bool suspended = false;
        QTimer::singleShot(0, f.form, [&] {
            suspended = f.stationForm->isVisible() && !f.session().pollAllowed();
            f.session().TimerTimer();
            phases << f.session().Timer->Tag;
            f.session().TimerTimer();
            phases << f.session().Timer->Tag;
            f.stationForm->reject();
        });
        f.form->sbAddStationClick();
        QVERIFY(suspended);
        QCOMPARE(phases, (QList<int>{1, 0}));
        QVERIFY(!f.session().inTimer());
        QTest::qWait(30);
        QVERIFY(f.peer->received().isEmpty());
        QVERIFY(f.logLines().isEmpty());
        QVERIFY(f.state().needVolume());  // the line waits for a tick that may read
    }

    void linesAreCutAtCarriageReturnsAcrossReads() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.state().setNeedVolume(true);
        f.deliver("MV50\rMUOFF\rSITU");
        QCOMPARE(f.logLines(), (QStringList{"15", "<<< MV50", "<<< MUOFF"}));
        QCOMPARE(f.session().partialLine(), QByteArray("SITU"));
        QCOMPARE(f.state().currentSource(), srcUndefined);
        f.deliver("NER\r\r\rMV4");
        QCOMPARE(f.logLines().mid(3), (QStringList{"9", "<<< SITUNER"}));
        QCOMPARE(f.state().currentSource(), srcTuner);
        QCOMPARE(f.form->ui.pbVolume->value(), 50);
        QCOMPARE(f.state().muteState(), 2);

        // A new connection starts without the old one's partial line: its first line is its own.
        f.form->btnConnectClick();
        QVERIFY(f.peer->waitForConnections(2));
        f.session().Timer->setEnabled(false);
        QCOMPARE(f.session().partialLine(), QByteArray());
        f.debugForm->ui.Msgs->clear();
        f.deliver("MUON\r");
        QCOMPARE(f.logLines(), (QStringList{"5", "<<< MUON"}));
        QCOMPARE(f.state().muteState(), 1);
    }

    // A receiver that ends its lines with CR LF puts the LF at the start of the next line; each
    // received line is still one log line, its line feed drawn as a mark.
    void lineFeedInsideALineIsOneLogLine() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.deliver("MV50\r\nMUOFF\r\nNSE1a\nb\r");
        QCOMPARE(f.logLines(), (QStringList{"21", "<<< MV50", QString("<<< \u240AMUOFF"),
                                            QString("<<< \u240ANSE1a\u240Ab")}));
        QCOMPARE(f.debugForm->ui.Msgs->document()->blockCount(), 4);
    }

    void readTimesOutAndLogsMinusOne() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QElapsedTimer clock;
        clock.start();
        f.session().Timer->Tag = 1;
        f.session().TimerTimer();
        QVERIFY(clock.elapsed() >= 90);
        QCOMPARE(f.logLines(), QStringList{"-1"});
    }

    void receiverHangingUpIsShown() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QTest::qWait(1000);  // a link that lasted: its loss is not taken for a refusal
        f.peer->closeNewest();
        QTest::qWait(30);
        f.session().Timer->Tag = 1;
        f.session().TimerTimer();
        QCOMPARE(f.logLines(),
                 (QStringList{"0", "Connection lost: The receiver closed the connection."}));
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        QCOMPARE(f.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(255, 0, 0));
        // The connection is let go and the poll stops until a new one.
        QVERIFY(f.peer->waitForEndOfFile(0));
        QVERIFY(!f.session().hasSocket());
        QVERIFY(!f.session().Timer->isEnabled());
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    void buttonPressedDuringDispatchWaitsForALaterTick() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.state().setMuteState(0);
        const QByteArray lines = "MV50\rMUOFF\rSICD\rBDSTATUS ABCDEFGHIJK0012XYZ0345\r";
        f.peer->send(lines);
        QTest::qWait(30);
        // The click lands while the first line is being dispatched; a nested tick of the running
        // timer ends its wait.
        QTimer::singleShot(0, f.form, [&] { f.form->ui.btnStandby->click(); });
        f.session().Timer->setEnabled(true);
        f.session().Timer->Tag = 1;
        QElapsedTimer clock;
        clock.start();
        f.session().TimerTimer();
        f.session().Timer->setEnabled(false);
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(f.peer->waitForReceivedSize(10));
        QTest::qWait(30);
        QCOMPARE(f.peer->received(), QByteArray("PWSTANDBY\r"));
        QStringList log = f.logLines();
        QCOMPARE(log.mid(0, 3),
                 (QStringList{QString::number(lines.size()), "<<< MV50", ">>> PWSTANDBY"}));
        QCOMPARE(log.mid(3),
                 (QStringList{"<<< MUOFF", "<<< SICD", "<<< BDSTATUS ABCDEFGHIJK0012XYZ0345"}));
        QCOMPARE(f.form->ui.pbVolume->value(), 50);
        QCOMPARE(f.state().muteState(), 2);
        QCOMPARE(f.state().currentSource(), srcCD);
        QCOMPARE(f.form->panelText(2), QStringLiteral("TRACK 0012"));
        QVERIFY(f.session().pollAllowed());
        QVERIFY(!f.session().inTimer());
    }

    // The same order of lines comes out whether the command waits or not; what shows the wait is
    // when the command went: only after a timer tick had come and cleared InTimer.
    void commandWaitsUntilALaterTickHasRun() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        LogWatch watch(f);
        f.peer->send("MV50\rMUOFF\r");
        QTest::qWait(30);
        QTimer::singleShot(0, f.form, [&] { f.form->ui.btnStandby->click(); });
        f.session().Timer->setEnabled(true);
        f.session().Timer->Tag = 1;
        f.session().TimerTimer();
        f.session().Timer->setEnabled(false);
        QVERIFY(f.peer->waitForReceivedSize(10));
        const LogWatch::Entry* sent = watch.find(QStringLiteral(">>> PWSTANDBY"));
        QVERIFY(sent);
        QVERIFY2(!sent->inTimer,
                 "the command went out while the read tick was still marked running");
        QVERIFY2(sent->ticks >= 1, "the command went out before any later timer tick");
        QCOMPARE(f.peer->received(), QByteArray("PWSTANDBY\r"));
    }

    // A button pressed while a read tick dispatches waits for a later tick. Closing the window
    // stops the timer, so that tick never comes: the wait must end with the close, and neither
    // the waiting command nor the button's second one may go out afterwards.
    void closingWhileACommandWaitsEndsTheWait() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.peer->send("MV50\rMUOFF\r");
        QTest::qWait(30);
        bool closed = false;
        bool rescued = false;
        QTimer::singleShot(0, f.form, [&] { f.form->ui.btnFM->click(); });
        QTimer::singleShot(100, f.form, [&] {
            f.form->close();
            closed = true;
        });
        // Should the wait outlive the close, end it from here so that the test can fail.
        QTimer::singleShot(3000, f.form, [&] {
            if (f.session().inTimer()) {
                rescued = true;
                f.session().Timer->setEnabled(false);
            }
        });
        f.session().Timer->setEnabled(true);
        f.session().Timer->Tag = 1;
        QElapsedTimer clock;
        clock.start();
        f.session().TimerTimer();
        QVERIFY(closed);
        QVERIFY2(!rescued, "the command kept waiting after the window had closed");
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!f.session().Timer->isEnabled());
        QVERIFY(!f.session().inTimer());
        QTest::qWait(100);
        QCOMPARE(f.peer->received(), QByteArray());
        QVERIFY(f.peer->waitForEndOfFile(0));
        QCOMPARE(f.boxes.texts(), QStringList());
        // The rest of the read was still dispatched.
        QCOMPARE(f.logLines(), (QStringList{"11", "<<< MV50", "<<< MUOFF"}));
    }

    // Every command line is preceded by a 100 ms pause, so a two-line button takes two pauses.
    void eachCommandFollowsAPause() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        LogWatch watch(f);
        const qint64 clicked = watch.elapsed();
        f.form->ui.btnFM->click();
        QVERIFY(f.peer->waitForReceivedSize(15));
        QCOMPARE(f.peer->received(), QByteArray("SITUNER\rTMANFM\r"));
        const LogWatch::Entry* first = watch.find(QStringLiteral(">>> SITUNER"));
        const LogWatch::Entry* second = watch.find(QStringLiteral(">>> TMANFM"));
        QVERIFY(first && second);
        QVERIFY2(first->atMs - clicked >= 100, qPrintable(QString::number(first->atMs - clicked)));
        QVERIFY2(second->atMs - first->atMs >= 100,
                 qPrintable(QString::number(second->atMs - first->atMs)));
    }

    // A tick that starts while another is still dispatching the lines of its read must leave the
    // socket and the partial line alone: bytes that arrive meanwhile wait for the next read.
    void nestedTickLeavesTheSocketToTheRunningTick() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.peer->send("MV50\rMUOFF\rSI");
        QTest::qWait(30);
        bool nestedRan = false;
        QTimer::singleShot(0, f.form, [&] {
            // The rest of the line arrives while the first line is dispatched; a tick comes.
            f.peer->send("CD\r");
            QTest::qSleep(50);
            f.session().TimerTimer();
            nestedRan = true;
        });
        f.session().Timer->Tag = 1;
        f.session().TimerTimer();
        QVERIFY(nestedRan);
        QCOMPARE(f.logLines(), (QStringList{"13", "<<< MV50", "<<< MUOFF"}));
        QCOMPARE(f.session().partialLine(), QByteArray("SI"));
        QCOMPARE(f.peer->received(), QByteArray());  // nor did it send queries

        f.session().Timer->Tag = 1;
        f.session().TimerTimer();
        QCOMPARE(f.logLines().mid(3), (QStringList{"3", "<<< SICD"}));
        QCOMPARE(f.state().currentSource(), srcCD);
    }

    // After a refused reconnect the old timer still runs. A failed send shows its box, and no
    // tick touches the socket until the box has been closed; from then on polling goes on.
    void pollingWaitsUntilTheSendErrorBoxCloses() {
        FormFixture f;
        f.form->btnConnectClick();
        QVERIFY(f.peer->waitForReceivedSize(5));
        quint16 closedPort;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        f.session().setPort(closedPort);
        f.form->btnConnectClick();
        QCOMPARE(f.boxes.boxes.size(), 1);
        QVERIFY(f.boxes.texts().first().startsWith("Connect socket error = "));
        QVERIFY(f.session().Timer->isEnabled());

        f.boxes.answerAfterMs = 900;  // three ticks while the box is up
        LogWatch watch(f);
        f.form->btnStandbyClick();
        QCOMPARE(f.boxes.boxes.size(), 2);
        QVERIFY(f.boxes.texts().last().startsWith("Send socket error = "));
        QVERIFY(watch.ticks >= 2);
        for (const LogWatch::Entry& entry : watch.entries) {
            QVERIFY2(!entry.boxUp, qPrintable("logged while the box was up: " + entry.line));
        }
        QVERIFY(f.session().pollAllowed());
        QTRY_VERIFY(watch.entries.size() >= 1);
        QVERIFY(watch.entries.first().line.startsWith(">>> socket error : ") ||
                watch.entries.first().line == "-1");
    }

    void burstOfStatusLinesInOneRead() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QByteArray burst;
        while (burst.size() < 16384 - 10) {
            burst += "MV" + QByteArray::number(10 + burst.size() % 80) + "\r";
        }
        burst += "MUON\r";
        f.peer->send(burst);
        QTest::qWait(50);
        f.session().Timer->Tag = 1;
        f.session().TimerTimer();
        QCOMPARE(f.logLines().value(0), QString::number(burst.size()));
        QCOMPARE(f.state().muteState(), 1);
        QVERIFY(f.session().partialLine().isEmpty());
    }
};

QTEST_MAIN(TestPollCycle)
#include "tst_pollcycle.moc"
