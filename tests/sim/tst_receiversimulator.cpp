// The simulator as a client sees it: a plain socket on loopback against a SimulatorRunner.

#include "lineclient.h"
#include "simulatorrunner.h"

#include "receiversimulator.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <memory>

namespace {

// Nine lines, NSE0 with the title and NSE1 to NSE8 with the rows. The byte after the row number is
// an attribute: 0x09 on the row that carries the cursor, 0x01 on the others, and empty rows still
// have it. The literal is broken before "Favorites" because F is a hex digit and would otherwise
// be read as part of the \x01 escape.
const QByteArray TopMenuPage =
    "NSE0Marantz SR6015\r"
    "NSE1\x09Internet Radio\rNSE2\x01Media Server\rNSE3\x01USB\rNSE4\x01"
    "Favorites\r"
    "NSE5\x01\rNSE6\x01\rNSE7\x01\rNSE8\x01\r";

// "<time>" in an expected display row stands for the elapsed time of a playing entry.
const QRegularExpression ElapsedTime(QStringLiteral("^ ?\\d+:\\d\\d +\\d+%$"));

// Compares one display row without its attribute byte. Rows are compared exactly, except that an
// expected "<time>" accepts text shaped like " 0:02   0%", since the clock of a playing entry
// moves on between the command and the read.
bool rowTextMatches(const QByteArray& text, const QByteArray& expected) {
    if (expected == "<time>") {
        return ElapsedTime.match(QString::fromLatin1(text)).hasMatch();
    }
    return text == expected;
}

// Puts back the carriage return that splitting a stream on '\r' takes away, so a filtered list of
// lines can be compared with a literal answer.
QByteArray asLines(const QList<QByteArray>& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line + '\r';
    }
    return bytes;
}

}  // namespace

// Qt Test runs each private slot as a test, once for every row its _data slot adds, with init()
// before and cleanup() after each row. A row therefore starts from a fresh receiver in standby at
// volume 50 on source CD, and has to bring about any other state with its own commands. The
// simulator runs in the runner's thread, so checks on its record or state after a command wait for
// it or poll.
class ReceiverSimulatorTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void navigation_data();
    void navigation();
    void nowPlayingWhilePlaying();
    void makeSwitch_data();
    void makeSwitch();
    void quickAndSmartSelect_data();
    void quickAndSmartSelect();
    void dialogueEnhancer();

    void secondConnectionIsClosedWhileFirstIsActive();
    void reconnectAfterCloseIsAccepted();
    void closeNotYetNoticedIsFoundBeforeRefusing();

    void refuseConnections();
    void dropConnectionNow();
    void dropAfterNextCommand();
    void forgetSaysNothingAndTakesTheNextConnection();
    void silentAppliesButAnswersNothing();
    void garbageIsMixedBetweenLines();
    void nulInLines();
    void splitLinesArriveInPieces();
    void dropAfterClosesEachConnection();
    void newestWinsTakesTheLink();
    void partialCloseLeavesAHalfLine_data();
    void partialCloseLeavesAHalfLine();

    void recordsBytesAndCommands();
    void waitForCommandHonoursCountAndDeadline();
    void waitForCommandServesCallerEvents();
    void pushedLinesAndBytesGoOutAsGiven();
    void stateSetFromTestIsReported();
    void sleepTimerReportsEachMinute();
    void refusesNonLoopbackAddress();

private:
    // Connects `client` to the simulator and makes sure it has been taken on.
    void connectClient(LineClient& client);
    // Asks for the display and returns its nine lines, title first, so the index in the list
    // equals the digit after "NSE".
    QList<QByteArray> displayPage(LineClient& client);
    // Sends the commands and throws away their answers once the last has been taken in.
    void sendAndSettle(LineClient& client, const QList<QByteArray>& commands);

    // Replaced for every test row, so neither state, faults nor the command record carry over.
    std::unique_ptr<SimulatorRunner> sim_;
    // The port the system gave to sim_. Tests connect to it again after a drop or a refusal, so it
    // has to stay the same for the whole row.
    quint16 port_ = 0;
};

// start() gives 0 when it could not listen. A failed check here keeps Qt Test from running the
// test function, which would have no receiver to talk to.
void ReceiverSimulatorTest::init() {
    sim_ = std::make_unique<SimulatorRunner>();
    port_ = sim_->start();
    QVERIFY(port_ != 0);
}

void ReceiverSimulatorTest::cleanup() {
    sim_.reset();
}

// A completed connect is not enough, as the system finishes it before the receiver has looked at
// it. Only an answer proves that the client was taken on. The question expects standby, so a test
// that has switched the power on must use connectTo() instead, and it leaves one "PW?" in the
// record, which some tests count.
void ReceiverSimulatorTest::connectClient(LineClient& client) {
    QVERIFY2(client.connectTo(port_), qPrintable(QString::number(client.error())));
    QCOMPARE(client.query("PW?", 1), QList<QByteArray>{"PWSTANDBY"});
}

QList<QByteArray> ReceiverSimulatorTest::displayPage(LineClient& client) {
    return client.query("NSE", 9);
}

// Brings the receiver into the state a test needs and leaves the socket empty, so the next bytes
// read belong to the command under test. An empty list only clears the record and reads off what
// is left.
void ReceiverSimulatorTest::sendAndSettle(LineClient& client, const QList<QByteArray>& commands) {
    // The wait below counts commands in the record, so older ones must go first or they would
    // satisfy it too early.
    sim_->clearRecord();
    for (const QByteArray& command : commands) {
        QVERIFY(client.send(command));
    }
    if (!commands.isEmpty()) {
        // The last command may occur earlier in the list. For {"BDSKIP +", "BDSKIP +"} the count
        // is 2, so the wait does not end at the first skip. Commands on one connection are taken
        // in order, so the ones before it have been taken in too.
        QVERIFY(sim_->waitForCommand(commands.last(), 3000, int(commands.count(commands.last()))));
    }
    client.readUntilQuiet(60);
}

