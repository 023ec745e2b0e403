// The receiver model on its own, with a clock the test moves: what depends on time, and the
// state that tests set.

#include "simulatedreceiver.h"

#include <QTest>

// Calls the receiver directly with command lines and checks the replies, the state and the reports
// it has to make as time passes. The clock is a member that the receiver reads through a function,
// so a test jumps ahead by adding milliseconds and never waits. State goes in through setState()
// and comes out through state(), which gives the values as they are at that moment. Before each
// test and data row, init() sets up a new receiver at a known time.
class SimulatedReceiverTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void discTimeRunsWhilePlaying_data();
    void discTimeRunsWhilePlaying();
    void discRecordFieldsSitWhereTheyAreRead();
    void stateRoundTripKeepsRunningDiscTime();
    void setStateClampsVolume();
    void unknownLinesAreNotUnderstood_data();
    void unknownLinesAreNotUnderstood();
    void sleepTimerCountsDownByTheMinute();
    void withoutZone2NoZone2LineIsUnderstood();
    void withoutZone3NoZone3LineIsUnderstood();

private:
    // Gives the first line of the reply, or an empty array if there is none, so an unanswered
    // query fails a comparison instead of ending the run.
    QByteArray ask(const QByteArray& line) { return receiver_.handle(line).lines.value(0); }

    // Has to stand before receiver_, whose initialiser hands out a function that reads it.
    qint64 nowMs_ = 0;
    SimulatedReceiver receiver_{[this] { return nowMs_; }};
};

// The clock is set first, so the new receiver finds the right time should it read it while being
// built.
void SimulatedReceiverTest::init() {
    nowMs_ = 5'000;
    receiver_ = SimulatedReceiver([this] { return nowMs_; });
}

void SimulatedReceiverTest::discTimeRunsWhilePlaying_data() {
    QTest::addColumn<QList<QByteArray>>("commands");  // each followed by 65.5 s of the clock
    QTest::addColumn<QByteArray>("record");
    using L = QList<QByteArray>;
    QTest::newRow("stopped") << L{"BDSTOP"} << QByteArray("CDSTOPT001200010000000");
    // One step of 65.5 seconds is 1 minute and 5 whole seconds, the 0105 at the end of the record.
    QTest::newRow("playing") << L{"BDPLAY"} << QByteArray("CDPLAYT001200010000105");
    // Two steps make 131 seconds, or 2:11. Dropping the half second at the second BDPLAY would
    // give 2:10, so the row shows that a repeated play leaves the running time alone.
    QTest::newRow("play twice keeps time")
        << L{"BDPLAY", "BDPLAY"} << QByteArray("CDPLAYT001200010000211");
    QTest::newRow("skip restarts track")
        << L{"BDPLAY", "BDSKIP +"} << QByteArray("CDPLAYT001200020000105");
    // The track goes 1, 2, 3 and back to 2; each skip restarts the time, so only the last 65.5
    // seconds count.
    QTest::newRow("skip back") << L{"BDPLAY", "BDSKIP +", "BDSKIP +", "BDSKIP -"}
                               << QByteArray("CDPLAYT001200020000105");
    QTest::newRow("stop resets") << L{"BDPLAY", "BDSTOP"} << QByteArray("CDSTOPT001200010000000");
    // While stopped, a skip changes the track but starts nothing: the time remains zero though the
    // clock moves on.
    QTest::newRow("skip while stopped") << L{"BDSKIP +"} << QByteArray("CDSTOPT001200020000000");
}

void SimulatedReceiverTest::discTimeRunsWhilePlaying() {
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QByteArray, record);
    for (const QByteArray& command : commands) {
        QVERIFY(receiver_.handle(command).understood);
        // The clock also moves after the last command, so a time that should stand still is really
        // put to the test.
        nowMs_ += 65'500;
    }
    QCOMPARE(ask("BDSTATUS?"), "BDSTATUS " + record);
}

