// The receiver's state beyond the designed window's: what each received line shows, what it says
// changed, and the extra status query of each poll tick.
#include "extraqueries.h"
#include "receiverstate.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Lines = QList<QByteArray>;

// The text the windows show for one part of the state; "zone2Mute" reads the mute state.
QString shown(const ReceiverState& state, const QString& part) {
    if (part == QLatin1String("masterVolume")) {
        return state.masterVolumeText();
    }
    if (part == QLatin1String("volumeLimit")) {
        return state.volumeLimitText();
    }
    if (part == QLatin1String("soundMode")) {
        return state.soundModeText();
    }
    if (part == QLatin1String("sleepTimer")) {
        return state.sleepTimerText();
    }
    if (part == QLatin1String("zone2Power")) {
        return state.zone2PowerText();
    }
    if (part == QLatin1String("zone2Volume")) {
        return state.zone2VolumeText();
    }
    if (part == QLatin1String("zone2Source")) {
        return state.zone2SourceText();
    }
    if (part == QLatin1String("zone2Mute")) {
        const std::optional<bool> muted = state.zone2Muted();
        return muted ? (*muted ? QStringLiteral("muted") : QStringLiteral("not muted")) : QString();
    }
    const auto onOff = [](std::optional<bool> on) {
        return on ? (*on ? QStringLiteral("on") : QStringLiteral("off")) : QString();
    };
    if (part == QLatin1String("quickSelect")) {
        const std::optional<int> preset = state.quickSelect();
        return preset
                   ? (state.smartSelect() ? QStringLiteral("SMART %1") : QStringLiteral("QUICK %1"))
                         .arg(*preset)
                   : QString();
    }
    if (part == QLatin1String("bass")) {
        return state.bassText();
    }
    if (part == QLatin1String("treble")) {
        return state.trebleText();
    }
    if (part == QLatin1String("toneControl")) {
        return onOff(state.toneControl());
    }
    if (part == QLatin1String("dialogueLevel")) {
        return onOff(state.dialogueLevelOn()) + QLatin1Char('/') + state.dialogueLevelText();
    }
    if (part == QLatin1String("dialogueEnhancer")) {
        return QString::fromLatin1(state.dialogueEnhancer()) +
               (state.hasDialogueEnhancer() ? QStringLiteral(" (enhancer)") : QString());
    }
    if (part == QLatin1String("dynamicEq")) {
        return onOff(state.dynamicEq());
    }
    if (part == QLatin1String("dynamicVolume")) {
        return QString::fromLatin1(state.dynamicVolume());
    }
    if (part == QLatin1String("eco")) {
        return QString::fromLatin1(state.eco());
    }
    if (part == QLatin1String("setupMenu")) {
        return onOff(state.setupMenuOn());
    }
    qFatal("unknown part %s", qPrintable(part));
}

void receive(ReceiverState& state, const Lines& lines) {
    for (const QByteArray& line : lines) {
        state.HandleResponse(line);
    }
}

// The first answers of a connection are in: source, volume and mute.
void firstAnswersIn(ReceiverState& state) {
    receive(state, {"SICD", "MV50", "MUOFF"});
}

// Answers to the queries asked after the sound mode, sleep timer and zone 2.
const Lines AudioAndMenuAnswered{"MSQUICK0",       "PSBAS 50",  "PSTRE 50",
                                 "PSTONE CTRL ON", "PSDIL OFF", "PSDYNEQ ON",
                                 "PSDYNVOL OFF",   "ECOAUTO",   "MNMEN OFF"};

QByteArray tick(ExtraQueries& queries, const ReceiverState& state) {
    const QLatin1StringView query = queries.take(state);
    return query.isEmpty() ? QByteArray() : QByteArray(query.data(), query.size()) + '\r';
}

}  // namespace