// One row for each command with the exact bytes it must bring. An empty expected value means that
// the receiver stays silent, which is how it treats a command it does not know or a value out of
// range. Rows with a prelude show that an earlier command was kept as state and not merely echoed.
void ReceiverSimulatorTest::replies_data() {
    QTest::addColumn<QList<QByteArray>>("prelude");  // sent first, answers discarded
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");

    using L = QList<QByteArray>;
    // Common start of the disc status lines. The play state and the digits that follow are added
    // in each row.
    const QByteArray disc = "BDSTATUS CD";
    QTest::newRow("PW? in standby") << L{} << QByteArray("PW?") << QByteArray("PWSTANDBY\r");
    QTest::newRow("PW? when on") << L{"PWON"} << QByteArray("PW?") << QByteArray("PWON\r");
    QTest::newRow("PWON") << L{} << QByteArray("PWON") << QByteArray("PWON\r");
    QTest::newRow("PWSTANDBY") << L{"PWON"} << QByteArray("PWSTANDBY") << QByteArray("PWSTANDBY\r");

    // A volume answer has two lines, the level and the upper limit. A level is two digits, with a
    // 5 added for a half step: from 50, one MVUP gives 505 and a second one gives 51.
    QTest::newRow("MV?") << L{} << QByteArray("MV?") << QByteArray("MV50\rMVMAX 98\r");
    QTest::newRow("MV? half step")
        << L{"MVUP"} << QByteArray("MV?") << QByteArray("MV505\rMVMAX 98\r");
    QTest::newRow("MVUP") << L{} << QByteArray("MVUP") << QByteArray("MV505\rMVMAX 98\r");
    QTest::newRow("MVUP twice") << L{"MVUP"} << QByteArray("MVUP")
                                << QByteArray("MV51\rMVMAX 98\r");
    QTest::newRow("MVDOWN") << L{} << QByteArray("MVDOWN") << QByteArray("MV495\rMVMAX 98\r");
    QTest::newRow("MV42") << L{} << QByteArray("MV42") << QByteArray("MV42\rMVMAX 98\r");
    QTest::newRow("MV425") << L{} << QByteArray("MV425") << QByteArray("MV425\rMVMAX 98\r");
    QTest::newRow("MV05") << L{} << QByteArray("MV05") << QByteArray("MV05\rMVMAX 98\r");
    // At either end of the range the command still gets its answer, with the level unchanged. That
    // differs from a level set directly above the maximum, which gets none.
    QTest::newRow("MVUP at max") << L{"MV98"} << QByteArray("MVUP")
                                 << QByteArray("MV98\rMVMAX 98\r");
    QTest::newRow("MVDOWN at zero")
        << L{"MV00"} << QByteArray("MVDOWN") << QByteArray("MV00\rMVMAX 98\r");
    QTest::newRow("MV985 above max") << L{} << QByteArray("MV985") << QByteArray();
    QTest::newRow("MV99 above max") << L{} << QByteArray("MV99") << QByteArray();
    // The form is strict: two digits, padded with a zero as in MV05, and a third digit only if it
    // is 5. MV4 and MV426 are therefore ignored, not rounded.
    QTest::newRow("MV one digit") << L{} << QByteArray("MV4") << QByteArray();
    QTest::newRow("MV426") << L{} << QByteArray("MV426") << QByteArray();
    QTest::newRow("MV letters") << L{} << QByteArray("MVAB") << QByteArray();

    QTest::newRow("MU?") << L{} << QByteArray("MU?") << QByteArray("MUOFF\r");
    QTest::newRow("MU? muted") << L{"MUON"} << QByteArray("MU?") << QByteArray("MUON\r");
    QTest::newRow("MUON") << L{} << QByteArray("MUON") << QByteArray("MUON\r");
    QTest::newRow("MUOFF") << L{"MUON"} << QByteArray("MUOFF") << QByteArray("MUOFF\r");

    QTest::newRow("SI?") << L{} << QByteArray("SI?") << QByteArray("SICD\r");
    QTest::newRow("SI? tuner") << L{"SITUNER"} << QByteArray("SI?") << QByteArray("SITUNER\r");
    // The receiver is first moved to DVD so that each word is a real change of source, also CD, on
    // which a fresh receiver already stands.
    for (const char* word : {"CD", "USB", "SERVER", "IRADIO", "TUNER", "PHONO", "SAT/CBL"}) {
        const QByteArray command = QByteArray("SI") + word;
        QTest::newRow(command.constData()) << L{"SIDVD"} << command << command + '\r';
    }
    QTest::newRow("SI unknown word") << L{} << QByteArray("SIBOGUS") << QByteArray();

    QTest::newRow("TM?") << L{} << QByteArray("TM?") << QByteArray("TMANFM\r");
    QTest::newRow("TM? AM") << L{"TMANAM"} << QByteArray("TM?") << QByteArray("TMANAM\r");
    QTest::newRow("TM? DAB") << L{"TMDA"} << QByteArray("TM?") << QByteArray("TMDA\r");
    QTest::newRow("TMANAM") << L{} << QByteArray("TMANAM") << QByteArray("TMANAM\r");
    QTest::newRow("TMANFM") << L{"TMANAM"} << QByteArray("TMANFM") << QByteArray("TMANFM\r");
    QTest::newRow("TMDA") << L{} << QByteArray("TMDA") << QByteArray("TMDA\r");
    QTest::newRow("TMANMANUAL") << L{} << QByteArray("TMANMANUAL") << QByteArray("TMANMANUAL\r");
    QTest::newRow("TMANAUTO") << L{"TMANMANUAL"} << QByteArray("TMANAUTO")
                              << QByteArray("TMANAUTO\r");
    // Naming a station implies the DAB band. Coming from FM the receiver first reports the new
    // band and then the station; already on DAB, as in the next row, it reports the station alone.
    QTest::newRow("TMDA station from FM")
        << L{} << QByteArray("TMDAJazz DAB") << QByteArray("TMDA\rTFDAJazz DAB\r");
    QTest::newRow("TMDA station on DAB")
        << L{"TMDA"} << QByteArray("TMDANews Now") << QByteArray("TFDANews Now\r");

    // Frequencies are six digits, padded with zeros, and FM and AM each keep their own: a fresh
    // receiver answers 010570 on FM and 105300 after a change to AM.
    QTest::newRow("TFAN?") << L{} << QByteArray("TFAN?") << QByteArray("TFAN010570\r");
    QTest::newRow("TFAN? AM") << L{"TMANAM"} << QByteArray("TFAN?") << QByteArray("TFAN105300\r");
    QTest::newRow("TFAN FM") << L{} << QByteArray("TFAN009630") << QByteArray("TFAN009630\r");
    // The value itself decides the band. 105300 belongs to AM, so the receiver leaves FM and
    // reports the band before the frequency, while 009630 in the row above stays on FM and brings
    // one line.
    QTest::newRow("TFAN AM from FM")
        << L{} << QByteArray("TFAN105300") << QByteArray("TMANAM\rTFAN105300\r");
    QTest::newRow("TFAN? after TFAN")
        << L{"TFAN008750"} << QByteArray("TFAN?") << QByteArray("TFAN008750\r");
    QTest::newRow("TFAN seven digits") << L{} << QByteArray("TFAN1000000") << QByteArray();
    QTest::newRow("TFAN letters") << L{} << QByteArray("TFAN12AB56") << QByteArray();
    // One step on FM is 5, from 010570 to 010575 or 010565, and on AM 900, from 105300 to 106200
    // or 104400. FM runs in a ring from 008750 to 010800, so a step past one end lands on the
    // other.
    QTest::newRow("TFANUP FM") << L{} << QByteArray("TFANUP") << QByteArray("TFAN010575\r");
    QTest::newRow("TFANDOWN FM") << L{} << QByteArray("TFANDOWN") << QByteArray("TFAN010565\r");
    QTest::newRow("TFANUP FM wraps")
        << L{"TFAN010800"} << QByteArray("TFANUP") << QByteArray("TFAN008750\r");
    QTest::newRow("TFANDOWN FM wraps")
        << L{"TFAN008750"} << QByteArray("TFANDOWN") << QByteArray("TFAN010800\r");
    QTest::newRow("TFANUP AM") << L{"TMANAM"} << QByteArray("TFANUP") << QByteArray("TFAN106200\r");
    QTest::newRow("TFANDOWN AM") << L{"TMANAM"} << QByteArray("TFANDOWN")
                                 << QByteArray("TFAN104400\r");
    QTest::newRow("TFANUP on DAB") << L{"TMDA"} << QByteArray("TFANUP") << QByteArray();

    // The query is answered on any band, here on FM, but stepping through the stations works on
    // DAB only, as the "TFDAUP on FM" row shows.
    QTest::newRow("TFDA?") << L{} << QByteArray("TFDA?") << QByteArray("TFDAClassic Radio\r");
    QTest::newRow("TFDAUP") << L{"TMDA"} << QByteArray("TFDAUP") << QByteArray("TFDAJazz DAB\r");
    QTest::newRow("TFDADOWN wraps")
        << L{"TMDA"} << QByteArray("TFDADOWN") << QByteArray("TFDARock Station\r");
    // A station set by name need not be in the receiver's own list. Stepping up from such a one
    // starts at the first entry of the list.
    QTest::newRow("TFDAUP from own station")
        << L{"TMDAMy Station"} << QByteArray("TFDAUP") << QByteArray("TFDAClassic Radio\r");
    QTest::newRow("TFDAUP on FM") << L{} << QByteArray("TFDAUP") << QByteArray();

    QTest::newRow("BDSTATUS?") << L{} << QByteArray("BDSTATUS?") << disc + "STOPT001200010000000\r";
    QTest::newRow("BDPLAY") << L{} << QByteArray("BDPLAY") << disc + "PLAYT001200010000000\r";
    QTest::newRow("BDSTOP") << L{"BDPLAY"} << QByteArray("BDSTOP")
                            << disc + "STOPT001200010000000\r";
    // After 0012 come four digits that the skip commands move: 0001 becomes 0002 here and 0003
    // after two skips. Skipping back from 0003 gives 0002, and at 0001 it stays there. The play
    // state is not touched.
    QTest::newRow("BDSKIP +") << L{} << QByteArray("BDSKIP +") << disc + "STOPT001200020000000\r";
    QTest::newRow("BDSKIP - at first track")
        << L{} << QByteArray("BDSKIP -") << disc + "STOPT001200010000000\r";
    QTest::newRow("BDSKIP -") << L{"BDSKIP +", "BDSKIP +"} << QByteArray("BDSKIP -")
                              << disc + "STOPT001200020000000\r";
    QTest::newRow("BDSTATUS? after skips")
        << L{"BDSKIP +", "BDSKIP +"} << QByteArray("BDSTATUS?") << disc + "STOPT001200030000000\r";

    QTest::newRow("NSE") << L{} << QByteArray("NSE") << TopMenuPage;
    // The keys are silent even when they change the display. What they do can be seen only by
    // asking for the page afterwards, which navigation() does.
    for (const char* key : {"NS90", "NS91", "NS9X", "NS9Y", "NS94", "NS97", "NS9A", "NS9C", "NS9D",
                            "NS9E", "NS9M", "NS9K"}) {
        QTest::newRow(key) << L{} << QByteArray(key) << QByteArray();
    }

    // Sound modes: the present mode once more, then the one the receiver runs.
    QTest::newRow("MS?") << L{} << QByteArray("MS?") << QByteArray("MSSTEREO\r");
    // The mode asked for and the one reported can differ: MSMOVIE ends in DOLBY DIGITAL and
    // MSMUSIC in MULTI CH STEREO. The first line is the mode that was running before, so after
    // MSMOVIE the next change starts with DOLBY DIGITAL.
    QTest::newRow("MSMOVIE") << L{} << QByteArray("MSMOVIE")
                             << QByteArray("MSSTEREO\rMSDOLBY DIGITAL\r");
    QTest::newRow("MSMUSIC after MSMOVIE") << L{"MSMOVIE"} << QByteArray("MSMUSIC")
                                           << QByteArray("MSDOLBY DIGITAL\rMSMULTI CH STEREO\r");
    QTest::newRow("MSGAME") << L{} << QByteArray("MSGAME")
                            << QByteArray("MSSTEREO\rMSDTS SURROUND\r");
    QTest::newRow("MSAUTO") << L{} << QByteArray("MSAUTO")
                            << QByteArray("MSSTEREO\rMSDOLBY DIGITAL\r");
    QTest::newRow("MSPURE DIRECT")
        << L{} << QByteArray("MSPURE DIRECT") << QByteArray("MSSTEREO\rMSPURE DIRECT\r");
    QTest::newRow("MSDIRECT") << L{} << QByteArray("MSDIRECT")
                              << QByteArray("MSSTEREO\rMSDIRECT\r");
    // With nothing to change, the mode is reported once, not twice.
    QTest::newRow("MSSTEREO unchanged")
        << L{} << QByteArray("MSSTEREO") << QByteArray("MSSTEREO\r");
    // Left and right step through a ring of modes in which STEREO is followed by DIRECT and
    // preceded, across the wrap, by MULTI CH STEREO.
    QTest::newRow("MSRIGHT") << L{} << QByteArray("MSRIGHT") << QByteArray("MSSTEREO\rMSDIRECT\r");
    QTest::newRow("MSLEFT wraps") << L{} << QByteArray("MSLEFT")
                                  << QByteArray("MSSTEREO\rMSMULTI CH STEREO\r");
    QTest::newRow("MS? after MSMOVIE")
        << L{"MSMOVIE"} << QByteArray("MS?") << QByteArray("MSDOLBY DIGITAL\r");
    // Smart select shares the MS prefix with the sound modes, but its name must not end up as the
    // mode.
    QTest::newRow("MS? after smart select")
        << L{"MSSMART1"} << QByteArray("MS?") << QByteArray("MSSTEREO\r");
    QTest::newRow("MS unknown mode") << L{} << QByteArray("MSOPERA") << QByteArray();

    // Tone, dialogue level, dynamic EQ and volume, ECO, the setup menu.
    QTest::newRow("PSBAS ?") << L{} << QByteArray("PSBAS ?") << QByteArray("PSBAS 50\r");
    QTest::newRow("PSBAS UP") << L{} << QByteArray("PSBAS UP") << QByteArray("PSBAS 51\r");
    QTest::newRow("PSBAS DOWN") << L{} << QByteArray("PSBAS DOWN") << QByteArray("PSBAS 49\r");
    QTest::newRow("PSBAS DOWN at -6 dB")
        << L{"PSBAS 44"} << QByteArray("PSBAS DOWN") << QByteArray("PSBAS 44\r");
    QTest::newRow("PSBAS UP at +6 dB")
        << L{"PSBAS 56"} << QByteArray("PSBAS UP") << QByteArray("PSBAS 56\r");
    QTest::newRow("PSBAS out of range") << L{} << QByteArray("PSBAS 57") << QByteArray();
    QTest::newRow("PSTRE ? after UP")
        << L{"PSTRE UP"} << QByteArray("PSTRE ?") << QByteArray("PSTRE 51\r");
    QTest::newRow("PSTRE DOWN") << L{} << QByteArray("PSTRE DOWN") << QByteArray("PSTRE 49\r");
    QTest::newRow("PSTONE CTRL ?")
        << L{} << QByteArray("PSTONE CTRL ?") << QByteArray("PSTONE CTRL ON\r");
    QTest::newRow("PSTONE CTRL OFF")
        << L{} << QByteArray("PSTONE CTRL OFF") << QByteArray("PSTONE CTRL OFF\r");
    // The query returns the switch and the level as two lines, but a change brings only the one it
    // concerns. The level can be stepped while the switch is off.
    QTest::newRow("PSDIL ?") << L{} << QByteArray("PSDIL ?") << QByteArray("PSDIL OFF\rPSDIL 50\r");
    QTest::newRow("PSDIL ON") << L{} << QByteArray("PSDIL ON") << QByteArray("PSDIL ON\r");
    QTest::newRow("PSDIL UP") << L{} << QByteArray("PSDIL UP") << QByteArray("PSDIL 51\r");
    QTest::newRow("PSDIL DOWN") << L{} << QByteArray("PSDIL DOWN") << QByteArray("PSDIL 49\r");
    // A fresh receiver has a dialogue level and so no enhancer; dialogueEnhancer() tests the
    // opposite case.
    QTest::newRow("no dialogue enhancer") << L{} << QByteArray("PSDEH ?") << QByteArray();
    QTest::newRow("PSDYNEQ ?") << L{} << QByteArray("PSDYNEQ ?") << QByteArray("PSDYNEQ ON\r");
    QTest::newRow("PSDYNEQ OFF") << L{} << QByteArray("PSDYNEQ OFF") << QByteArray("PSDYNEQ OFF\r");
    QTest::newRow("PSDYNVOL ?") << L{} << QByteArray("PSDYNVOL ?") << QByteArray("PSDYNVOL OFF\r");
    QTest::newRow("PSDYNVOL HEV") << L{} << QByteArray("PSDYNVOL HEV")
                                  << QByteArray("PSDYNVOL HEV\r");
    QTest::newRow("PSDYNVOL other") << L{} << QByteArray("PSDYNVOL MAX") << QByteArray();
    QTest::newRow("ECO?") << L{} << QByteArray("ECO?") << QByteArray("ECOAUTO\r");
    QTest::newRow("ECOON") << L{} << QByteArray("ECOON") << QByteArray("ECOON\r");
    QTest::newRow("ECO? after ECOOFF")
        << L{"ECOOFF"} << QByteArray("ECO?") << QByteArray("ECOOFF\r");
    QTest::newRow("MNMEN?") << L{} << QByteArray("MNMEN?") << QByteArray("MNMEN OFF\r");
    QTest::newRow("MNMEN ON") << L{} << QByteArray("MNMEN ON") << QByteArray("MNMEN ON\r");
    QTest::newRow("MNMEN? after ON")
        << L{"MNMEN ON"} << QByteArray("MNMEN?") << QByteArray("MNMEN ON\r");
    // The menu is switched on first, so the silence is the receiver's way with menu keys and not
    // due to a closed menu.
    QTest::newRow("menu key unanswered") << L{"MNMEN ON"} << QByteArray("MNCDN") << QByteArray();

    QTest::newRow("SLP?") << L{} << QByteArray("SLP?") << QByteArray("SLPOFF\r");
    // The time is three digits from 001 to 120. Zero is not a way to switch the timer off, SLPOFF
    // is, and 30 without its leading zero is ignored.
    QTest::newRow("SLP030") << L{} << QByteArray("SLP030") << QByteArray("SLP030\r");
    QTest::newRow("SLP? running") << L{"SLP120"} << QByteArray("SLP?") << QByteArray("SLP120\r");
    QTest::newRow("SLPOFF") << L{"SLP060"} << QByteArray("SLPOFF") << QByteArray("SLPOFF\r");
    QTest::newRow("SLP000") << L{} << QByteArray("SLP000") << QByteArray();
    QTest::newRow("SLP121") << L{} << QByteArray("SLP121") << QByteArray();
    QTest::newRow("SLP two digits") << L{} << QByteArray("SLP30") << QByteArray();

    // The extra zones answer alike, each from its own state: zone 2 is off, follows the main
    // zone, at 40; zone 3 is off, plays the tuner, at 35. A new source is followed by the zone's
    // tone, channel level and high-pass lines.
    for (const QByteArray& zone : {QByteArray("Z2"), QByteArray("Z3")}) {
        const bool third = zone == "Z3";
        // Writes each line once for both zones by putting the zone's prefix where "Z@" stands:
        // "Z@PSBAS 50\rZ@CVFL 50\r" becomes "Z2PSBAS 50\rZ2CVFL 50\r" for zone 2.
        const auto z = [&](const char* text) { return QByteArray(text).replace("Z@", zone); };
        const auto zl = [&](std::initializer_list<const char*> texts) {
            L lines;
            for (const char* text : texts) {
                lines << z(text);
            }
            return lines;
        };
        // The row's name goes through z() as well, so both zones get rows of their own that can be
        // told apart and run singly.
        const auto row = [&](const char* name, const L& prelude, const char* command,
                             const QByteArray& expected) {
            QTest::addRow("%s", z(name).constData()) << prelude << z(command) << expected;
        };
        const QByteArray sideLines = z("Z@PSBAS 50\rZ@CVFL 50\rZ@HPFOFF\r");
        // The zone's state comes as three lines, power, source and volume. The volume has no word
        // of its own, only digits after the prefix: "Z335" is zone 3 at 35, and "Z3355" below is
        // 35.5.
        row("Z@?", {}, "Z@?", third ? "Z3OFF\rZ3TUNER\rZ335\r" : "Z2OFF\rZ2SOURCE\rZ240\r");
        // Shows all three parts changed at once: 40 and one step up give 405, that is 40.5.
        row("Z@? after changes", zl({"Z@ON", "Z@CD", "Z@40", "Z@UP"}), "Z@?",
            z("Z@ON\rZ@CD\rZ@405\r"));
        row("Z@MU?", {}, "Z@MU?", z("Z@MUOFF\r"));
        row("Z@MU? muted", zl({"Z@MUON"}), "Z@MU?", z("Z@MUON\r"));
        row("Z@ON", {}, "Z@ON", z("Z@ON\r"));
        row("Z@OFF", zl({"Z@ON"}), "Z@OFF", z("Z@OFF\r"));
        row("Z@MUON", {}, "Z@MUON", z("Z@MUON\r"));
        row("Z@MUOFF", zl({"Z@MUON"}), "Z@MUOFF", z("Z@MUOFF\r"));
        row("Z@UP", {}, "Z@UP", third ? "Z3355\r" : "Z2405\r");
        row("Z@DOWN", {}, "Z@DOWN", third ? "Z3345\r" : "Z2395\r");
        row("Z@55", {}, "Z@55", z("Z@55\r"));
        row("Z@555", {}, "Z@555", z("Z@555\r"));
        // The zones have the same upper limit of 98 as the main zone, but do not send a limit line
        // after the level.
        row("Z@UP at max", zl({"Z@98"}), "Z@UP", z("Z@98\r"));
        row("Z@ above max", {}, "Z@99", {});
        row("Z@CD", {}, "Z@CD", z("Z@CD\r") + sideLines);
        row("Z@IRADIO", {}, "Z@IRADIO", z("Z@IRADIO\r") + sideLines);
        row("Z@SOURCE", zl({"Z@CD"}), "Z@SOURCE", z("Z@SOURCE\r") + sideLines);
        row("Z@ unknown word", {}, "Z@BOGUS", {});
    }
    // Every property that the zone commands can set is changed in one zone, and the other must
    // still answer with its starting values.
    QTest::newRow("zone 3 keeps its own state")
        << L{"Z2ON", "Z2CD", "Z250", "Z2MUON"} << QByteArray("Z3?")
        << QByteArray("Z3OFF\rZ3TUNER\rZ335\r");
    QTest::newRow("zone 2 keeps its own state")
        << L{"Z3ON", "Z3CD", "Z350", "Z3MUON"} << QByteArray("Z2MU?") << QByteArray("Z2MUOFF\r");

    QTest::newRow("unknown query") << L{} << QByteArray("ZM?") << QByteArray();
    // Commands are matched to the letter. Neither case nor a trailing blank is forgiven, and an
    // empty line counts as a command that is not known.
    QTest::newRow("lower case") << L{} << QByteArray("pwon") << QByteArray();
    QTest::newRow("trailing blank") << L{} << QByteArray("PWON ") << QByteArray();
    QTest::newRow("empty line") << L{} << QByteArray() << QByteArray();
}

