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
        connect(&f.session(), &ReceiverSession::pollTicked, this, [this] { ++ticks; });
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
        for (const char* line :
             {"MSSTEREO", "SLPOFF", "Z2OFF", "Z2MUOFF", "Z3OFF", "Z3MUOFF", "SSFUN END",
              "SSSOD END", "MSQUICK0", "PSBAS 50", "PSTRE 50", "PSTONE CTRL ON", "PSDIL OFF",
              "PSDYNEQ ON", "PSDYNVOL OFF", "ECOAUTO", "MNMEN OFF"}) {
            f.state().HandleResponse(line);
        }
        QVERIFY(f.queryTick());
        QCOMPARE(f.session().Tag, 1);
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
        f.session().Tag = 0;
        QList<int> phases;
        bool suspended = false;
        QTimer::singleShot(0, f.form, [&] {
            suspended = f.stationForm->isVisible() && !f.session().pollAllowed();
            f.session().TimerTimer();
            phases << f.session().Tag;
            f.session().TimerTimer();
            phases << f.session().Tag;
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
        QVERIFY(f.clickConnect());
        QCOMPARE(f.peer->connectionCount(), 2);
        f.session().setPollTimerActive(false);
        QVERIFY(QTest::qWaitFor([&] { return !f.session().inTimer(); }));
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
        QVERIFY(f.readTick());
        QVERIFY(clock.elapsed() >= 90);
        QCOMPARE(f.logLines(), QStringList{"-1"});
    }

    void receiverHangingUpIsShown() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QTest::qWait(1000);  // a link that lasted: its loss is not taken for a refusal
        f.peer->closeNewest();
        QTest::qWait(30);
        f.session().Tag = 1;
        f.session().TimerTimer();
        QCOMPARE(f.logLines(),
                 (QStringList{"0", "Connection lost: The receiver closed the connection."}));
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        QCOMPARE(f.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(255, 0, 0));
        // The connection is let go and the poll stops until a new one.
        QVERIFY(f.peer->waitForEndOfFile(0));
        QVERIFY(!f.session().hasSocket());
        QVERIFY(!f.session().pollTimerActive());
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    // A button pressed while a read tick waits for the receiver's bytes goes out after the tick
    // has handled every line of its read, and after the pause before every command.
    void commandDuringAReadTickWaitsForItsEnd() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QTest::qWait(ReceiverSession::AfterPowerOnMs);  // "PWON"'s second would hide the pause
        f.state().setMuteState(0);
        LogWatch watch(f);
        const QByteArray lines = "MV50\rMUOFF\rSICD\rBDSTATUS ABCDEFGHIJK0012XYZ0345\r";
        QTimer::singleShot(40, f.form, [&] { f.peer->send(lines); });
        f.session().Tag = 1;
        f.session().TimerTimer();  // nothing to read yet: the tick waits
        QVERIFY(f.session().inTimer());
        f.form->ui.btnStandby->click();
        QVERIFY(f.peer->waitForReceivedSize(10));
        QTest::qWait(30);
        QCOMPARE(f.peer->received(), QByteArray("PWSTANDBY\r"));
        QCOMPARE(f.logLines(),
                 (QStringList{QString::number(lines.size()), "<<< MV50", "<<< MUOFF", "<<< SICD",
                              "<<< BDSTATUS ABCDEFGHIJK0012XYZ0345", ">>> PWSTANDBY"}));
        const LogWatch::Entry* lastRead = watch.find("<<< BDSTATUS ABCDEFGHIJK0012XYZ0345");
        const LogWatch::Entry* sent = watch.find(">>> PWSTANDBY");
        QVERIFY(lastRead && sent);
        QVERIFY2(!sent->inTimer, "the command went out while the read tick was running");
        QVERIFY2(sent->atMs - lastRead->atMs >= 95,
                 qPrintable(QString::number(sent->atMs - lastRead->atMs)));
        QCOMPARE(f.form->ui.pbVolume->value(), 50);
        QCOMPARE(f.state().muteState(), 2);
        QCOMPARE(f.state().currentSource(), srcCD);
        QCOMPARE(f.form->panelText(2), QStringLiteral("TRACK 0012"));
        QVERIFY(f.session().pollAllowed());
        QVERIFY(!f.session().inTimer());
    }

    // A tick that falls while a command waits for its line to go leaves the link to it and runs
    // once the command is done; a tick that falls while another runs comes after that one.
    void ticksWaitForTheLinkToBeFree() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.state().HandleResponse("SICD");
        f.state().setNeedVolume(false);
        f.state().setMuteState(1);
        f.form->ui.btnStandby->click();
        f.session().Tag = 1;
        f.session().TimerTimer();  // during the command's pause
        QVERIFY(!f.session().inTimer());
        QVERIFY(f.peer->waitForReceivedSize(10));
        QTRY_COMPARE(f.logLines(), (QStringList{">>> PWSTANDBY", "-1"}));
        QCOMPARE(f.session().Tag, 0);

        // A read tick waits for bytes; a query tick falls meanwhile.
        f.peer->clearReceived();
        f.debugForm->ui.Msgs->clear();
        f.session().Tag = 1;
        f.session().TimerTimer();
        QVERIFY(f.session().inTimer());
        f.session().TimerTimer();
        f.peer->send("MV50\rSI");
        QTRY_VERIFY(f.logLines().size() >= 3);
        QVERIFY(QTest::qWaitFor([&] { return !f.session().inTimer(); }));
        QCOMPARE(f.session().Tag, 1);  // both ran: 1 -> 0 -> 1
        // The read came first and took the complete line; the partial one waits. The query tick
        // then asked what the read had not told.
        QCOMPARE(f.logLines().mid(0, 2), (QStringList{"7", "<<< MV50"}));
        QCOMPARE(f.session().partialLine(), QByteArray("SI"));
        QVERIFY(!f.state().needVolume());
        QVERIFY(f.peer->waitForReceivedSize(1));
        QVERIFY(f.logLines().size() > 2);
        QVERIFY(f.logLines().at(2).startsWith(">>> "));
    }

    // Closing the window while a button's lines wait for their turn: none of them goes out,
    // no box comes up, and the link is let go.
    void closingWhileACommandWaitsSendsNothing() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.peer->send("MV50\rMUOFF\r");
        QTest::qWait(30);
        f.session().Tag = 1;
        f.session().TimerTimer();
        f.form->ui.btnFM->click();
        f.form->close();
        QVERIFY(!f.session().pollTimerActive());
        QVERIFY(f.peer->waitForEndOfFile(0));
        QTest::qWait(300);
        QCOMPARE(f.peer->received(), QByteArray());
        QCOMPARE(f.boxes.texts(), QStringList());
        QVERIFY(!f.logLines().join('\n').contains(">>> "));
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
        QVERIFY(f.clickConnect());
        QCOMPARE(f.boxes.boxes.size(), 1);
        QVERIFY(f.boxes.texts().first().startsWith("Connect socket error = "));
        QVERIFY(f.session().pollTimerActive());

        f.boxes.answerAfterMs = 900;  // three ticks while the box is up
        LogWatch watch(f);
        f.form->btnStandbyClick();
        QVERIFY(f.commandsDone());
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
        QVERIFY(f.readTick());
        QCOMPARE(f.logLines().value(0), QString::number(burst.size()));
        QCOMPARE(f.state().muteState(), 1);
        QVERIFY(f.session().partialLine().isEmpty());
    }
};

QTEST_MAIN(TestPollCycle)
#include "tst_pollcycle.moc"
