// The 300 ms poll cycle: query ticks, read ticks, framing, and commands sent in between.
#include "formfixture.h"

#include <QElapsedTimer>
#include <cerrno>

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
        S::CurrentSource(*f.form) = TSource(source);
        S::NeedBDStatus(*f.form) = needDisc;
        S::NeedVolume(*f.form) = needVolume;
        S::MuteState(*f.form) = mute;
        S::NeedNSE(*f.form) = needNse;
        f.form->Timer->Tag = 0;
        f.form->TimerTimer();
        QCOMPARE(f.form->Timer->Tag, 1);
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

    void suspendedTicksStillFlipThePhase() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        S::PollAllowed(*f.form) = false;
        f.form->Timer->Tag = 0;
        f.form->TimerTimer();
        QCOMPARE(f.form->Timer->Tag, 1);
        f.peer->send("MV50\r");
        QTest::qWait(30);
        f.form->TimerTimer();
        QCOMPARE(f.form->Timer->Tag, 0);
        QVERIFY(!S::InTimer(*f.form));
        QTest::qWait(30);
        QVERIFY(f.peer->received().isEmpty());
        QVERIFY(f.logLines().isEmpty());
        QVERIFY(S::NeedVolume(*f.form));  // the line waits for a tick that may read
    }

    void linesAreCutAtCarriageReturnsAcrossReads() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        S::NeedVolume(*f.form) = true;
        f.deliver("MV50\rMUOFF\rSITU");
        QCOMPARE(f.logLines(), (QStringList{"15", "<<< MV50", "<<< MUOFF"}));
        QCOMPARE(S::RxLine(*f.form).pending(), QByteArray("SITU"));
        QCOMPARE(S::CurrentSource(*f.form), srcUndefined);
        f.deliver("NER\r\r\rMV4");
        QCOMPARE(f.logLines().mid(3), (QStringList{"9", "<<< SITUNER"}));
        QCOMPARE(S::CurrentSource(*f.form), srcTuner);
        QCOMPARE(f.form->ui.pbVolume->value(), 50);
        QCOMPARE(S::MuteState(*f.form), 2);

        // A reconnect keeps the partial line.
        f.form->btnConnectClick();
        QVERIFY(f.peer->waitForConnections(2));
        f.form->Timer->setEnabled(false);
        QCOMPARE(S::RxLine(*f.form).pending(), QByteArray("MV4"));
    }

    void readTimesOutAndLogsMinusOne() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QElapsedTimer clock;
        clock.start();
        f.form->Timer->Tag = 1;
        f.form->TimerTimer();
        QVERIFY(clock.elapsed() >= 90);
        QCOMPARE(f.logLines(), QStringList{"-1"});
    }

    void receiverHangingUpIsShown() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.peer->closeNewest();
        QTest::qWait(30);
        f.form->Timer->Tag = 1;
        f.form->TimerTimer();
        QCOMPARE(f.logLines(), QStringList{"0"});
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        QCOMPARE(f.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(255, 0, 0));
        // Polling goes on; failed queries are only logged.
        for (int tick = 0; tick < 6; ++tick) {
            f.form->TimerTimer();
        }
        QVERIFY(f.logLines().contains(QStringLiteral(">>> socket error : %1").arg(EPIPE)));
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    void buttonPressedDuringDispatchWaitsForALaterTick() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        S::MuteState(*f.form) = 0;
        const QByteArray lines = "MV50\rMUOFF\rSICD\rBDSTATUS ABCDEFGHIJK0012XYZ0345\r";
        f.peer->send(lines);
        QTest::qWait(30);
        // The click lands while the first line is being dispatched; a nested tick of the running
        // timer ends its wait.
        QTimer::singleShot(0, f.form.get(), [&] { f.form->ui.btnStandby->click(); });
        f.form->Timer->setEnabled(true);
        f.form->Timer->Tag = 1;
        QElapsedTimer clock;
        clock.start();
        f.form->TimerTimer();
        f.form->Timer->setEnabled(false);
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
        QCOMPARE(S::MuteState(*f.form), 2);
        QCOMPARE(S::CurrentSource(*f.form), srcCD);
        QCOMPARE(f.form->panelText(2), QStringLiteral("TRACK 0012"));
        QVERIFY(S::PollAllowed(*f.form));
        QVERIFY(!S::InTimer(*f.form));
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
        f.form->Timer->Tag = 1;
        f.form->TimerTimer();
        QCOMPARE(f.logLines().value(0), QString::number(burst.size()));
        QCOMPARE(S::MuteState(*f.form), 1);
        QVERIFY(S::RxLine(*f.form).pending().isEmpty());
    }
};

QTEST_MAIN(TestPollCycle)
#include "tst_pollcycle.moc"