// Runs one row of replies_data(): settle the prelude, send the command, compare the bytes.
void ReceiverSimulatorTest::replies() {
    QFETCH(QList<QByteArray>, prelude);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);

    LineClient client;
    connectClient(client);
    sendAndSettle(client, prelude);

    QVERIFY(client.send(command));
    QCOMPARE(client.readReply(expected.size()), expected);
    // A command that is ignored must not cost the client its connection either.
    QVERIFY(!client.peerClosed());
}

// Each row sends its keys and then looks at the page once. The expected texts are eight entries,
// empty ones included, because the receiver sends all rows. A list longer than eight entries is
// shown in pages, and the cursor row is counted within the page.
void ReceiverSimulatorTest::navigation_data() {
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QList<QByteArray>>("texts");  // rows 1 to 8 without their attribute byte
    QTest::addColumn<int>("cursorRow");            // 0: no row carries the cursor

    using L = QList<QByteArray>;
    const L top{"Internet Radio", "Media Server", "USB", "Favorites", "", "", "", ""};
    // The USB list has 13 entries, so the second page is only partly filled. The rows about paging
    // and the end of the list depend on this.
    const L usbPage1{"USB Track 01", "USB Track 02", "USB Track 03", "USB Track 04",
                     "USB Track 05", "USB Track 06", "USB Track 07", "USB Track 08"};
    const L usbPage2{
        "USB Track 09", "USB Track 10", "USB Track 11", "USB Track 12", "USB Track 13", "", "", ""};
    // USB is the third entry of the top menu: two steps down from row 1, then enter.
    const L openUsb{"NS91", "NS91", "NS94"};
    // Rows 2 to 5 of the playing page for a stopped entry. A track name before it and three more
    // rows after it, the first of them for random and repeat, make up the eight.
    const L stopped{"Various Artists", "USB", "Stopped", " 0:00   0%"};

    QTest::newRow("top menu") << L{} << QByteArray("Marantz SR6015") << top << 1;
    QTest::newRow("cursor down") << L{"NS91", "NS91"} << QByteArray("Marantz SR6015") << top << 3;
    QTest::newRow("cursor down and up")
        << L{"NS91", "NS91", "NS90"} << QByteArray("Marantz SR6015") << top << 2;
    QTest::newRow("cursor up stops at first row")
        << L{"NS90"} << QByteArray("Marantz SR6015") << top << 1;
    // Five steps down from row 1 would reach row 6, but the menu has four entries, so the cursor
    // stays on the fourth.
    QTest::newRow("cursor down stops at last entry")
        << L{"NS91", "NS91", "NS91", "NS91", "NS91"} << QByteArray("Marantz SR6015") << top << 4;
    QTest::newRow("enter opens list") << openUsb << QByteArray("USB") << usbPage1 << 1;
    QTest::newRow("page down") << openUsb + L{"NS9Y"} << QByteArray("USB") << usbPage2 << 1;
    QTest::newRow("page down keeps cursor row")
        << openUsb + L{"NS91", "NS91", "NS9Y"} << QByteArray("USB") << usbPage2 << 3;
    // Seven steps put the cursor on row 8. The second page holds only five entries, so it moves up
    // to row 5 instead of resting on an empty row.
    QTest::newRow("page down stops at last entry")
        << openUsb + L{"NS91", "NS91", "NS91", "NS91", "NS91", "NS91", "NS91", "NS9Y"}
        << QByteArray("USB") << usbPage2 << 5;
    QTest::newRow("page down on last page")
        << openUsb + L{"NS9Y", "NS9Y"} << QByteArray("USB") << usbPage2 << 1;
    QTest::newRow("page up") << openUsb + L{"NS9Y", "NS91", "NS9X"} << QByteArray("USB") << usbPage1
                             << 2;
    QTest::newRow("page up on first page")
        << openUsb + L{"NS91", "NS9X"} << QByteArray("USB") << usbPage1 << 2;
    // Eight steps from entry 1 lead to entry 9, the first row of the second page: the cursor turns
    // the page by itself.
    QTest::newRow("cursor moves onto next page")
        << openUsb + L{"NS91", "NS91", "NS91", "NS91", "NS91", "NS91", "NS91", "NS91"}
        << QByteArray("USB") << usbPage2 << 1;
    QTest::newRow("cursor moves back onto previous page")
        << openUsb + L{"NS9Y", "NS90"} << QByteArray("USB") << usbPage1 << 8;
    // The menu remembers the row from which the list was opened, so the cursor is back on row 3,
    // not on row 1.
    QTest::newRow("back to top menu")
        << openUsb + L{"NS9M"} << QByteArray("Marantz SR6015") << top << 3;
    QTest::newRow("back on top menu") << L{"NS9M"} << QByteArray("Marantz SR6015") << top << 1;
    // Choosing a source that has a list opens it directly, with no way through the top menu. The
    // tuner row further down shows a source without one, which leaves the display as it was.
    QTest::newRow("network source opens its list")
        << L{"SISERVER"} << QByteArray("Media Server")
        << L{"Server Track 01", "Server Track 02", "Server Track 03", "Server Track 04",
             "Server Track 05", "Server Track 06", "Server Track 07", "Server Track 08"}
        << 1;
    QTest::newRow("internet radio list")
        << L{"SIIRADIO", "NS9Y"} << QByteArray("Internet Radio")
        << L{"World Beats", "Blues Night", "Dance Floor", "", "", "", "", ""} << 1;
    QTest::newRow("other source leaves display")
        << L{"SITUNER"} << QByteArray("Marantz SR6015") << top << 1;

    // A playing entry has no cursor, so every row carries the plain attribute. Its time is running
    // and can only be matched by its shape.
    QTest::newRow("enter plays entry")
        << openUsb + L{"NS91", "NS94"} << QByteArray("Now Playing")
        << L{"USB Track 02", "Various Artists", "USB", "Playing", "<time>", "", "", ""} << 0;
    QTest::newRow("play on list plays cursor entry")
        << L{"SIUSB", "NS91", "NS91", "NS9A"} << QByteArray("Now Playing")
        << L{"USB Track 03", "Various Artists", "USB", "Playing", "<time>", "", "", ""} << 0;
    // Stopping sets the time back to 0:00, so rows that stop first can compare the whole page
    // exactly. That is why the rows below on next, previous, random and repeat are run on a
    // stopped entry.
    QTest::newRow("stop") << openUsb + L{"NS94", "NS9C"} << QByteArray("Now Playing")
                          << L{"USB Track 01"} + stopped + L{"", "", ""} << 0;
    QTest::newRow("play resumes")
        << openUsb + L{"NS94", "NS9C", "NS9M", "NS9A"} << QByteArray("Now Playing")
        << L{"USB Track 01", "Various Artists", "USB", "Playing", "<time>", "", "", ""} << 0;
    // Next changes the entry but does not start it: the page shows track 02 and still "Stopped".
    QTest::newRow("next") << openUsb + L{"NS94", "NS9C", "NS9D"} << QByteArray("Now Playing")
                          << L{"USB Track 02"} + stopped + L{"", "", ""} << 0;
    // Playing starts at track 01, two steps forward lead to 03, and one back after the stop to 02.
    QTest::newRow("previous") << openUsb + L{"NS94", "NS9D", "NS9D", "NS9C", "NS9E"}
                              << QByteArray("Now Playing")
                              << L{"USB Track 02"} + stopped + L{"", "", ""} << 0;
    QTest::newRow("previous at first entry")
        << openUsb + L{"NS94", "NS9C", "NS9E"} << QByteArray("Now Playing")
        << L{"USB Track 01"} + stopped + L{"", "", ""} << 0;
    QTest::newRow("random") << openUsb + L{"NS94", "NS9C", "NS9K"} << QByteArray("Now Playing")
                            << L{"USB Track 01"} + stopped + L{"Random", "", ""} << 0;
    QTest::newRow("random twice") << openUsb + L{"NS94", "NS9C", "NS9K", "NS9K"}
                                  << QByteArray("Now Playing")
                                  << L{"USB Track 01"} + stopped + L{"", "", ""} << 0;
    // The mode key goes round from off to repeat one, to repeat all and back to off, so one, two
    // and three presses are tested. Random is a switch of its own and shares the row with it.
    QTest::newRow("mode repeat one")
        << openUsb + L{"NS94", "NS9C", "NS97"} << QByteArray("Now Playing")
        << L{"USB Track 01"} + stopped + L{"Repeat One", "", ""} << 0;
    QTest::newRow("mode repeat all and random")
        << openUsb + L{"NS94", "NS9C", "NS97", "NS97", "NS9K"} << QByteArray("Now Playing")
        << L{"USB Track 01"} + stopped + L{"Random  Repeat All", "", ""} << 0;
    QTest::newRow("mode back to off")
        << openUsb + L{"NS94", "NS9C", "NS97", "NS97", "NS97"} << QByteArray("Now Playing")
        << L{"USB Track 01"} + stopped + L{"", "", ""} << 0;
    // Going back from the playing page leads to the list it was started from, with the cursor on
    // the entry that was played.
    QTest::newRow("stop then back shows list at entry")
        << openUsb + L{"NS91", "NS94", "NS9C", "NS9M"} << QByteArray("USB") << usbPage1 << 2;
    // The source is changed during playback. Play then starts the first entry of the new list; if
    // the old playback had survived, the USB track would show instead.
    QTest::newRow("source change ends playback")
        << openUsb + L{"NS94", "SISERVER", "NS9A"} << QByteArray("Now Playing")
        << L{"Server Track 01", "Various Artists", "Media Server", "Playing", "<time>", "", "", ""}
        << 0;
    QTest::newRow("play without entry on top menu")
        << L{"NS9A"} << QByteArray("Marantz SR6015") << top << 1;
}