// The remote reads the track from characters 12-15 and the time from 19-22 of the record.
void SimulatedReceiverTest::discRecordFieldsSitWhereTheyAreRead() {
    SimulatedState state;
    state.discTrack = 7;
    state.discTrackCount = 15;
    state.discPlaying = true;
    // 225 seconds, which the record has to show as 03 and 45.
    state.discElapsedSeconds = 3 * 60 + 45;
    receiver_.setState(state);
    const QByteArray line = ask("BDSTATUS?");
    QVERIFY(line.startsWith("BDSTATUS "));
    // 9 is the length of "BDSTATUS " with its space; what is left is the record.
    const QByteArray record = line.mid(9);
    QCOMPARE(record.size(), 22);
    // mid() counts from 0, so character 12 of the record is index 11, and the time from character
    // 19 on begins at index 18.
    QCOMPARE(record.mid(11, 4), QByteArray("0007"));
    QCOMPARE(record.mid(18, 2), QByteArray("03"));
    QCOMPARE(record.mid(20, 2), QByteArray("45"));

    // 21 characters against the usual 22. A record set by hand replaces the one built from the
    // disc fields, with no padding and no check of its form.
    state.discRecord = "ABCDEFGHIJK0012XYZ034";  // one short: sent exactly as given
    receiver_.setState(state);
    QCOMPARE(ask("BDSTATUS?"), QByteArray("BDSTATUS ABCDEFGHIJK0012XYZ034"));
}

void SimulatedReceiverTest::stateRoundTripKeepsRunningDiscTime() {
    receiver_.handle("BDPLAY");
    nowMs_ += 10'000;
    // The copy holds the time played up to now as whole seconds, not the moment at which playback
    // began.
    SimulatedState state = receiver_.state();
    QCOMPARE(state.discElapsedSeconds, 10);
    state.muted = true;
    receiver_.setState(state);
    nowMs_ += 5'000;
    // The count goes on from the 10 seconds put back, plus 5 since then. Starting afresh would
    // give 5, and counting the first 10 twice would give 25.
    QCOMPARE(receiver_.state().discElapsedSeconds, 15);
    QCOMPARE(ask("MU?"), QByteArray("MUON"));
}

// Values out of range are accepted and brought to the nearest limit: 500 half steps become the
// top, MV98, and -3 becomes MV00, which keeps its two digits.
void SimulatedReceiverTest::setStateClampsVolume() {
    SimulatedState state;
    state.volumeHalfSteps = 500;
    receiver_.setState(state);
    QCOMPARE(ask("MV?"), QByteArray("MV98"));
    state.volumeHalfSteps = -3;
    receiver_.setState(state);
    QCOMPARE(ask("MV?"), QByteArray("MV00"));
}

void SimulatedReceiverTest::unknownLinesAreNotUnderstood_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("understood");
    QTest::newRow("query") << QByteArray("SI?") << true;
    // Being understood and having an answer are separate: this key is accepted, whatever lines it
    // brings.
    QTest::newRow("command without answer") << QByteArray("NS9K") << true;
    QTest::newRow("display query") << QByteArray("NSE") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("unknown source") << QByteArray("SIXYZ") << false;
    QTest::newRow("unknown display key") << QByteArray("NS9Z") << false;
    QTest::newRow("lower case") << QByteArray("mvup") << false;
    // A line feed left over from a client that ends lines with both characters is not stripped; it
    // makes the whole line unknown.
    QTest::newRow("line feed before") << QByteArray("\nPWON") << false;
}

void SimulatedReceiverTest::unknownLinesAreNotUnderstood() {
    QFETCH(QByteArray, line);
    QFETCH(bool, understood);
    // Taken before the line is handled, so a refused line can be shown to have changed neither
    // source, power nor volume.
    const SimulatedState before = receiver_.state();
    const ReceiverReply reply = receiver_.handle(line);
    QCOMPARE(reply.understood, understood);
    if (!understood) {
        QVERIFY(reply.lines.isEmpty());
        QCOMPARE(receiver_.state().source, before.source);
        QCOMPARE(receiver_.state().powerOn, before.powerOn);
        QCOMPARE(receiver_.state().volumeHalfSteps, before.volumeHalfSteps);
    }
}

