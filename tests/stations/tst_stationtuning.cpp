// Tuning a preset with "TUNE": the command lines on the wire, the bounded wait for the receiver's
// tuner report, the button's state, and a run against the receiver simulator.
#include "formfixture.h"
#include "presetgrid.h"
#include "simulatorrunner.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

namespace {

// The receiver's answer to the tuner selection, sent once the "SITUNER" command has arrived
// (after the given delay).
class AnswerTunerSelection : public QObject {
public:
    // Looks at the peer's received bytes every 5 ms, so it finds the command even if it arrived in
    // one chunk with others. The timer's lambda keeps a reference to the peer, which therefore has
    // to outlive this object; the tests declare it after the window for that reason.
    AnswerTunerSelection(TestPeer& peer, const QByteArray& reply, int delayMs = 0) {
        look_.setInterval(5);
        connect(&look_, &QTimer::timeout, this, [this, &peer, reply, delayMs] {
            if (!peer.received().contains("SITUNER\r")) {
                return;
            }
            // Received bytes stay in the peer's buffer, so without the stop the next look would
            // find "SITUNER" again and answer a second time.
            look_.stop();
            // An empty reply stands for a receiver that stays silent.
            if (!reply.isEmpty()) {
                // With this object as context, a delayed reply is dropped if the object is
                // destroyed before the delay is over.
                QTimer::singleShot(delayMs, this, [&peer, reply] { peer.send(reply); });
            }
        });
        look_.start();
    }

private:
    QTimer look_;
};

// The poll cycle's queries; they go out between the commands at the timer's pace.
const QList<QByteArray> PollQueries{
    "SI?",     "BDSTATUS?", "MV?",       "MU?",        "TM?",     "TFDA?",   "NSE",
    "TFAN?",   "MS?",       "SLP?",      "Z2?",        "Z2MU?",   "Z3?",     "Z3MU?",
    "SSFUN ?", "SSSOD ?",   "MSQUICK ?", "MSSMART ?",  "PSBAS ?", "PSTRE ?", "PSTONE CTRL ?",
    "PSDIL ?", "PSDEH ?",   "PSDYNEQ ?", "PSDYNVOL ?", "ECO?",    "MNMEN?"};
// The input lists' queries, which the receiver of 2010 does not know and leaves unanswered.
const QList<QByteArray> InputListQueries{"SSFUN ?", "SSSOD ?"};

// The command lines among the bytes the receiver got, each with its carriage return. Bytes
// after the last carriage return are kept as they are, so an unterminated line shows.
QByteArray commandsOnly(const QByteArray& wire) {
    // "MV?\rSITUNER\r" splits into "MV?", "SITUNER" and "". The last piece is whatever follows the
    // last carriage return, and even empty input gives one piece, so takeLast() has something to
    // take.
    QList<QByteArray> lines = wire.split('\r');
    const QByteArray unterminated = lines.takeLast();
    QByteArray commands;
    for (const QByteArray& line : lines) {
        // Only a whole line counts as a query: "TFAN?" is dropped, "TFAN009630" is kept.
        if (!PollQueries.contains(line)) {
            commands += line + '\r';
        }
    }
    return commands + unterminated;
}

// Sets the process-wide default locale for one scope. The destructor puts the old one back even
// when a failed QVERIFY returns early, so a German row cannot affect the rows after it.
class DefaultLocale {
public:
    // QLocale() copies the current default, and the member is initialised before the body replaces
    // that default.
    explicit DefaultLocale(const QString& name) : saved_(QLocale()) {
        QLocale::setDefault(name == "C" ? QLocale::c() : QLocale(name));
    }
    ~DefaultLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// A connected window on the presets page, its poll timer running, with the given presets and
// the given row current.
struct TuningWindow {
    FormFixture f;
    // QVERIFY only returns from the function it stands in, so the constructor records its result
    // here and the tests check it before they go on.
    bool ready = false;

    // Rows count from 1: row 1 holds the first preset, and a row beyond the list is an empty one.
    TuningWindow(const QList<Preset>& presets, int currentRow) {
        ready = f.connectAndHoldTimer();
        // The receiver takes the next line a second after "PWON".
        QTest::qWait(ReceiverSession::AfterPowerOnMs);
        showPresetsPage(*f.form);
        seedPresets(*f.form, presets);
        clickGridRow(*f.form, currentRow);
        // Keeps an earlier connection failure; a correct row alone must not turn it into success.
        ready = ready && f.form->gridCurrentRow() == currentRow;
        // Started last, so that from here on the queries mix with the tuning commands on the wire.
        f.session().setPollTimerActive(true);
    }