// Reads the page over the socket, checks every row's number, attribute and text, and then compares
// it with what the simulator says of its own display.
void ReceiverSimulatorTest::navigation() {
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QByteArray, title);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(int, cursorRow);

    LineClient client;
    connectClient(client);
    sendAndSettle(client, commands);
    const QList<QByteArray> rows = displayPage(client);
    // The checks below index the list up to 8, so it must be complete before they run.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows[0], "NSE0" + title);
    for (int row = 1; row <= 8; ++row) {
        const QByteArray& line = rows[row];
        // A row has at least five bytes, "NSE", its number and the attribute. Checking the length
        // here makes reading line[4] valid also for a row without text.
        QVERIFY2(line.startsWith("NSE" + QByteArray::number(row)) && line.size() >= 5,
                 line.constData());
        const char attribute = line[4];
        QCOMPARE(attribute, row == cursorRow ? '\x09' : '\x01');
        QVERIFY2(rowTextMatches(line.mid(5), texts[row - 1]),
                 qPrintable(QStringLiteral("row %1: %2").arg(row).arg(line.mid(5))));
    }
    // For a playing entry the time may go on between the two readings, so the page from the socket
    // and the one taken from the simulator need not be equal.
    if (!texts.contains("<time>")) {
        QCOMPARE(sim_->displayRows(), rows);
    }
}