void SimulatedReceiverTest::sleepTimerCountsDownByTheMinute() {
    // No sleep timer is running, so there is no next report and the optional is empty.
    QVERIFY(!receiver_.msUntilNextReport());
    QCOMPARE(receiver_.handle("PWON").lines, QList<QByteArray>{"PWON"});
    QCOMPARE(receiver_.handle("SLP003").lines, QList<QByteArray>{"SLP003"});
    // value_or(-1) turns an empty optional into a value that no expected time has, so a timer that
    // is not running fails the comparison.
    QCOMPARE(receiver_.msUntilNextReport().value_or(-1), qint64(60'000));
    nowMs_ += 59'999;
    QCOMPARE(receiver_.msUntilNextReport().value_or(-1), qint64(1));
    // One millisecond before the full minute nothing may be reported; the step of 1 below lands
    // exactly on the boundary.
    QVERIFY(receiver_.timedReports().isEmpty());
    nowMs_ += 1;
    QCOMPARE(receiver_.msUntilNextReport().value_or(-1), qint64(0));
    QCOMPARE(receiver_.timedReports(), QList<QByteArray>{"SLP002"});
    QVERIFY(receiver_.timedReports().isEmpty());  // said once
    QCOMPARE(receiver_.state().sleepMinutes, 2);
    nowMs_ += 30'000;
    // A minute and a half is left and is told as 2: minutes begun count in full.
    QCOMPARE(ask("SLP?"), QByteArray("SLP002"));
    // 60, 30 and 90 seconds make up the 3 minutes. The jump passes the mark for SLP001, which is
    // not reported afterwards; only the end is, with the switch to standby.
    nowMs_ += 90'000;  // the last minute is over
    // The list stands in parentheses because the preprocessor would take the comma inside the
    // braces for one between macro arguments.
    QCOMPARE(receiver_.timedReports(), (QList<QByteArray>{"SLPOFF", "PWSTANDBY"}));
    QVERIFY(!receiver_.state().powerOn);
    QVERIFY(!receiver_.msUntilNextReport());
    QCOMPARE(ask("SLP?"), QByteArray("SLPOFF"));

    // Switched off before it runs out: nothing more to say.
    receiver_.handle("SLP010");
    receiver_.handle("SLPOFF");
    // An hour is far beyond the 10 minutes that were set, so a timer that was still running would
    // show itself.
    nowMs_ += 3'600'000;
    QVERIFY(receiver_.timedReports().isEmpty());
    QVERIFY(!receiver_.msUntilNextReport());
}

void SimulatedReceiverTest::withoutZone2NoZone2LineIsUnderstood() {
    SimulatedState state;
    state.zone2.present = false;
    receiver_.setState(state);
    // One line of each kind: status, mute, power, volume step, volume value and two sources. None
    // may be taken while the zone is absent, including those that only set something.
    for (const char* line : {"Z2?", "Z2MU?", "Z2ON", "Z2UP", "Z255", "Z2CD", "Z2SOURCE"}) {
        QVERIFY2(!receiver_.handle(line).understood, line);
    }
    // The main zone still has to answer, so the refusals above do not come from a receiver that
    // understands nothing.
    QVERIFY(receiver_.handle("MS?").understood);
}

// The other zone goes on answering.
void SimulatedReceiverTest::withoutZone3NoZone3LineIsUnderstood() {
    SimulatedState state;
    state.zone3.present = false;
    receiver_.setState(state);
    // The same kinds of line as for zone 2, as each zone has its own present flag.
    for (const char* line : {"Z3?", "Z3MU?", "Z3ON", "Z3UP", "Z355", "Z3CD", "Z3SOURCE"}) {
        QVERIFY2(!receiver_.handle(line).understood, line);
    }
    const ReceiverReply zone2 = receiver_.handle("Z2?");
    QVERIFY(zone2.understood);
    // Leaving out zone 3 must not shift or shorten the status of zone 2: the three lines are its
    // initial values.
    QCOMPARE(zone2.lines, (QList<QByteArray>{"Z2OFF", "Z2SOURCE", "Z240"}));
}

QTEST_GUILESS_MAIN(SimulatedReceiverTest)
#include "tst_simulatedreceiver.moc"