    // Clicks "TUNE" and waits until the tuning is over. Returns how long it took.
    qint64 clickTune() {
        QElapsedTimer clock;
        clock.start();
        // The clock already runs, so the result covers the tuning whether it takes place inside
        // the click's handler or after it.
        QTest::mouseClick(f.form->ui.sbTuneStation, Qt::LeftButton);
        (void)QTest::qWaitFor([this] { return !f.session().isTuning(); }, 8000);
        // Taken before the extra 150 ms, which must not count towards the time limits.
        const qint64 elapsed = clock.elapsed();
        QTest::qWait(150);  // lets the last line reach the receiver
        return elapsed;
    }

    QByteArray commands() const { return commandsOnly(f.peer->received()); }
};

// A wait that runs all its passes lasts about 3 s; one that ends early, well under that.
constexpr qint64 FullWaitAtLeastMs = 2800;
constexpr qint64 EarlyEndAtMostMs = 2000;

}  // namespace

// Qt Test runs each private slot as a test, once for every row that the slot of the same name with
// "_data" adds. Most tests talk to a scripted peer through TuningWindow; the last one uses the
// simulator and its own fixture.
class TestStationTuning : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a preset with the exact bytes expected. For FM and AM the order is tuner,
    // band, manual mode, frequency; a frequency text that cannot be converted leaves out only the
    // last line, since the others have gone out by then.
    void tuneSendsThePreset_data() {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("commands");
        const QByteArray fm = "SITUNER\rTMANFM\rTMANMANUAL\r";
        const QByteArray am = "SITUNER\rTMANAM\rTMANMANUAL\r";
        // A band name that is not recognised skips the band line, but manual mode is still
        // selected.
        const QByteArray noBand = "SITUNER\rTMANMANUAL\r";

        // The frequency goes out times 100, padded with zeros to six digits: 96.3 gives 9630, sent
        // as "009630".
        QTest::newRow("FM 96.3") << "FM"
                                 << "96.3"
                                 << "C" << fm + "TFAN009630\r";
        QTest::newRow("FM 87.5") << "FM"
                                 << "87.5"
                                 << "C" << fm + "TFAN008750\r";
        QTest::newRow("FM 108") << "FM"
                                << "108"
                                << "C" << fm + "TFAN010800\r";
        QTest::newRow("AM 1053") << "AM"
                                 << "1053"
                                 << "C" << am + "TFAN105300\r";
        QTest::newRow("blanks around") << "FM"
                                       << " 96.3 "
                                       << "C" << fm + "TFAN009630\r";
        QTest::newRow("below one") << "FM"
                                   << "0.5"
                                   << "C" << fm + "TFAN000050\r";
        // 87.125 has an exact binary form, so times 100 it is exactly 8712.5. Rounding to even
        // gives 8712, where rounding half up would give 8713.
        QTest::newRow("half way, down to even") << "FM"
                                                << "87.125"
                                                << "C" << fm + "TFAN008712\r";
        // 8737.5 goes to the even 8738. Together with the row above this tells rounding to even
        // from cutting off, which would give 8737.
        QTest::newRow("half way, up to even") << "FM"
                                              << "87.375"
                                              << "C" << fm + "TFAN008738\r";
        QTest::newRow("AM half way") << "AM"
                                     << "1053.125"
                                     << "C" << am + "TFAN105312\r";
        // Six digits are the least width, not the greatest: 10000 times 100 is 1000000 and keeps
        // all seven.
        QTest::newRow("seven digits") << "AM"
                                      << "10000"
                                      << "C" << am + "TFAN1000000\r";
        // Times 100 this is 2147483647, the largest signed 32-bit value.
        QTest::newRow("largest that fits 32 bits") << "FM"
                                                   << "21474836.47"
                                                   << "C" << fm + "TFAN2147483647\r";
        // One hundredth more gives 2147483648, which no longer fits, so no frequency line is sent.
        QTest::newRow("x100 beyond 32 bits") << "FM"
                                             << "21474836.48"
                                             << "C" << fm;
        // Here the number is too large even before it is multiplied.
        QTest::newRow("far beyond 32 bits") << "AM"
                                            << "99999999999"
                                            << "C" << am;
        QTest::newRow("empty frequency") << "FM"
                                         << ""
                                         << "C" << fm;
        // The whole text has to be a number; the leading "96.3" is not picked out of it.
        QTest::newRow("unit typed along") << "FM"
                                          << "96.3 MHz"
                                          << "C" << fm;
        // Must be read neither as 1053 nor as 1.053.
        QTest::newRow("thousands separator") << "AM"
                                             << "1,053"
                                             << "C" << am;
        // The default locale decides the decimal sign: under de_DE the comma gives 9630.
        QTest::newRow("comma locale, 96,3") << "FM"
                                            << "96,3"
                                            << "de_DE" << fm + "TFAN009630\r";
        // In German the dot separates thousands, so this text is refused and not taken for 963 or
        // 96.3.
        QTest::newRow("comma locale, 96.3") << "FM"
                                            << "96.3"
                                            << "de_DE" << fm;
        QTest::newRow("comma locale, AM 1053") << "AM"
                                               << "1053"
                                               << "de_DE" << am + "TFAN105300\r";
        // DAB takes a path of its own: the band line, then the same command with the preset's text
        // attached, and no manual mode.
        QTest::newRow("DAB with text") << "DAB"
                                       << "Jazz DAB"
                                       << "C" << QByteArray("SITUNER\rTMDA\rTMDAJazz DAB\r");
        QTest::newRow("DAB empty") << "DAB"
                                   << ""
                                   << "C" << QByteArray("SITUNER\rTMDA\rTMDA\r");
        // The leading blank is sent along, unlike the blanks around an FM frequency, which are
        // ignored.
        QTest::newRow("DAB number text unchanged")
            << "DAB"
            << " 96.3"
            << "C" << QByteArray("SITUNER\rTMDA\rTMDA 96.3\r");
        // Band names are compared with their case: "fm" selects no band, yet its frequency is
        // still sent.
        QTest::newRow("fm in lower case") << "fm"
                                          << "96.3"
                                          << "C" << noBand + "TFAN009630\r";
        // Not recognised as DAB, so the text is treated as a frequency, fails to convert and is
        // not sent.
        QTest::newRow("dab in lower case") << "dab"
                                           << "Jazz DAB"
                                           << "C" << noBand;
        QTest::newRow("unknown band") << "LW"
                                      << "153"
                                      << "C" << noBand + "TFAN015300\r";
    }
    void tuneSendsThePreset() {
        QFETCH(QString, band);
        QFETCH(QString, frequency);
        QFETCH(QString, locale);
        QFETCH(QByteArray, commands);
        // Set before the window is built and, being declared first, restored only after the window
        // is gone.
        const DefaultLocale regional(locale);
        const Preset preset{band, frequency, "Station"};
        TuningWindow w({preset}, 1);
        QVERIFY(w.ready);
        AnswerTunerSelection answer(*w.f.peer, "SITUNER\r");

        w.clickTune();

        QCOMPARE(w.commands(), commands);
        // The peer reports the tuner but no band, so the source stays at the general tuner value
        // and does not become srcFM or srcDAB.
        QCOMPARE(w.f.state().currentSource(), srcTuner);
        QVERIFY(w.f.form->ui.sbTuneStation->isEnabled());
        QVERIFY(w.f.session().pollAllowed());
        QVERIFY(w.f.boxes.boxes.isEmpty());
        // Tuning only reads the list: the preset keeps its text as typed, including the blanks of
        // " 96.3 ".
        QCOMPARE(w.f.form->stationCount(), 1);
        QCOMPARE(presetInRow(*w.f.form, 1), preset);
    }