// The elapsed time of a playing entry runs with the clock.
void ReceiverSimulatorTest::nowPlayingWhilePlaying() {
    LineClient client;
    connectClient(client);
    sendAndSettle(client, {"SIUSB", "NS94"});
    QCOMPARE(displayPage(client).value(5), QByteArray("NSE5\x01 0:00   0%"));
    QTest::qWait(2100);
    const QByteArray later = displayPage(client).value(5);
    // The wait lasts at least 2.1 seconds and a busy machine may stretch it, so the third second
    // is accepted as well. The percentage follows from the time: 0 at two seconds, 1 at three.
    QVERIFY2(later == "NSE5\x01 0:02   0%" || later == "NSE5\x01 0:03   1%", later.constData());
}

// A Denon calls its presets quick select, a Marantz smart select; neither knows the other's
// word. A preset recalls the source, volume and sound mode stored in it.
void ReceiverSimulatorTest::quickAndSmartSelect_data() {
    QTest::addColumn<ReceiverMake>("make");
    QTest::addColumn<QList<QByteArray>>("prelude");  // sent first, answers discarded
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    using L = QList<QByteArray>;
    const auto denon = ReceiverMake::Denon;
    const auto marantz = ReceiverMake::Marantz;
    QTest::newRow("MSQUICK1") << denon << L{} << QByteArray("MSQUICK1") << QByteArray("MSQUICK1\r");
    QTest::newRow("MSQUICK1 MEMORY")
        << denon << L{} << QByteArray("MSQUICK1 MEMORY") << QByteArray("MSQUICK1 MEMORY\r");
    QTest::newRow("MS? after quick select")
        << denon << L{"MSQUICK2"} << QByteArray("MS?") << QByteArray("MSSTEREO\r");
    // 0 means that no preset has been called up yet.
    QTest::newRow("MSQUICK ? none")
        << denon << L{} << QByteArray("MSQUICK ?") << QByteArray("MSQUICK0\r");
    QTest::newRow("MSQUICK ? after MSQUICK4")
        << denon << L{"MSQUICK4"} << QByteArray("MSQUICK ?") << QByteArray("MSQUICK4\r");
    QTest::newRow("recall") << denon << L{} << QByteArray("MSQUICK3")
                            << QByteArray(
                                   "SIIRADIO\rMV55\rMVMAX 98\rMSMULTI CH STEREO\r"
                                   "MSQUICK3\r");
    // MSMOVIE and MVUP give DOLBY DIGITAL at 50.5, which is stored in preset 2. Preset 1 then goes
    // back to STEREO at 50. Recalling preset 2 brings the stored volume and mode; the source is CD
    // in both, so it has no line.
    QTest::newRow("memory, then recall")
        << denon << L{"MSMOVIE", "MVUP", "MSQUICK2 MEMORY", "MSQUICK1"} << QByteArray("MSQUICK2")
        << QByteArray("MV505\rMVMAX 98\rMSDOLBY DIGITAL\rMSQUICK2\r");
    QTest::newRow("MSQUICK6") << denon << L{} << QByteArray("MSQUICK6") << QByteArray();
    QTest::newRow("no smart select on a Denon")
        << denon << L{} << QByteArray("MSSMART ?") << QByteArray();
    QTest::newRow("MSSMART1") << marantz << L{} << QByteArray("MSSMART1")
                              << QByteArray("MSSMART1\r");
    QTest::newRow("MSSMART ?") << marantz << L{"MSSMART5"} << QByteArray("MSSMART ?")
                               << QByteArray("MSSMART5\r");
    QTest::newRow("MSSMART2 MEMORY")
        << marantz << L{} << QByteArray("MSSMART2 MEMORY") << QByteArray("MSSMART2 MEMORY\r");
    QTest::newRow("no quick select on a Marantz")
        << marantz << L{} << QByteArray("MSQUICK ?") << QByteArray();
    QTest::newRow("MSQUICK1 on a Marantz")
        << marantz << L{} << QByteArray("MSQUICK1") << QByteArray();
}

