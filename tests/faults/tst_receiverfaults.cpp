// A misbehaving receiver: the window says what happened and keeps working.
#include "formfixture.h"
#include "simulatorrunner.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>

namespace {
struct SimulatedSetup : FormFixture {
    SimulatorRunner receiver;
    SimulatedSetup() { session().setPort(receiver.start()); }
    // Lets the real poll timer run for a while.
    void poll(int milliseconds) { QTest::qWait(milliseconds); }
};
}  // namespace

class TestReceiverFaults : public QObject {
    Q_OBJECT
private slots:
    void refusedConnection() {
        SimulatedSetup s;
        SimulatorFaults faults;
        faults.refuseConnections = true;
        s.receiver.setFaults(faults);
        QVERIFY(s.clickConnect());
        // The code first, letter for letter as ever, then the likely cause in plain words.
        QCOMPARE(s.boxes.texts(),
                 QStringList{QStringLiteral(
                                 "Connect socket error = %1\nThe receiver refused the connection. "
                                 "Another program may be holding its only control connection, "
                                 "or its network control is off in standby.")
                                 .arg(ECONNREFUSED)});
        QCOMPARE(s.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));

        // Once the receiver takes connections again, Connect works.
        s.receiver.setFaults({});
        s.form->btnConnectClick();
        QVERIFY(s.receiver.waitForCommand("PWON"));
        QCOMPARE(s.form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"));
    }

    void dropInTheMiddleOfALine() {
        SimulatedSetup s;
        s.form->btnConnectClick();
        QVERIFY(s.receiver.waitForCommand("MU?"));
        s.poll(700);
        s.receiver.pushRaw("MV4");
        s.poll(50);  // on the wire before the receiver hangs up
        s.receiver.dropConnection();
        QTRY_COMPARE_WITH_TIMEOUT(s.form->ui.pnConnectStatus->text(),
                                  QStringLiteral("NOT CONNECTED"), 3000);
        QCOMPARE(s.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(255, 0, 0));
        const QStringList log = s.logLines();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const QString& line) {
            return line.startsWith("Connection lost: ");
        }));
        QVERIFY(s.boxes.boxes.isEmpty());

        // The user presses Connect; the receiver is followed again. The half line of the old
        // link glues onto nothing of the new one.
        s.receiver.clearRecord();
        s.debugForm->ui.Msgs->clear();
        s.form->btnConnectClick();
        QVERIFY(s.receiver.waitForCommand("PWON"));
        QTRY_COMPARE_WITH_TIMEOUT(s.form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"),
                                  3000);
        QTRY_VERIFY_WITH_TIMEOUT(!s.state().needVolume(), 3000);
        for (const QString& line : s.logLines()) {
            QVERIFY2(!line.startsWith("<<< MV4M") && !line.startsWith("<<< MV4S"),
                     qPrintable(line));
        }
    }

    void floodWithoutCarriageReturns() {
        SimulatedSetup s;
        s.form->btnConnectClick();
        QVERIFY(s.receiver.waitForCommand("MU?"));
        s.poll(700);
        const QByteArray flood(200 * 1024, 'x');
        s.receiver.pushRaw(flood);
        s.receiver.pushRaw("\rMUON\r");
        QTRY_COMPARE_WITH_TIMEOUT(s.state().muteState(), 1, 10000);
        QVERIFY(s.session().partialLine().size() <= LineFramer::MaxLineLength);
        QVERIFY(s.logLines().contains("(over-long line dropped)"));
        QVERIFY(s.logLines().contains("<<< MUON"));
    }

    void nulsGarbageAndSplitLines() {
        SimulatedSetup s;
        SimulatorFaults faults;
        faults.garbage = true;
        faults.nulInLines = true;
        faults.splitLines = true;
        s.receiver.setFaults(faults);
        SimulatedState state = s.receiver.state();
        state.volumeHalfSteps = 84;
        s.receiver.setState(state);
        s.form->btnConnectClick();
        QVERIFY(s.receiver.waitForCommand("PWON"));
        // The window still follows the receiver: CD, volume 42, not muted.
        QTRY_COMPARE_WITH_TIMEOUT(s.state().currentSource(), srcCD, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(s.form->ui.pbVolume->value(), 42, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(s.state().muteState(), 2, 8000);
        QCOMPARE(s.form->panelText(0), QStringLiteral("CD"));
        QCOMPARE(s.form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"));
        QVERIFY(s.boxes.boxes.isEmpty());
    }

    void receiverThatAnswersNothing() {
        SimulatedSetup s;
        SimulatorFaults faults;
        faults.silent = true;
        s.receiver.setFaults(faults);
        s.form->btnConnectClick();
        QVERIFY(s.receiver.waitForCommand("PWON"));
        // The questions are asked again every 600 ms; nothing else changes.
        QVERIFY(s.receiver.waitForCommand("SI?", 5000, 3));
        QCOMPARE(s.state().currentSource(), srcUndefined);
        QCOMPARE(s.state().muteState(), 0);
        QVERIFY(s.state().needVolume());
        QVERIFY(s.logLines().contains("-1"));
        QCOMPARE(s.form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"));

        // A button still works while polling goes on.
        s.receiver.clearRecord();
        QElapsedTimer clock;
        clock.start();
        s.form->btnStandbyClick();
        QVERIFY(s.receiver.waitForCommand("PWSTANDBY"));
        QVERIFY(clock.elapsed() < 2000);
    }
};

QTEST_MAIN(TestReceiverFaults)
#include "tst_receiverfaults.moc"