    // With one preset, row 3 is empty and has neither band nor frequency. Tuning it must not add a
    // preset or a grid row either.
    void emptyRowSendsOnlyTheManualMode() {
        TuningWindow w(numberedPresets(1), 3);
        QVERIFY(w.ready);
        AnswerTunerSelection answer(*w.f.peer, "SITUNER\r");
        w.clickTune();
        QCOMPARE(w.commands(), QByteArray("SITUNER\rTMANMANUAL\r"));
        QCOMPARE(w.f.form->stationCount(), 1);
        QCOMPARE(w.f.form->gridRowCount(), 5);
    }

    // The wait stops at the tuner report; the other presets' rows do not matter.
    void waitEndsEarlyWhenTheTunerIsReported_data() {
        QTest::addColumn<int>("replyDelayMs");
        QTest::newRow("answered at once") << 0;
        QTest::newRow("answered after a second") << 1000;
    }
    void waitEndsEarlyWhenTheTunerIsReported() {
        QFETCH(int, replyDelayMs);
        // Row 2 is current, so any trace of the AM 531 preset in row 1 would show in the compared
        // commands.
        TuningWindow w({{"AM", "531", "A"}, {"FM", "96.3", "Heart"}}, 2);
        QVERIFY(w.ready);
        AnswerTunerSelection answer(*w.f.peer, "SITUNER\r", replyDelayMs);

        const qint64 elapsed = w.clickTune();

        QCOMPARE(w.commands(), QByteArray("SITUNER\rTMANFM\rTMANMANUAL\rTFAN009630\r"));
        // The limit moves with the reply: 2000 ms for an answer at once, 3000 ms for one after a
        // second.
        QVERIFY2(elapsed < replyDelayMs + EarlyEndAtMostMs, qPrintable(QString::number(elapsed)));
    }