void ReceiverSimulatorTest::quickAndSmartSelect() {
    QFETCH(ReceiverMake, make);
    QFETCH(QList<QByteArray>, prelude);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    // The make decides which of the two words is known, so it is set before the first command.
    sim_->setMake(make);
    LineClient client;
    connectClient(client);
    sendAndSettle(client, prelude);
    QVERIFY(client.send(command));
    QCOMPARE(client.readReply(expected.size()), expected);
    // Silence alone would also fit a command that was known but not answered. The record must list
    // it as unknown, and it is polled because the receiver fills it in another thread.
    if (expected.isEmpty()) {
        QTRY_VERIFY(sim_->unknownCommands().contains(command));
    }
}

// Some receivers have a dialogue enhancer instead of a dialogue level.
void ReceiverSimulatorTest::dialogueEnhancer() {
    // Starts from the state in use and changes one field, so the rest keeps its starting values.
    SimulatedState state = sim_->state();
    state.dialogueEnhancer = true;
    sim_->setState(state);
    LineClient client;
    connectClient(client);
    // Run in this order on one connection: the second query must return the HIGH set just before
    // it. With the enhancer present the PSDIL commands are not known, and a word such as MAX is
    // refused without changing anything.
    const QList<std::pair<QByteArray, QByteArray>> exchanges{
        {"PSDEH ?", "PSDEH OFF\r"},  {"PSDEH HIGH", "PSDEH HIGH\r"},
        {"PSDEH ?", "PSDEH HIGH\r"}, {"PSDIL ?", ""},
        {"PSDEH MAX", ""},           {"PSDIL ON", ""}};
    for (const auto& [command, reply] : exchanges) {
        QVERIFY(client.send(command));
        QCOMPARE(client.readReply(reply.size()), reply);
    }
    // The three commands without an answer, in the order they were sent. A command answered above
    // must not be among them.
    QTRY_COMPARE(sim_->unknownCommands(), (QList<QByteArray>{"PSDIL ?", "PSDEH MAX", "PSDIL ON"}));
}

void ReceiverSimulatorTest::makeSwitch_data() {
    QTest::addColumn<ReceiverMake>("make");
    QTest::addColumn<QByteArray>("title");
    QTest::newRow("marantz") << ReceiverMake::Marantz << QByteArray("NSE0Marantz SR6015");
    QTest::newRow("denon") << ReceiverMake::Denon << QByteArray("NSE0Denon AVR-X2700H");
}

void ReceiverSimulatorTest::makeSwitch() {
    QFETCH(ReceiverMake, make);
    QFETCH(QByteArray, title);
    sim_->setMake(ReceiverMake::Denon);  // from the other make and back, where it applies
    sim_->setMake(make);

    LineClient client;
    connectClient(client);
    QCOMPARE(displayPage(client).value(0), title);
    QCOMPARE(sim_->state().make, make);
    // The make shows on the top menu only; a list has its own title.
    sendAndSettle(client, {"SIUSB"});
    QCOMPARE(displayPage(client).value(0), QByteArray("NSE0USB"));
    sendAndSettle(client, {"NS9M"});
    QCOMPARE(displayPage(client).value(0), title);
}

void ReceiverSimulatorTest::secondConnectionIsClosedWhileFirstIsActive() {
    LineClient first;
    connectClient(first);

    LineClient second;
    QVERIFY(second.connectTo(port_));  // the system completes it before the receiver sees it
    second.send("PW?");
    QVERIFY(second.waitForClose());
    // The one "PW?" in the record is the question connectClient() asked for the first client.
    QCOMPARE(sim_->receivedCommands().count("PW?"), 1);  // the turned-away client is not heard

    // Turning the second client away must not disturb the first, which is still answered.
    QCOMPARE(first.query("MU?", 1), QList<QByteArray>{"MUOFF"});
    QVERIFY(sim_->hasClient());
}

// A client that closes and connects again at once must be served: its earlier connection is
// gone even when the receiver has not yet noticed the close.
void ReceiverSimulatorTest::reconnectAfterCloseIsAccepted() {
    // Whether the receiver sees the old connection's end or the new connection first is a matter
    // of timing, so the sequence is repeated to meet both orders.
    for (int round = 0; round < 25; ++round) {
        LineClient first;
        connectClient(first);
        QCOMPARE(first.query("MUON", 1), QList<QByteArray>{"MUON"});
        first.close();
        LineClient second;
        QVERIFY(second.connectTo(port_));
        const QList<QByteArray> answer = second.query("MU?", 1);
        QVERIFY2(!second.peerClosed(), qPrintable(QStringLiteral("round %1").arg(round)));
        // The mute set through the first connection must still be there: the state belongs to the
        // receiver, not to a connection.
        QCOMPARE(answer, QList<QByteArray>{"MUON"});
        second.send("MUOFF");
        // The record is not cleared between rounds, so round 0 waits for the first MUOFF and round
        // 24 for the 25th. Waiting keeps the second client open until its command has been taken
        // in, and leaves the next round a receiver that is not muted.
        QVERIFY(sim_->waitForCommand("MUOFF", 3000, round + 1));
    }
}

// The receiver runs in this thread here, so nothing is processed between the first client's
// last command and close and the second client's connect: when the receiver wakes up, the
// new connection and the old one's end are waiting together.
void ReceiverSimulatorTest::closeNotYetNoticedIsFoundBeforeRefusing() {
    ReceiverSimulator receiver;
    QVERIFY(receiver.listen(QHostAddress(QHostAddress::LocalHost), 0));
    LineClient first;
    QVERIFY(first.connectTo(receiver.port()));
    // Polling runs this thread's event loop, without which the receiver could not take the
    // connection.
    QTRY_VERIFY(receiver.hasClient());

    first.send("MUON");
    first.close();
    LineClient second;
    QVERIFY(second.connectTo(receiver.port()));
    second.send("MU?");

    QTRY_VERIFY(receiver.record().commands().contains("MU?"));
    // The order matters: what the first client sent before it closed is taken in before the second
    // client is served, so no command is lost in the change.
    QCOMPARE(receiver.record().commands(), (QList<QByteArray>{"MUON", "MU?"}));
    QVERIFY(receiver.state().muted);
    QVERIFY(receiver.hasClient());
    QTest::qWait(50);  // the reply leaves with the next pass of this thread's event loop
    QCOMPARE(second.readReply(6, 50, 500), QByteArray("MUON\r"));
}

void ReceiverSimulatorTest::refuseConnections() {
    SimulatorFaults faults;
    faults.refuseConnections = true;
    sim_->setFaults(faults);
    LineClient client;
    QVERIFY(!client.connectTo(port_));
    // The system itself must refuse, as for a port on which nothing listens, instead of accepting
    // and closing.
    QCOMPARE(client.error(), ECONNREFUSED);

    sim_->setFaults(SimulatorFaults{});
    // Listening again must use the same port, since a client that keeps trying knows only that
    // one.
    QCOMPARE(sim_->port(), port_);
    connectClient(client);
}