class TestReceiverState : public QObject {
    Q_OBJECT
private slots:
    void shownText_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, Lines lines, const char* part, const char* text) {
            QTest::newRow(name) << lines << QString::fromLatin1(part) << QString::fromUtf8(text);
        };
        row("nothing received", {}, "masterVolume", "");
        row("MV445 half step", {"MV445"}, "masterVolume", "-35.5 dB");
        row("MV80 is 0 dB", {"MV80"}, "masterVolume", "0.0 dB");
        row("MV805 above 0 dB", {"MV805"}, "masterVolume", "+0.5 dB");
        row("MV795 just below 0 dB", {"MV795"}, "masterVolume", "-0.5 dB");
        row("third digit is tenths", {"MV453"}, "masterVolume", "-34.7 dB");
        row("MV005 lowest half step", {"MV005"}, "masterVolume", "-79.5 dB");
        row("MV00 minimum", {"MV00"}, "masterVolume", "---");
        row("MV99 minimum of older models", {"MV99"}, "masterVolume", "---");
        row("MV98 top of the scale", {"MV98"}, "masterVolume", "+18.0 dB");
        row("MV995 minimum of older models", {"MV995"}, "masterVolume", "---");
        row("MV99 half step is the minimum too", {"MV50", "MV995"}, "masterVolume", "---");
        row("MV985 above the top", {"MV985"}, "masterVolume", "+18.0 dB");
        row("MV989 above the top", {"MV989"}, "masterVolume", "+18.0 dB");
        row("lower case", {"mv50"}, "masterVolume", "-30.0 dB");
        row("MVMAX is no level", {"MVMAX 98"}, "masterVolume", "");
        row("MVMAX keeps the level", {"MV50", "MVMAX 705"}, "masterVolume", "-30.0 dB");
        row("letters", {"MV50", "MVAB"}, "masterVolume", "-30.0 dB");
        row("one digit", {"MV5"}, "masterVolume", "");
        row("four digits", {"MV5050"}, "masterVolume", "");

        row("no limit yet", {"MV50"}, "volumeLimit", "");
        row("MVMAX two digits", {"MVMAX 98"}, "volumeLimit", "Volume limit: +18.0 dB");
        row("MVMAX three digits", {"MVMAX 705"}, "volumeLimit", "Volume limit: -9.5 dB");
        row("MVMAX 80", {"MVMAX 80"}, "volumeLimit", "Volume limit: 0.0 dB");
        row("MVMAX unreadable", {"MVMAX 98", "MVMAX X"}, "volumeLimit", "Volume limit: +18.0 dB");

        row("mode as reported", {"MSDOLBY DIGITAL"}, "soundMode", "DOLBY DIGITAL");
        row("present mode, then new", {"MSSTEREO", "MSDTS SURROUND"}, "soundMode", "DTS SURROUND");
        row("mode in the case it came", {"msMulti Ch Stereo"}, "soundMode", "Multi Ch Stereo");
        row("quick select is no mode", {"MSSTEREO", "MSQUICK1"}, "soundMode", "STEREO");
        row("quick select memory", {"MSQUICK2 MEMORY"}, "soundMode", "");
        row("smart select is no mode", {"MSSTEREO", "MSSMART1"}, "soundMode", "STEREO");
        row("smart select 5 is no mode", {"MSDIRECT", "MSSMART5"}, "soundMode", "DIRECT");
        row("smart select memory", {"MSSMART2 MEMORY"}, "soundMode", "");
        row("smart select in lower case", {"MSSTEREO", "msSmart3"}, "soundMode", "STEREO");
        row("MS alone", {"MSDIRECT", "MS"}, "soundMode", "DIRECT");

        row("SLPOFF", {"SLPOFF"}, "sleepTimer", "Sleep: off");
        row("SLP045", {"SLP045"}, "sleepTimer", "Sleep: 45 min");
        row("SLP120", {"SLP120"}, "sleepTimer", "Sleep: 120 min");
        row("counting down", {"SLP030", "SLP029"}, "sleepTimer", "Sleep: 29 min");
        row("two digits are no timer", {"SLP45"}, "sleepTimer", "");
        row("letters", {"SLP030", "SLPXYZ"}, "sleepTimer", "Sleep: 30 min");

        row("Z2ON", {"Z2ON"}, "zone2Power", "ZONE 2 ON");
        row("Z2OFF", {"Z2ON", "Z2OFF"}, "zone2Power", "ZONE 2 OFF");
        row("Z255", {"Z255"}, "zone2Volume", "-25.0 dB");
        row("Z2 half step", {"Z2555"}, "zone2Volume", "-24.5 dB");
        row("Z2 minimum", {"Z200"}, "zone2Volume", "---");
        row("Z2 volume is no source", {"Z255"}, "zone2Source", "");
        row("Z2CD", {"Z2CD"}, "zone2Source", "CD");
        row("Z2SOURCE follows main", {"Z2SOURCE"}, "zone2Source", "Main zone source");
        row("Z2 source word as reported", {"Z2USB/IPOD"}, "zone2Source", "USB/IPOD");
        row("Z2 power is no source", {"Z2CD", "Z2ON"}, "zone2Source", "CD");
        row("Z2 sleep is no source", {"Z2CD", "Z2SLP030", "Z2SLPOFF"}, "zone2Source", "CD");
        row("Z2 quick select is no source", {"Z2QUICK1"}, "zone2Source", "");
        row("Z2 mute is no source", {"Z2MUON"}, "zone2Source", "");
        row("Z2MUON", {"Z2MUON"}, "zone2Mute", "muted");
        row("Z2MUOFF", {"Z2MUON", "Z2MUOFF"}, "zone2Mute", "not muted");
        row("Z2 other MU line", {"Z2MUXYZ"}, "zone2Mute", "");
        row("Z2 alone", {"Z2"}, "zone2Source", "");
        row("main mute is not zone 2's", {"MUON"}, "zone2Mute", "");

        row("no quick select yet", {}, "quickSelect", "");
        row("MSQUICK3", {"MSQUICK3"}, "quickSelect", "QUICK 3");
        row("MSQUICK0 none", {"MSQUICK3", "MSQUICK0"}, "quickSelect", "QUICK 0");
        row("MSSMART2", {"MSSMART2"}, "quickSelect", "SMART 2");
        row("smart in lower case", {"msSmart5"}, "quickSelect", "SMART 5");
        row("the last line's family", {"MSSMART2", "MSQUICK4"}, "quickSelect", "QUICK 4");
        row("memory stores, selects nothing", {"MSQUICK1", "MSQUICK2 MEMORY"}, "quickSelect",
            "QUICK 1");
        row("MSQUICK6 is none", {"MSQUICK1", "MSQUICK6"}, "quickSelect", "QUICK 1");
        row("MSQUICK alone", {"MSQUICK"}, "quickSelect", "");
        row("Z2 quick select is not the main zone's", {"Z2QUICK1"}, "quickSelect", "");

        row("PSBAS 50 is 0 dB", {"PSBAS 50"}, "bass", "0 dB");
        row("PSBAS 44 lowest", {"PSBAS 44"}, "bass", "-6 dB");
        row("PSBAS 56 highest", {"PSBAS 56"}, "bass", "+6 dB");
        row("PSBAS 49", {"PSBAS 49"}, "bass", "-1 dB");
        row("PSBAS 51", {"PSBAS 51"}, "bass", "+1 dB");
        row("PSBAS below the range", {"PSBAS 50", "PSBAS 43"}, "bass", "0 dB");
        row("PSBAS above the range", {"PSBAS 50", "PSBAS 57"}, "bass", "0 dB");
        row("PSBAS one digit", {"PSBAS 5"}, "bass", "");
        row("PSBAS three digits", {"PSBAS 505"}, "bass", "");
        row("PSBAS letters", {"PSBAS 52", "PSBAS UP"}, "bass", "+2 dB");
        row("PSBAS without space", {"PSBAS50"}, "bass", "");
        row("bass in lower case", {"psbas 47"}, "bass", "-3 dB");
        row("zone 2 bass is not the main zone's", {"Z2PSBAS 56"}, "bass", "");
        row("PSBAS is no treble", {"PSBAS 56"}, "treble", "");
        row("PSTRE 44", {"PSTRE 44"}, "treble", "-6 dB");
        row("PSTRE 56", {"PSTRE 56"}, "treble", "+6 dB");
        row("PSTRE out of range", {"PSTRE 60"}, "treble", "");
        row("PSTONE CTRL ON", {"PSTONE CTRL ON"}, "toneControl", "on");
        row("PSTONE CTRL OFF", {"PSTONE CTRL ON", "PSTONE CTRL OFF"}, "toneControl", "off");
        row("PSTONE other", {"PSTONE CTRL ON", "PSTONE CTRL X"}, "toneControl", "on");

        row("PSDIL ON", {"PSDIL ON"}, "dialogueLevel", "on/");
        row("PSDIL OFF", {"PSDIL ON", "PSDIL OFF"}, "dialogueLevel", "off/");
        row("PSDIL 50", {"PSDIL ON", "PSDIL 50"}, "dialogueLevel", "on/0 dB");
        row("PSDIL 53", {"PSDIL 53"}, "dialogueLevel", "/+3 dB");
        row("PSDIL 38", {"PSDIL 38"}, "dialogueLevel", "/-12 dB");
        row("PSDIL unreadable", {"PSDIL 50", "PSDIL UPX", "PSDIL 5"}, "dialogueLevel", "/0 dB");
        row("PSDIL is no enhancer", {"PSDIL ON"}, "dialogueEnhancer", "");
        row("PSDEH OFF", {"PSDEH OFF"}, "dialogueEnhancer", "OFF (enhancer)");
        row("PSDEH LOW", {"PSDEH LOW"}, "dialogueEnhancer", "LOW (enhancer)");
        row("PSDEH MED", {"PSDEH MED"}, "dialogueEnhancer", "MED (enhancer)");
        row("PSDEH HIGH", {"PSDEH LOW", "PSDEH HIGH"}, "dialogueEnhancer", "HIGH (enhancer)");
        row("PSDEH other", {"PSDEH MAX"}, "dialogueEnhancer", "");
        row("PSDEH is no dialogue level", {"PSDEH MED"}, "dialogueLevel", "/");

        row("PSDYNEQ ON", {"PSDYNEQ ON"}, "dynamicEq", "on");
        row("PSDYNEQ OFF", {"PSDYNEQ ON", "PSDYNEQ OFF"}, "dynamicEq", "off");
        row("PSDYNVOL is no dynamic EQ", {"PSDYNVOL MED"}, "dynamicEq", "");
        row("PSDYNVOL HEV", {"PSDYNVOL HEV"}, "dynamicVolume", "HEV");
        row("PSDYNVOL LIT", {"PSDYNVOL LIT"}, "dynamicVolume", "LIT");
        row("PSDYNVOL other", {"PSDYNVOL MED", "PSDYNVOL ON"}, "dynamicVolume", "MED");
        row("ECOAUTO", {"ECOAUTO"}, "eco", "AUTO");
        row("ECOON", {"ECOON"}, "eco", "ON");
        row("ECOOFF", {"ECOON", "ECOOFF"}, "eco", "OFF");
        row("ECO other", {"ECOON", "ECO?"}, "eco", "ON");

        row("MNMEN ON", {"MNMEN ON"}, "setupMenu", "on");
        row("MNMEN OFF", {"MNMEN ON", "MNMEN OFF"}, "setupMenu", "off");
        row("MNMEN alone", {"MNMEN"}, "setupMenu", "");
        row("MNMENON", {"MNMENON"}, "setupMenu", "");
    }
    void shownText() {
        QFETCH(Lines, lines);
        QFETCH(QString, part);
        QFETCH(QString, text);
        ReceiverState state;
        receive(state, lines);
        QCOMPARE(shown(state, part), text);
    }

    // Only an input's word is zone 2's source: after "Z2CD" the zone's other lines keep "CD",
    // another input's word replaces it.
    void zone2SourceIsAnInput_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("source");
        const auto row = [](const char* line, const char* source) {
            QTest::newRow(line) << QByteArray(line) << QString::fromLatin1(source);
        };
        // The zone's lines that are no source.
        row("Z2CSST", "CD");
        row("Z2CVFL 50", "CD");
        row("Z2CVEND", "CD");
        row("Z2HPFOFF", "CD");
        row("Z2PSBAS 50", "CD");
        row("Z2PSTRE 44", "CD");
        row("Z2HDA THR", "CD");
        row("Z2STBY2H", "CD");
        row("Z2SMART1", "CD");
        row("Z2QUICK2", "CD");
        row("Z2SLP030", "CD");
        row("Z2ON", "CD");
        row("Z2OFF", "CD");
        row("Z255", "CD");
        row("Z2MUON", "CD");
        row("Z2", "CD");
        row("Z2CDX", "CD");
        row("Z2AUX8", "CD");
        // The inputs' words.
        row("Z2CD", "CD");
        row("Z2PHONO", "PHONO");
        row("Z2TUNER", "TUNER");
        row("Z2DVD", "DVD");
        row("Z2BD", "BD");
        row("Z2TV", "TV");
        row("Z2SAT/CBL", "SAT/CBL");
        row("Z2SAT", "SAT");
        row("Z2MPLAY", "MPLAY");
        row("Z2GAME", "GAME");
        row("Z2HDRADIO", "HDRADIO");
        row("Z2NET", "NET");
        row("Z2PANDORA", "PANDORA");
        row("Z2SIRIUSXM", "SIRIUSXM");
        row("Z2SPOTIFY", "SPOTIFY");
        row("Z2LASTFM", "LASTFM");
        row("Z2FLICKR", "FLICKR");
        row("Z2IRADIO", "IRADIO");
        row("Z2SERVER", "SERVER");
        row("Z2FAVORITES", "FAVORITES");
        row("Z2AUX1", "AUX1");
        row("Z2AUX7", "AUX7");
        row("Z2BT", "BT");
        row("Z2USB/IPOD", "USB/IPOD");
        row("Z2USB", "USB");
        row("Z2IPD", "IPD");
        row("Z2IRP", "IRP");
        row("Z2FVP", "FVP");
        row("Z2NETHOME", "NETHOME");
        row("Z2SOURCE", "Main zone source");
        row("z2Tuner", "Tuner");
    }
    void zone2SourceIsAnInput() {
        QFETCH(QByteArray, line);
        QFETCH(QString, source);
        ReceiverState state;
        state.HandleResponse("Z2CD");
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.HandleResponse(line);
        QCOMPARE(state.zone2SourceText(), source);
        const auto what = spy.isEmpty() ? ReceiverState::Changes()
                                        : spy.first().first().value<ReceiverState::Changes>();
        QCOMPARE(bool(what & ReceiverState::Zone2Source), source != QLatin1String("CD"));
    }

    // The MPRIS volume reads the level on the receiver's 0 to 98 scale.
    void levelOnTheScale_data() {
        QTest::addColumn<QByteArray>("digits");
        QTest::addColumn<double>("value");
        QTest::newRow("445") << QByteArray("445") << 44.5;
        QTest::newRow("50") << QByteArray("50") << 50.0;
        QTest::newRow("98") << QByteArray("98") << 98.0;
        QTest::newRow("005") << QByteArray("005") << 0.5;
        QTest::newRow("00") << QByteArray("00") << 0.0;
        QTest::newRow("99 is the minimum") << QByteArray("99") << 0.0;
        QTest::newRow("995 is the minimum") << QByteArray("995") << 0.0;
        QTest::newRow("985 is the top") << QByteArray("985") << 98.0;
    }
    void levelOnTheScale() {
        QFETCH(QByteArray, digits);
        QFETCH(double, value);
        const std::optional<ReceiverLevel> level = ReceiverLevel::fromDigits(digits);
        QVERIFY(level);
        QCOMPARE(level->scaleValue(), value);
    }

    // Each line says what it changed, once, and only when it did.
    void changes_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("changes");
        QTest::newRow("MV") << QByteArray("MV50") << int(ReceiverState::Volume);
        QTest::newRow("MVMAX") << QByteArray("MVMAX 98") << int(ReceiverState::VolumeLimit);
        QTest::newRow("MS") << QByteArray("MSSTEREO") << int(ReceiverState::SoundMode);
        QTest::newRow("MSQUICK") << QByteArray("MSQUICK1") << int(ReceiverState::QuickSelect);
        QTest::newRow("MSSMART") << QByteArray("MSSMART1") << int(ReceiverState::QuickSelect);
        QTest::newRow("MSQUICK MEMORY") << QByteArray("MSQUICK1 MEMORY") << 0;
        QTest::newRow("PSBAS") << QByteArray("PSBAS 45") << int(ReceiverState::Tone);
        QTest::newRow("PSTRE") << QByteArray("PSTRE 45") << int(ReceiverState::Tone);
        QTest::newRow("PSTONE") << QByteArray("PSTONE CTRL ON") << int(ReceiverState::Tone);
        QTest::newRow("PSDIL") << QByteArray("PSDIL ON") << int(ReceiverState::Dialogue);
        QTest::newRow("PSDIL level") << QByteArray("PSDIL 52") << int(ReceiverState::Dialogue);
        QTest::newRow("PSDEH") << QByteArray("PSDEH LOW") << int(ReceiverState::Dialogue);
        QTest::newRow("PSDYNEQ") << QByteArray("PSDYNEQ ON") << int(ReceiverState::DynamicAudio);
        QTest::newRow("PSDYNVOL") << QByteArray("PSDYNVOL MED") << int(ReceiverState::DynamicAudio);
        QTest::newRow("ECO") << QByteArray("ECOAUTO") << int(ReceiverState::DynamicAudio);
        QTest::newRow("MNMEN") << QByteArray("MNMEN ON") << int(ReceiverState::SetupMenu);
        QTest::newRow("other PS") << QByteArray("PSMULTEQ:AUDYSSEY") << 0;
        QTest::newRow("SLP") << QByteArray("SLP030") << int(ReceiverState::SleepTimer);
        QTest::newRow("Z2ON") << QByteArray("Z2ON") << int(ReceiverState::Zone2Power);
        QTest::newRow("Z2 level") << QByteArray("Z245") << int(ReceiverState::Zone2Volume);
        QTest::newRow("Z2MU") << QByteArray("Z2MUOFF") << int(ReceiverState::Zone2Mute);
        QTest::newRow("Z2 source") << QByteArray("Z2TUNER") << int(ReceiverState::Zone2Source);
        QTest::newRow("Z2 channel level") << QByteArray("Z2CVFL 50") << 0;
        QTest::newRow("SI") << QByteArray("SICD")
                            << int(ReceiverState::Source | ReceiverState::StatusText |
                                   ReceiverState::Controls | ReceiverState::ReportedInput);
        QTest::newRow("MU") << QByteArray("MUON") << int(ReceiverState::Mute);
        QTest::newRow("other") << QByteArray("PWON") << 0;
    }
    void changes() {
        QFETCH(QByteArray, line);
        QFETCH(int, changes);
        ReceiverState state;
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.HandleResponse(line);
        QCOMPARE(spy.size(), changes ? 1 : 0);
        if (changes) {
            QCOMPARE(int(spy.first().first().value<ReceiverState::Changes>()), changes);
        }
        state.HandleResponse(line);  // the same again changes nothing
        QCOMPARE(spy.size(), changes ? 1 : 0);
    }

    // No extra query until the source (known, or an SI line of any word since the connect), the
    // volume and the mute state are known. "connect" stands for a new link.
    void extraQueryWaitsForTheFirstAnswers_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("nothing known") << Lines{"connect"} << QByteArray();
        QTest::newRow("source unknown") << Lines{"connect", "MV50", "MUOFF"} << QByteArray();
        QTest::newRow("volume unknown") << Lines{"connect", "SICD", "MUOFF"} << QByteArray();
        QTest::newRow("mute unknown") << Lines{"connect", "SICD", "MV50"} << QByteArray();
        QTest::newRow("all known")
            << Lines{"connect", "SICD", "MV50", "MUOFF"} << QByteArray("MS?\r");
        QTest::newRow("unknown source word")
            << Lines{"connect", "SIDVD", "MV50", "MUOFF"} << QByteArray("MS?\r");
        QTest::newRow("source kept from before the connect")
            << Lines{"SICD", "connect", "MV50", "MUOFF"} << QByteArray("MS?\r");
        QTest::newRow("source word from before the connect")
            << Lines{"SIDVD", "connect", "MV50", "MUOFF"} << QByteArray();
    }
    void extraQueryWaitsForTheFirstAnswers() {
        QFETCH(Lines, lines);
        QFETCH(QByteArray, query);
        ReceiverState state;
        for (const QByteArray& line : lines) {
            if (line == "connect") {
                state.linkEstablished();
            } else {
                state.HandleResponse(line);
            }
        }
        ExtraQueries queries;
        QCOMPARE(tick(queries, state), query);
    }

    // A script of query ticks ("> query expected", ">" for none) and received lines ("< line").
    void extraQueriesInTurn_data() {
        QTest::addColumn<Lines>("script");
        // Quick select, tone, dialogue, dynamic EQ and volume, ECO and the menu answered before.
        QTest::addColumn<bool>("laterAnswered");
        QTest::newRow("one per tick, answered ones dropped")
            << Lines{">MS?",      ">SLP?",    "<SLPOFF", ">Z2?",  ">Z2MU?", ">MS?",
                     "<MSSTEREO", "<Z2MUOFF", ">Z2?",    "<Z2ON", ">",      ">"}
            << true;
        QTest::newRow("lines that came unasked count as answers")
            << Lines{"<Z2CD", "<SLP030", ">MS?", ">Z2MU?", ">MS?", "<MSDIRECT", ">Z2MU?"} << true;
        QTest::newRow("a zone 2 level answers Z2?")
            << Lines{"<MSSTEREO", "<SLPOFF", "<Z2MUON", "<Z255", ">"} << true;
        QTest::newRow("quick selects and zone 2 sleep are no answers")
            << Lines{"<MSQUICK1", "<Z2SLP030", "<SLP?", ">MS?", ">SLP?", ">Z2?"} << true;
        Lines noZone2{"<MSSTEREO", "<SLPOFF"};
        for (int round = 0; round < ExtraQueries::MaxUnanswered; ++round) {
            noZone2 << ">Z2?"
                    << ">Z2MU?";
        }
        noZone2 << ">"
                << "<Z2ON"
                << ">";
        QTest::newRow("given up after five unanswered") << noZone2 << true;

        const Lines zoneAnswered{"<MSSTEREO", "<SLPOFF", "<Z2ON", "<Z2MUOFF"};
        QTest::newRow("quick select, tone, dialogue, dynamic EQ and volume, ECO, menu")
            << zoneAnswered + Lines{">MSQUICK ?",   ">PSBAS ?",       "<PSBAS 50",
                                    ">PSTRE ?",     ">PSTONE CTRL ?", ">PSDIL ?",
                                    ">PSDYNEQ ?",   ">PSDYNVOL ?",    ">ECO?",
                                    ">MNMEN?",      "<MSQUICK0",      "<PSDIL OFF",
                                    ">PSTRE ?",     "<PSTRE 51",      "<PSTONE CTRL OFF",
                                    "<PSDYNEQ OFF", "<PSDYNVOL LIT",  "<ECOOFF",
                                    ">MNMEN?",      "<MNMEN OFF",     ">"}
            << false;
        QTest::newRow("smart select and dialogue enhancer are asked in turn")
            << zoneAnswered + Lines{"<PSBAS 50",     "<PSTRE 50",  "<PSTONE CTRL ON", "<PSDYNEQ ON",
                                    "<PSDYNVOL OFF", "<ECOON",     "<MNMEN OFF",      ">MSQUICK ?",
                                    ">PSDIL ?",      ">MSSMART ?", "<MSSMART2",       ">PSDEH ?",
                                    "<PSDEH LOW",    ">"}
            << false;
        Lines neither =
            zoneAnswered + Lines{"<PSBAS 50",     "<PSTRE 50", "<PSTONE CTRL ON", "<PSDYNEQ ON",
                                 "<PSDYNVOL OFF", "<ECOON",    "<MNMEN OFF"};
        for (int round = 0; round < ExtraQueries::MaxUnanswered; ++round) {
            neither << ">MSQUICK ?"
                    << ">PSDIL ?"
                    << ">MSSMART ?"
                    << ">PSDEH ?";
        }
        neither << ">";
        QTest::newRow("each of two queries given up after five unanswered") << neither << false;
    }
    void extraQueriesInTurn() {
        QFETCH(Lines, script);
        QFETCH(bool, laterAnswered);
        ReceiverState state;
        firstAnswersIn(state);
        if (laterAnswered) {
            receive(state, AudioAndMenuAnswered);
        }
        ExtraQueries queries;
        for (qsizetype step = 0; step < script.size(); ++step) {
            const QByteArray& entry = script[step];
            if (entry.startsWith('<')) {
                state.HandleResponse(entry.mid(1));
            } else {
                const QByteArray expected = entry.size() > 1 ? entry.mid(1) + '\r' : QByteArray();
                QVERIFY2(tick(queries, state) == expected,
                         qPrintable(QStringLiteral("step %1").arg(step)));
            }
        }
    }

    // Without a list from the receiver, the inputs are the window's sources plus every input an
    // SI line has named since the connect; the reported input follows every SI line, also when
    // the designed window keeps its source.
    void inputsFromSourceLines_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QByteArray>("codes");
        QTest::addColumn<QByteArray>("reported");
        const QByteArray window = "CD,TUNER,USB,IRADIO,SERVER";
        QTest::newRow("none") << Lines{} << window << QByteArray();
        QTest::newRow("window source") << Lines{"SICD"} << window << QByteArray("CD");
        QTest::newRow("new input") << Lines{"SIDVD"} << window + ",DVD" << QByteArray("DVD");
        QTest::newRow("after the source is known")
            << Lines{"SICD", "SIDVD", "SIBD"} << window + ",DVD,BD" << QByteArray("BD");
        QTest::newRow("each once")
            << Lines{"SIDVD", "SIBD", "SIDVD"} << window + ",DVD,BD" << QByteArray("DVD");
        QTest::newRow("lower case")
            << Lines{"sisat/cbl"} << window + ",SAT/CBL" << QByteArray("SAT/CBL");
        QTest::newRow("no word") << Lines{"SI", "SI?", "SIA B", "SI\x01X"} << window
                                 << QByteArray();
        QTest::newRow("too long") << Lines{"SI" + QByteArray(17, 'A')} << window << QByteArray();
        Lines many;
        QByteArray kept = window;
        for (int i = 0; i < 70; ++i) {
            many.append("SIIN" + QByteArray::number(i));
            if (i < InputList::MaxInputs - 5) {
                kept += ",IN" + QByteArray::number(i);
            }
        }
        QTest::newRow("at most 64") << many << kept << QByteArray("IN69");
    }

    void inputsFromSourceLines() {
        QFETCH(Lines, lines);
        QFETCH(QByteArray, codes);
        QFETCH(QByteArray, reported);
        ReceiverState state;
        QSignalSpy spy(&state, &ReceiverState::changed);
        receive(state, lines);
        ReceiverState::Changes announced;
        for (const QList<QVariant>& signal : spy) {
            announced |= signal.first().value<ReceiverState::Changes>();
        }
        QCOMPARE(announced.testFlag(ReceiverState::Inputs), state.inputs().size() > 5);
        QCOMPARE(announced.testFlag(ReceiverState::ReportedInput), !reported.isEmpty());
        QByteArrayList listed;
        for (const ReceiverInput& input : state.inputs()) {
            QCOMPARE(input.name, QString::fromLatin1(input.code));
            listed.append(input.code);
        }
        QCOMPARE(listed.join(','), codes);
        QCOMPARE(state.reportedInput(), reported);
    }

    // A report is given up once its last query has gone out unanswered, not before; a line
    // that reports it later still counts.
    void givenUpAfterTheLastAsking_data() {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("askings");
        QTest::newRow("bass") << int(ReceiverState::BassReport) << ExtraQueries::MaxUnanswered;
        QTest::newRow("quick or smart select")
            << int(ReceiverState::QuickSelectReport) << 2 * ExtraQueries::MaxUnanswered;
        QTest::newRow("dialogue level or enhancer")
            << int(ReceiverState::DialogueReport) << 2 * ExtraQueries::MaxUnanswered;
    }
    void givenUpAfterTheLastAsking() {
        QFETCH(int, report);
        QFETCH(int, askings);
        const auto which = ReceiverState::Report(report);
        ReceiverState state;
        firstAnswersIn(state);
        ExtraQueries queries;
        int asked = 0;
        QByteArray previous;
        for (int tickCount = 0; tickCount < 200; ++tickCount) {
            QVERIFY(!queries.givenUp(which, state));
            const QByteArray query = tick(queries, state);
            if (query.isEmpty()) {
                break;
            }
            const QByteArrayList mine = report == ReceiverState::BassReport
                                            ? QByteArrayList{"PSBAS ?\r"}
                                        : report == ReceiverState::QuickSelectReport
                                            ? QByteArrayList{"MSQUICK ?\r", "MSSMART ?\r"}
                                            : QByteArrayList{"PSDIL ?\r", "PSDEH ?\r"};
            if (mine.contains(query)) {
                QVERIFY(query != previous);  // two queries: asked in turn
                if (report != ReceiverState::BassReport) {
                    previous = query;
                }
                ++asked;
            }
            if (asked == askings) {
                break;
            }
        }
        QCOMPARE(asked, askings);
        QVERIFY(queries.givenUp(which, state));
        state.HandleResponse(report == ReceiverState::BassReport          ? "PSBAS 50"
                             : report == ReceiverState::QuickSelectReport ? "MSSMART1"
                                                                          : "PSDEH OFF");
        QVERIFY(!queries.givenUp(which, state));
    }

    // The poll's verdict is part of the state, announced once and forgotten on a connect.
    void unansweredIsAnnounced() {
        ReceiverState state;
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.setUnanswered(ReceiverState::EcoReport);
        state.setUnanswered(ReceiverState::EcoReport);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<ReceiverState::Changes>(),
                 ReceiverState::Changes(ReceiverState::Unanswered));
        QVERIFY(state.unanswered(ReceiverState::EcoReport));
        QVERIFY(!state.unanswered(ReceiverState::BassReport));
        state.linkEstablished();
        QVERIFY(!state.unanswered(ReceiverState::EcoReport));
    }

    // A connect forgets all the pages knew and asks everything again; the master volume stays,
    // as the volume bar keeps its position.
    void connectForgets() {
        ReceiverState state;
        receive(state, {"SIDVD", "MV445", "MUOFF", "MVMAX 98", "MSSTEREO", "SLP030", "Z2ON", "Z255",
                        "Z2MUON", "Z2CD"});
        receive(state, AudioAndMenuAnswered);
        ExtraQueries queries;
        QCOMPARE(tick(queries, state), QByteArray());  // everything answered
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.linkEstablished();
        queries.restart();
        QCOMPARE(spy.size(), 1);
        const auto what = spy.first().first().value<ReceiverState::Changes>();
        QCOMPARE(what & ReceiverState::ForgottenOnConnect, ReceiverState::ForgottenOnConnect);
        for (const char* part :
             {"volumeLimit", "soundMode", "sleepTimer", "zone2Power", "zone2Volume", "zone2Source",
              "zone2Mute", "quickSelect", "bass", "treble", "toneControl", "dynamicEq",
              "dynamicVolume", "eco", "setupMenu"}) {
            QVERIFY2(shown(state, QLatin1String(part)).isEmpty(), part);
        }
        QCOMPARE(state.masterVolumeText(), QStringLiteral("-35.5 dB"));
        QCOMPARE(state.inputs().size(), 5);  // DVD was this connection's
        QCOMPARE(state.reportedInput(), QByteArray());
        receive(state, {"MV445", "MUOFF"});
        // The SI line came before the connect: the source word must come again.
        QCOMPARE(tick(queries, state), QByteArray());
        state.HandleResponse("SIDVD");
        QCOMPARE(tick(queries, state), QByteArray("MS?\r"));
    }
};

QTEST_GUILESS_MAIN(TestReceiverState)
#include "tst_receiverstate.moc"