    // Without the tuner report the wait runs all its passes and nothing more is sent; a band
    // report that comes first makes the source known, so a later "SITUNER" no longer counts.
    void waitRunsItsFullCourse_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("sourceAfter");
        QTest::newRow("receiver silent") << QByteArray() << int(srcUndefined);
        QTest::newRow("FM band reported first") << QByteArray("TMANFM\rSITUNER\r") << int(srcFM);
        QTest::newRow("DAB band reported first") << QByteArray("TMDA\rSITUNER\r") << int(srcDAB);
        QTest::newRow("another source reported") << QByteArray("SICD\r") << int(srcCD);
    }
    void waitRunsItsFullCourse() {
        QFETCH(QByteArray, reply);
        QFETCH(int, sourceAfter);
        TuningWindow w({{"FM", "96.3", "Heart"}}, 1);
        QVERIFY(w.ready);
        AnswerTunerSelection answer(*w.f.peer, reply);

        const qint64 elapsed = w.clickTune();
        // Leaves time for a command sent late, after the wait has given up, to reach the peer and
        // fail the comparison.
        QTest::qWait(500);

        QCOMPARE(w.commands(), QByteArray("SITUNER\r"));
        QVERIFY2(elapsed >= FullWaitAtLeastMs, qPrintable(QString::number(elapsed)));
        // In the rows with two reports the first one decides: after "TMANFM" the source is srcFM,
        // and the "SITUNER" behind it does not change it to srcTuner.
        QCOMPARE(int(w.f.state().currentSource()), sourceAfter);
        QVERIFY(w.f.form->ui.sbTuneStation->isEnabled());
        QVERIFY(w.f.session().pollAllowed());
        QVERIFY(w.f.boxes.boxes.isEmpty());
    }

    // Greyed while it runs, so a second click cannot start a second tuning.
    void buttonIsDisabledWhileTuning() {
        TuningWindow w({{"FM", "96.3", "Heart"}}, 1);
        QVERIFY(w.ready);
        // The half second keeps the tuning waiting at 50 ms and at 400 ms, when the two looks take
        // place.
        AnswerTunerSelection answer(*w.f.peer, "SITUNER\r", 500);
        QToolButton* tune = w.f.form->ui.sbTuneStation;
        QList<bool> enabledWhileRunning;
        // Notes the state before it clicks, so the click cannot influence what is recorded.
        const auto lookAndClick = [&] {
            enabledWhileRunning.append(tune->isEnabled());
            QTest::mouseClick(tune, Qt::LeftButton);
        };
        // Both timers are set before clickTune(), because they have to fire while that call is
        // still waiting.
        QTimer::singleShot(50, lookAndClick);
        QTimer::singleShot(400, lookAndClick);

        w.clickTune();

        // Exactly two entries also prove that both looks took place.
        QCOMPARE(enabledWhileRunning, QList<bool>({false, false}));
        QVERIFY(tune->isEnabled());
        // A single set of commands shows that neither extra click started another run.
        QCOMPARE(w.commands(), QByteArray("SITUNER\rTMANFM\rTMANMANUAL\rTFAN009630\r"));
    }

    // A whole run against the simulated receiver: it ends up on the preset, and the window shows
    // the band and frequency it reports.
    void tuneTheSimulatedReceiver_data() {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("panel0");
        QTest::addColumn<QString>("panel1");
        QTest::newRow("FM") << "FM"
                            << "96.3"
                            << QList<QByteArray>{"SITUNER", "TMANFM", "TMANMANUAL", "TFAN009630"}
                            << int(srcFM) << "FM"
                            << "96.30MHz";
        QTest::newRow("AM") << "AM"
                            << "1053"
                            << QList<QByteArray>{"SITUNER", "TMANAM", "TMANMANUAL", "TFAN105300"}
                            << int(srcAM) << "AM"
                            << "1053.00kHz";
        // The station goes out as typed, but the panel is expected to show it in capitals.
        QTest::newRow("DAB") << "DAB"
                             << "Jazz DAB" << QList<QByteArray>{"SITUNER", "TMDA", "TMDAJazz DAB"}
                             << int(srcDAB) << "DAB"
                             << "JAZZ DAB";
    }
    void tuneTheSimulatedReceiver() {
        QFETCH(QString, band);
        QFETCH(QString, frequency);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(int, source);
        QFETCH(QString, panel0);
        QFETCH(QString, panel1);

        FormFixture f;
        SimulatorRunner receiver;
        const quint16 port = receiver.start();
        QVERIFY(port != 0);
        SimulatedState start;
        start.source = "CD";
        // Starts on a band other than the preset's, so the band command has to have an effect: an
        // FM preset starts from AM, the other two from FM.
        start.band = band == "FM" ? TunerBand::AM : TunerBand::FM;
        receiver.setState(start);
        f.session().setPort(port);
        showPresetsPage(*f.form);
        seedPresets(*f.form, {{band, frequency, "Preset"}});
        clickGridRow(*f.form, 1);
        f.form->btnConnectClick();
        // Once the window knows the source, the connection is up and the first reports are in.
        // Clearing the record after that leaves only what the tuning and the poll cycle send.
        QTRY_COMPARE(f.state().currentSource(), srcCD);
        receiver.clearRecord();

        QTest::mouseClick(f.form->ui.sbTuneStation, Qt::LeftButton);
        // The last command's arrival marks the end of the run; the record and the simulator's
        // state are read only after it.
        QVERIFY(receiver.waitForCommand(commands.last()));

        QList<QByteArray> sent = receiver.receivedCommands();
        sent.removeIf([](const QByteArray& line) { return PollQueries.contains(line); });
        QCOMPARE(sent, commands);
        QList<QByteArray> unknown = receiver.unknownCommands();
        // Any other unknown line, such as a malformed tuning command, fails the test.
        unknown.removeIf([](const QByteArray& line) { return InputListQueries.contains(line); });
        QVERIFY(unknown.isEmpty());
        // The simulator holds frequencies as sent, times 100: 96.3 is 9630 and 1053 is 105300. The
        // tuning mode is not compared for DAB, whose commands do not set it.
        const SimulatedState tuned = receiver.state();
        QCOMPARE(tuned.source, QByteArray("TUNER"));
        if (band == "FM") {
            QCOMPARE(tuned.band, TunerBand::FM);
            QCOMPARE(tuned.fmFrequency, 9630);
            QCOMPARE(tuned.tuningMode, TuningMode::Manual);
        } else if (band == "AM") {
            QCOMPARE(tuned.band, TunerBand::AM);
            QCOMPARE(tuned.amFrequency, 105300);
            QCOMPARE(tuned.tuningMode, TuningMode::Manual);
        } else {
            QCOMPARE(tuned.band, TunerBand::DAB);
            QCOMPARE(tuned.dabStation, QByteArray("Jazz DAB"));
        }
        // The reports reach the window through the event loop, so these comparisons retry until
        // they hold or time out.
        QTRY_COMPARE(int(f.state().currentSource()), source);
        QTRY_COMPARE(f.form->panelText(0), panel0);
        QTRY_COMPARE(f.form->panelText(1), panel1);
        QVERIFY(f.boxes.boxes.isEmpty());
    }
};

// The test class is declared in this source file, so its moc output has to be included here after
// the class.
QTEST_MAIN(TestStationTuning)
#include "tst_stationtuning.moc"