// Each connection is closed its time after it was taken, the next one as the first; commands
// in between are answered as ever.
void ReceiverSimulatorTest::dropAfterClosesEachConnection() {
    SimulatorFaults faults;
    faults.dropAfterMs = 400;
    sim_->setFaults(faults);
    for (int round = 0; round < 2; ++round) {
        LineClient client;
        QElapsedTimer clock;
        // Started before the connect, so the measured time includes all of the receiver's 400 ms.
        // The lower bound of 380 leaves room for a timer that fires slightly early, the upper one
        // for a slow machine.
        clock.start();
        connectClient(client);
        QCOMPARE(client.query("MU?", 1), QList<QByteArray>{"MUOFF"});
        QVERIFY(client.waitForClose(2000));
        QVERIFY2(clock.elapsed() >= 380 && clock.elapsed() < 1200,
                 qPrintable(QString::number(clock.elapsed())));
        // The next round must not meet a receiver that still holds this connection.
        QTRY_VERIFY(!sim_->hasClient());
    }
    // Switched off, a connection stays.
    sim_->setFaults({});
    LineClient kept;
    connectClient(kept);
    // Longer than the 400 ms used before, so a timer left running would have closed the connection
    // by now.
    QTest::qWait(600);
    QCOMPARE(kept.query("MU?", 1), QList<QByteArray>{"MUOFF"});
}

// The second client gets the link and is answered; the first is closed.
void ReceiverSimulatorTest::newestWinsTakesTheLink() {
    SimulatorFaults faults;
    faults.newestWins = true;
    sim_->setFaults(faults);
    LineClient first;
    connectClient(first);
    LineClient second;
    QVERIFY(second.connectTo(port_));
    // The answer comes first and the close of the old connection is checked after it, since the
    // second client must be served at once and not turned away.
    QCOMPARE(second.query("PW?", 1), QList<QByteArray>{"PWSTANDBY"});
    QVERIFY(first.waitForClose());
    QCOMPARE(second.query("MU?", 1), QList<QByteArray>{"MUOFF"});
    QVERIFY(sim_->hasClient());
}

// Before it closes a connection, however it comes to close it, the receiver sends half a line.
void ReceiverSimulatorTest::partialCloseLeavesAHalfLine_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped") << "drop";
    QTest::newRow("after a time") << "drop-after";
    QTest::newRow("taken by a newer client") << "newest-wins";
}

void ReceiverSimulatorTest::partialCloseLeavesAHalfLine() {
    QFETCH(QString, how);
    SimulatorFaults faults;
    faults.partialClose = true;
    // The fault is set before the connection is made, because its time counts from there. The 300
    // ms must be enough for connectClient() to get its answer.
    faults.dropAfterMs = how == "drop-after" ? 300 : 0;
    faults.newestWins = how == "newest-wins";
    sim_->setFaults(faults);
    LineClient client;
    connectClient(client);
    // Declared outside the branch so that the newer connection stays open while the older one is
    // read to its end.
    LineClient newer;
    if (how == "drop") {
        sim_->dropConnection();
    } else if (how == "newest-wins") {
        QVERIFY(newer.connectTo(port_));
    }
    // Two letters and no carriage return: the client is left with a line it can never complete.
    QCOMPARE(client.readReply(2, 100, 3000), QByteArray("MS"));
    QVERIFY(client.peerClosed());
}

void ReceiverSimulatorTest::dropConnectionNow() {
    LineClient client;
    connectClient(client);
    sim_->dropConnection();
    QVERIFY(client.waitForClose());
    QVERIFY(!sim_->hasClient());

    LineClient next;
    connectClient(next);
}

void ReceiverSimulatorTest::dropAfterNextCommand() {
    LineClient client;
    connectClient(client);
    // Set only after connectClient(), whose own "PW?" would otherwise be the command that triggers
    // the drop.
    SimulatorFaults faults;
    faults.dropAfterNextCommand = true;
    sim_->setFaults(faults);

    client.send("MUON");
    QCOMPARE(client.readUntilQuiet(300), QByteArray());
    QVERIFY(client.peerClosed());
    QVERIFY(sim_->state().muted);  // applied, only not answered

    // It fires once: the next connection keeps going after its commands.
    LineClient next;
    connectClient(next);
    QCOMPARE(next.query("MUOFF", 1), QList<QByteArray>{"MUOFF"});
    QCOMPARE(next.query("MU?", 1), QList<QByteArray>{"MUOFF"});
}

void ReceiverSimulatorTest::silentAppliesButAnswersNothing() {
    LineClient client;
    connectClient(client);
    SimulatorFaults faults;
    // Set after the connection stands, since connectClient() needs an answer.
    faults.silent = true;
    sim_->setFaults(faults);

    for (const char* command : {"MUON", "MV42", "SIUSB", "PW?", "NSE"}) {
        client.send(command);
    }
    QCOMPARE(client.readUntilQuiet(300), QByteArray());
    // "NSE" was sent last, so once it is in the record the commands before it have been taken in
    // and the state can be read.
    QVERIFY(sim_->waitForCommand("NSE"));
    const SimulatedState state = sim_->state();
    QVERIFY(state.muted);
    // The volume is kept in half steps: 42 is 84 of them.
    QCOMPARE(state.volumeHalfSteps, 84);
    QCOMPARE(state.source, QByteArray("USB"));

    sim_->setFaults(SimulatorFaults{});
    // The first line to arrive must answer this question. Answers held back during the silence
    // must not be sent later.
    QCOMPARE(client.query("MU?", 1), QList<QByteArray>{"MUON"});
}

void ReceiverSimulatorTest::garbageIsMixedBetweenLines() {
    LineClient client;
    connectClient(client);
    SimulatorFaults faults;
    faults.garbage = true;
    sim_->setFaults(faults);

    client.send("MV?");
    client.send("NSE");
    const QByteArray stream = client.readUntilQuiet(300);
    QVERIFY(stream.endsWith('\r'));
    // The last carriage return is cut off first, as splitting would otherwise add an empty line at
    // the end and count it as noise.
    QList<QByteArray> lines = stream.chopped(1).split('\r');
    QList<QByteArray> protocolLines;
    int noise = 0;
    for (const QByteArray& line : lines) {
        // Lines of the protocol begin with a capital letter. Noise must begin with no letter at
        // all, neither capital nor small, and must not be empty, so that the two can be told apart
        // by the first byte.
        const bool beginsWithCapital = !line.isEmpty() && line[0] >= 'A' && line[0] <= 'Z';
        if (beginsWithCapital) {
            protocolLines.append(line);
            continue;
        }
        ++noise;
        const bool beginsWithLetter = !line.isEmpty() && ((line[0] >= 'a' && line[0] <= 'z'));
        QVERIFY2(!line.isEmpty() && !beginsWithLetter, line.toHex().constData());
    }
    QCOMPARE(asLines(protocolLines), "MV50\rMVMAX 98\r" + TopMenuPage);
    QCOMPARE(noise, protocolLines.size());  // one before every line
}

void ReceiverSimulatorTest::nulInLines() {
    LineClient client;
    connectClient(client);
    SimulatorFaults faults;
    faults.nulInLines = true;
    sim_->setFaults(faults);

    client.send("MV?");
    // The length is given because the text contains NUL bytes, at which a plain literal would end:
    // 10 bytes for the first line and 14 for the second.
    const QByteArray expected("MV50\0junk\rMVMAX 98\0junk\r", 24);
    QCOMPARE(client.readReply(expected.size()), expected);
}

void ReceiverSimulatorTest::splitLinesArriveInPieces() {
    LineClient client;
    connectClient(client);
    SimulatorFaults faults;
    faults.splitLines = true;
    // The answer has 14 bytes, so pieces of 4 cut through its lines. The pause keeps them apart on
    // the way; sent at once, they could reach the client joined.
    faults.splitPieceBytes = 4;
    faults.splitPauseMs = 80;
    sim_->setFaults(faults);

    client.send("MV?");
    const QByteArray expected = "MV50\rMVMAX 98\r";
    const QList<QByteArray> pieces = client.readPieces(expected.size());
    QCOMPARE(pieces.join(), expected);
    QVERIFY(pieces.size() > 1);
    for (const QByteArray& piece : pieces) {
        QVERIFY2(piece.size() <= 4, piece.constData());
    }
}

void ReceiverSimulatorTest::recordsBytesAndCommands() {
    LineClient client;
    connectClient(client);
    sim_->clearRecord();
    QVERIFY(sim_->receivedBytes().isEmpty());

    // The pieces are cut without regard to lines: a command in two parts, two line ends in a row
    // and a start without an end. The bytes are recorded as they came, the commands only once
    // their carriage return has arrived.
    client.sendRaw("MU");
    client.sendRaw("?\rZZ\r");
    client.sendRaw("\rNS9");
    QVERIFY(sim_->waitForCommand("ZZ"));
    // Polled, because the last piece may still be on its way when "ZZ" has been seen.
    QTRY_COMPARE(sim_->receivedBytes(), QByteArray("MU?\rZZ\r\rNS9"));
    // The lone carriage return gives an empty command. "NS9" is missing here, as its line is not
    // finished.
    QCOMPARE(sim_->receivedCommands(), (QList<QByteArray>{"MU?", "ZZ", ""}));
    QCOMPARE(sim_->unknownCommands(), (QList<QByteArray>{"ZZ", ""}));

    // Completes the "NS9" sent earlier, so the receiver must have kept the unfinished line.
    client.sendRaw("1\r");
    QVERIFY(sim_->waitForCommand("NS91"));
    QCOMPARE(sim_->receivedCommands().last(), QByteArray("NS91"));

    sim_->clearRecord();
    QVERIFY(sim_->receivedBytes().isEmpty());
    QVERIFY(sim_->receivedCommands().isEmpty());
    QVERIFY(sim_->unknownCommands().isEmpty());
}

void ReceiverSimulatorTest::waitForCommandHonoursCountAndDeadline() {
    LineClient client;
    connectClient(client);
    client.send("NSE");
    client.send("NSE");
    QVERIFY(sim_->waitForCommand("NSE", 3000, 2));

    QElapsedTimer waited;
    waited.start();
    // A third "NSE" never comes, so the call has to use up its whole time before it gives up, and
    // not return early because two are there.
    QVERIFY(!sim_->waitForCommand("NSE", 300, 3));
    QVERIFY(waited.elapsed() >= 300);
    QVERIFY(!sim_->waitForCommand("SICD", 100));
}

// A client living in the waiting thread goes on working while the test waits.
void ReceiverSimulatorTest::waitForCommandServesCallerEvents() {
    LineClient client;
    connectClient(client);
    // The timer belongs to the waiting thread. It can fire only if waitForCommand() runs that
    // thread's events; if it merely blocked, the command would never be sent and the wait would
    // run out.
    QTimer::singleShot(50, this, [&client] { client.send("SIUSB"); });
    QVERIFY(sim_->waitForCommand("SIUSB", 3000));
}

void ReceiverSimulatorTest::pushedLinesAndBytesGoOutAsGiven() {
    LineClient client;
    connectClient(client);
    SimulatorFaults faults;
    faults.garbage = true;
    faults.nulInLines = true;
    sim_->setFaults(faults);  // content faults leave pushed text alone

    sim_->pushLine("SIDVD");
    // The 12 bytes take in the literal's closing NUL, so a zero byte goes out too. pushRaw() adds
    // no line end, whereas pushLine() completed its line, which makes 6 + 12 = 18 bytes in all.
    sim_->pushRaw(QByteArray("NSE1\x09X\rpart", 12));
    const QByteArray expected("SIDVD\rNSE1\x09X\rpart", 18);
    QCOMPARE(client.readReply(expected.size()), expected);
}

void ReceiverSimulatorTest::stateSetFromTestIsReported() {
    SimulatedState state;
    state.powerOn = true;
    // 61 half steps are 30.5, reported as "MV305".
    state.volumeHalfSteps = 61;
    state.muted = true;
    state.source = "SPOTIFY";
    state.band = TunerBand::AM;
    // Has five digits and must be filled up to six in the answer: "TFAN052200".
    state.amFrequency = 52200;
    state.dabStation = "Test DAB";
    state.discRecord = "ABCDEFGHIJK0012XYZ0345";
    sim_->setState(state);

    LineClient client;
    // connectClient() cannot be used, as it expects standby and this state is switched on.
    QVERIFY(client.connectTo(port_));
    QCOMPARE(client.query("PW?", 1), QList<QByteArray>{"PWON"});
    QCOMPARE(client.query("MV?", 2), (QList<QByteArray>{"MV305", "MVMAX 98"}));
    QCOMPARE(client.query("MU?", 1), QList<QByteArray>{"MUON"});
    QCOMPARE(client.query("SI?", 1), QList<QByteArray>{"SISPOTIFY"});
    QCOMPARE(client.query("TM?", 1), QList<QByteArray>{"TMANAM"});
    QCOMPARE(client.query("TFAN?", 1), QList<QByteArray>{"TFAN052200"});
    QCOMPARE(client.query("TFDA?", 1), QList<QByteArray>{"TFDATest DAB"});
    QCOMPARE(client.query("BDSTATUS?", 1), QList<QByteArray>{"BDSTATUS ABCDEFGHIJK0012XYZ0345"});
}

// The receiver tells its client of its own accord as the sleep timer counts down, and goes to
// standby when it runs out. The clock is the test's; any line lets the simulator notice it.
void ReceiverSimulatorTest::sleepTimerReportsEachMinute() {
    // The simulator reads the clock in its own thread while the test moves it on, hence the
    // atomic. It is declared before the runner so that it is destroyed after it.
    std::atomic<qint64> nowMs{1'000};
    SimulatorRunner sim([&nowMs] { return nowMs.load(); });
    const quint16 port = sim.start();
    QVERIFY(port != 0);
    LineClient client;
    QVERIFY(client.connectTo(port));
    // The receiver is switched on so that standby at the end is a real change.
    QCOMPARE(client.query("PWON", 1), QList<QByteArray>{"PWON"});
    QCOMPARE(client.query("SLP002", 1), QList<QByteArray>{"SLP002"});
    QCOMPARE(client.readUntilQuiet(200), QByteArray());  // nothing before the minute is up

    nowMs += 60'000;
    // The answer to the question comes first, then what the receiver has noticed on its own. Two
    // minutes were set and one has passed, so one is left.
    QCOMPARE(client.query("MU?", 2), (QList<QByteArray>{"MUOFF", "SLP001"}));
    // One second short of the second minute: nothing may be reported yet. The next step of one
    // second completes it.
    nowMs += 59'000;
    QCOMPARE(client.query("MU?", 1), QList<QByteArray>{"MUOFF"});
    QCOMPARE(client.readUntilQuiet(200), QByteArray());
    nowMs += 1'000;
    // At the end of the time the timer reports itself off and the receiver goes to standby, in
    // this order.
    QCOMPARE(client.query("MU?", 3), (QList<QByteArray>{"MUOFF", "SLPOFF", "PWSTANDBY"}));
    QCOMPARE(client.query("PW?", 1), QList<QByteArray>{"PWSTANDBY"});
    QCOMPARE(client.readUntilQuiet(200), QByteArray());
}

void ReceiverSimulatorTest::refusesNonLoopbackAddress() {
    SimulatorRunner other;
    // Has to stand before the call that causes the warning, and covers one message, so each
    // refused address needs its own. The test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("loopback")));
    QCOMPARE(other.start(0, QHostAddress(QStringLiteral("0.0.0.0"))), quint16(0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("loopback")));
    QCOMPARE(other.start(0, QHostAddress(QStringLiteral("198.20.0.1"))), quint16(0));
    // Any loopback address will do, not only the usual one.
    QVERIFY(other.start(0, QHostAddress(QStringLiteral("127.0.0.2"))) != 0);
    // The test network that tests give links inside their own network namespace.
    QVERIFY(ReceiverSimulator::isTestAddress(QHostAddress(QStringLiteral("198.19.255.254"))));
    // Just below the test network, as the second refused address above lies just beyond it, so
    // both of its edges are covered.
    QVERIFY(!ReceiverSimulator::isTestAddress(QHostAddress(QStringLiteral("198.17.255.255"))));
}

// A receiver that lost power: its client hears nothing, not even the end of the connection,
// and the next connection is taken as the only one.
void ReceiverSimulatorTest::forgetSaysNothingAndTakesTheNextConnection() {
    LineClient first;
    connectClient(first);
    // Tells whether the connection could be removed without a word to the client. The checks below
    // hold in both cases; the value only decides whether the note at the end is printed.
    const bool silently = sim_->forgetConnections();
    QVERIFY(!sim_->hasClient());
    QVERIFY(!first.waitForClose(300));
    LineClient second;
    connectClient(second);
    QVERIFY(sim_->hasClient());
    // Removes the question connectClient() asked, so the check below sees only what comes from the
    // old connection.
    sim_->clearRecord();
    first.send("MUON");
    QVERIFY(first.waitForClose());  // the old connection is answered by a reset only
    QVERIFY(sim_->receivedCommands().isEmpty());
    // Still not muted, so the command sent on the forgotten connection had no effect.
    QCOMPARE(second.query("MU?", 1), QList<QByteArray>{"MUOFF"});
    if (!silently) {
        qInfo("no CAP_NET_ADMIN: the connection was left open and reset when spoken to");
    }
}

// The test needs an event loop but no display, so it gets a main function without a GUI
// application. The moc file is included because the class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(ReceiverSimulatorTest)
#include "tst_receiversimulator.moc"
