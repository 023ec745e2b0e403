// The receiver's state beyond the designed window's: what each received line shows, what it says
// changed, and the extra status query of each poll tick.
#include "extraqueries.h"
#include "receiverstate.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Lines = QList<QByteArray>;

// The text the windows show for one part of the state; "zone2Power" and the like read zone 2's
// part ("zone3Power" zone 3's), "zone2Mute" reads the zone's mute state.
QString shown(const ReceiverState& state, const QString& part) {
    // Each part is read through the accessor the windows would use, and the first match returns.
    // Parts that were not reported come back empty, apart from "dialogueLevel", which keeps its
    // slash.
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
    // If the rest of the name is none of the four zone parts, control leaves this block, matches
    // nothing below and ends at qFatal.
    if (part.startsWith(QLatin1String("zone"))) {
        // The character at index 4 is the zone's number and the rest names its part: "zone3Power"
        // splits into 3 and "Power".
        const ZoneState& zone = state.zone(part.mid(4, 1).toInt());
        const QString zonePart = part.mid(5);
        if (zonePart == QLatin1String("Power")) {
            return zone.powerText();
        }
        if (zonePart == QLatin1String("Volume")) {
            return zone.volumeText();
        }
        if (zonePart == QLatin1String("Source")) {
            return zone.sourceText();
        }
        if (zonePart == QLatin1String("Mute")) {
            // No value gives an empty text, so a zone that never reported its mute state differs
            // from one that is not muted.
            const std::optional<bool> muted = zone.muted();
            return muted ? (*muted ? QStringLiteral("muted") : QStringLiteral("not muted"))
                         : QString();
        }
    }
    // Used for the switches below. An empty text means not reported, which a row must be able to
    // tell from "off".
    const auto onOff = [](std::optional<bool> on) {
        return on ? (*on ? QStringLiteral("on") : QStringLiteral("off")) : QString();
    };
    if (part == QLatin1String("quickSelect")) {
        // The number and its family are kept apart: preset 2 reads "SMART 2" or "QUICK 2"
        // depending on smartSelect(). A preset of 0 is a value too and shows as "QUICK 0", not as
        // an empty text.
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
        // The switch and the level are reported by separate lines, so both are shown around a
        // slash: "on/" is a switch without a level, "/0 dB" a level without a switch, and "/"
        // neither.
        return onOff(state.dialogueLevelOn()) + QLatin1Char('/') + state.dialogueLevelText();
    }
    if (part == QLatin1String("dialogueEnhancer")) {
        // The suffix makes hasDialogueEnhancer() visible in the same text, so one row checks both
        // the setting and the flag.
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
    // A part that no branch knows stops the run at once. An empty text returned here would let a
    // mistyped row that expects nothing pass.
    qFatal("unknown part %s", qPrintable(part));
}

// Feeds the lines in the order given, which matters: later lines replace earlier values, and some
// lines count just because of what came before them.
void receive(ReceiverState& state, const Lines& lines) {
    for (const QByteArray& line : lines) {
        state.HandleResponse(line);
    }
}

// The first answers of a connection are in: source, volume and mute.
void firstAnswersIn(ReceiverState& state) {
    // Until these three are in, ExtraQueries hands out no query. CD is one of the window's own
    // sources, so this line adds no input to the list.
    receive(state, {"SICD", "MV50", "MUOFF"});
}

// Answers to the queries asked after the sound mode, sleep timer and zone 2.
const Lines AudioAndMenuAnswered{"MSQUICK0",       "PSBAS 50",  "PSTRE 50",
                                 "PSTONE CTRL ON", "PSDIL OFF", "PSDYNEQ ON",
                                 "PSDYNVOL OFF",   "ECOAUTO",   "MNMEN OFF"};

QByteArray tick(ExtraQueries& queries, const ReceiverState& state) {
    // take() returns the bare command and the carriage return is added here. An empty result has
    // to stay empty, or "no query due" would turn into a lone carriage return and fail the
    // comparison.
    const QLatin1StringView query = queries.take(state);
    return query.isEmpty() ? QByteArray() : QByteArray(query.data(), query.size()) + '\r';
}

}  // namespace

// The tests drive ReceiverState with received lines through HandleResponse() and watch its
// accessors and its changed signal. ExtraQueries is a separate object that is handed the state on
// each tick and picks a query from what is still unreported. Both are made anew for each row.
class TestReceiverState : public QObject {
    Q_OBJECT
private slots:
    void shownText_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("text");
        // Converts the plain literals to the types of the columns, which Qt Test requires to
        // match.
        const auto row = [](const char* name, Lines lines, const char* part, const char* text) {
            QTest::newRow(name) << lines << QString::fromLatin1(part) << QString::fromUtf8(text);
        };
        row("nothing received", {}, "masterVolume", "");
        // 80 on the scale is 0 dB and the third digit counts tenths, so "445" is 44.5 and shows as
        // 44.5 - 80 = -35.5 dB.
        row("MV445 half step", {"MV445"}, "masterVolume", "-35.5 dB");
        row("MV80 is 0 dB", {"MV80"}, "masterVolume", "0.0 dB");
        row("MV805 above 0 dB", {"MV805"}, "masterVolume", "+0.5 dB");
        row("MV795 just below 0 dB", {"MV795"}, "masterVolume", "-0.5 dB");
        row("third digit is tenths", {"MV453"}, "masterVolume", "-34.7 dB");
        // "005" is 0.5 on the scale, so 0.5 - 80 = -79.5 dB. It is still a level, while "00" is
        // the minimum and shows dashes.
        row("MV005 lowest half step", {"MV005"}, "masterVolume", "-79.5 dB");
        row("MV00 minimum", {"MV00"}, "masterVolume", "---");
        row("MV99 minimum of older models", {"MV99"}, "masterVolume", "---");
        row("MV98 top of the scale", {"MV98"}, "masterVolume", "+18.0 dB");
        row("MV995 minimum of older models", {"MV995"}, "masterVolume", "---");
        // MV995 is a reading, not an unreadable line: it replaces the -30.0 dB of MV50 with the
        // dashes of the minimum.
        row("MV99 half step is the minimum too", {"MV50", "MV995"}, "masterVolume", "---");
        // 98.5 lies between the top, 98, and the minimum code, 99. It is held at the top, so the
        // text is 98 - 80 = +18.0 dB and not +18.5 dB.
        row("MV985 above the top", {"MV985"}, "masterVolume", "+18.0 dB");
        row("MV989 above the top", {"MV989"}, "masterVolume", "+18.0 dB");
        row("lower case", {"mv50"}, "masterVolume", "-30.0 dB");
        // MVMAX shares the first two letters with the level but belongs to the limit, so it
        // neither sets a level nor disturbs one.
        row("MVMAX is no level", {"MVMAX 98"}, "masterVolume", "");
        row("MVMAX keeps the level", {"MV50", "MVMAX 705"}, "masterVolume", "-30.0 dB");
        row("letters", {"MV50", "MVAB"}, "masterVolume", "-30.0 dB");
        // One digit or four are no level. The line is dropped whole, without padding or cutting it
        // to a length that would fit.
        row("one digit", {"MV5"}, "masterVolume", "");
        row("four digits", {"MV5050"}, "masterVolume", "");

        row("no limit yet", {"MV50"}, "volumeLimit", "");
        row("MVMAX two digits", {"MVMAX 98"}, "volumeLimit", "Volume limit: +18.0 dB");
        // The limit follows the level's scale, tenths included: 70.5 - 80 = -9.5 dB.
        row("MVMAX three digits", {"MVMAX 705"}, "volumeLimit", "Volume limit: -9.5 dB");
        row("MVMAX 80", {"MVMAX 80"}, "volumeLimit", "Volume limit: 0.0 dB");
        // An unreadable limit keeps the last good one instead of clearing it.
        row("MVMAX unreadable", {"MVMAX 98", "MVMAX X"}, "volumeLimit", "Volume limit: +18.0 dB");

        row("mode as reported", {"MSDOLBY DIGITAL"}, "soundMode", "DOLBY DIGITAL");
        row("present mode, then new", {"MSSTEREO", "MSDTS SURROUND"}, "soundMode", "DTS SURROUND");
        row("mode in the case it came", {"msMulti Ch Stereo"}, "soundMode", "Multi Ch Stereo");
        // Quick and smart selects come under MS like the sound modes. They must be sorted out
        // first, or the preset's name would show as the mode.
        row("quick select is no mode", {"MSSTEREO", "MSQUICK1"}, "soundMode", "STEREO");
        row("quick select memory", {"MSQUICK2 MEMORY"}, "soundMode", "");
        row("smart select is no mode", {"MSSTEREO", "MSSMART1"}, "soundMode", "STEREO");
        row("smart select 5 is no mode", {"MSDIRECT", "MSSMART5"}, "soundMode", "DIRECT");
        row("smart select memory", {"MSSMART2 MEMORY"}, "soundMode", "");
        row("smart select in lower case", {"MSSTEREO", "msSmart3"}, "soundMode", "STEREO");
        // MS without a word is no empty mode: DIRECT stays.
        row("MS alone", {"MSDIRECT", "MS"}, "soundMode", "DIRECT");

        row("SLPOFF", {"SLPOFF"}, "sleepTimer", "Sleep: off");
        // Three digits are required, and the text drops the leading zeros: "045" shows 45 min.
        row("SLP045", {"SLP045"}, "sleepTimer", "Sleep: 45 min");
        row("SLP120", {"SLP120"}, "sleepTimer", "Sleep: 120 min");
        row("counting down", {"SLP030", "SLP029"}, "sleepTimer", "Sleep: 29 min");
        row("two digits are no timer", {"SLP45"}, "sleepTimer", "");
        // Letters after SLP, other than OFF, leave the running timer's text as it was.
        row("letters", {"SLP030", "SLPXYZ"}, "sleepTimer", "Sleep: 30 min");

        row("main mute is not zone 2's", {"MUON"}, "zone2Mute", "");
        row("main mute is not zone 3's", {"MUON"}, "zone3Mute", "");

        row("no quick select yet", {}, "quickSelect", "");
        row("MSQUICK3", {"MSQUICK3"}, "quickSelect", "QUICK 3");
        // Zero is kept as a value of its own. It replaces preset 3, and it differs from the state
        // before any report, which has no value.
        row("MSQUICK0 none", {"MSQUICK3", "MSQUICK0"}, "quickSelect", "QUICK 0");
        row("MSSMART2", {"MSSMART2"}, "quickSelect", "SMART 2");
        row("smart in lower case", {"msSmart5"}, "quickSelect", "SMART 5");
        // Number and family change together, so after MSQUICK4 nothing of the earlier SMART is
        // left.
        row("the last line's family", {"MSSMART2", "MSQUICK4"}, "quickSelect", "QUICK 4");
        // A line that ends in MEMORY reports storing, so preset 1 stays the selected one although
        // the line names 2.
        row("memory stores, selects nothing", {"MSQUICK1", "MSQUICK2 MEMORY"}, "quickSelect",
            "QUICK 1");
        // The number 6 is not accepted, and the preset from the line before stays.
        row("MSQUICK6 is none", {"MSQUICK1", "MSQUICK6"}, "quickSelect", "QUICK 1");
        row("MSQUICK alone", {"MSQUICK"}, "quickSelect", "");
        row("Z2 quick select is not the main zone's", {"Z2QUICK1"}, "quickSelect", "");

        // Tone values are two digits with 50 as 0 dB and one unit per dB: 44 - 50 = -6 dB and 56 -
        // 50 = +6 dB.
        row("PSBAS 50 is 0 dB", {"PSBAS 50"}, "bass", "0 dB");
        row("PSBAS 44 lowest", {"PSBAS 44"}, "bass", "-6 dB");
        row("PSBAS 56 highest", {"PSBAS 56"}, "bass", "+6 dB");
        row("PSBAS 49", {"PSBAS 49"}, "bass", "-1 dB");
        row("PSBAS 51", {"PSBAS 51"}, "bass", "+1 dB");
        // 43 would be -7 dB, below the lowest step. Tone values outside 44 to 56 are dropped and
        // the old one stays, unlike a master volume above its top, which is held at the top.
        row("PSBAS below the range", {"PSBAS 50", "PSBAS 43"}, "bass", "0 dB");
        row("PSBAS above the range", {"PSBAS 50", "PSBAS 57"}, "bass", "0 dB");
        row("PSBAS one digit", {"PSBAS 5"}, "bass", "");
        // "505" is not read as 50.5: the tone has no tenths, so a third digit makes the line
        // unreadable.
        row("PSBAS three digits", {"PSBAS 505"}, "bass", "");
        row("PSBAS letters", {"PSBAS 52", "PSBAS UP"}, "bass", "+2 dB");
        // The space belongs to the command. Digits that follow PSBAS directly are not taken as a
        // value.
        row("PSBAS without space", {"PSBAS50"}, "bass", "");
        row("bass in lower case", {"psbas 47"}, "bass", "-3 dB");
        // The PSBAS inside this line belongs to zone 2, so the command must be matched at the
        // start of the line and not just found somewhere in it.
        row("zone 2 bass is not the main zone's", {"Z2PSBAS 56"}, "bass", "");
        row("PSBAS is no treble", {"PSBAS 56"}, "treble", "");
        row("PSTRE 44", {"PSTRE 44"}, "treble", "-6 dB");
        row("PSTRE 56", {"PSTRE 56"}, "treble", "+6 dB");
        row("PSTRE out of range", {"PSTRE 60"}, "treble", "");
        row("PSTONE CTRL ON", {"PSTONE CTRL ON"}, "toneControl", "on");
        row("PSTONE CTRL OFF", {"PSTONE CTRL ON", "PSTONE CTRL OFF"}, "toneControl", "off");
        // A switch changes on ON and OFF. With other words after CTRL the earlier state stays.
        row("PSTONE other", {"PSTONE CTRL ON", "PSTONE CTRL X"}, "toneControl", "on");

        // PSDIL carries either a switch or a level. The rows show that one leaves the other alone:
        // after ON and then 50 the text is "on/0 dB".
        row("PSDIL ON", {"PSDIL ON"}, "dialogueLevel", "on/");
        row("PSDIL OFF", {"PSDIL ON", "PSDIL OFF"}, "dialogueLevel", "off/");
        row("PSDIL 50", {"PSDIL ON", "PSDIL 50"}, "dialogueLevel", "on/0 dB");
        row("PSDIL 53", {"PSDIL 53"}, "dialogueLevel", "/+3 dB");
        // The dialogue level reaches lower than the tone: 38 - 50 = -12 dB is accepted here, while
        // PSBAS 43 is refused above.
        row("PSDIL 38", {"PSDIL 38"}, "dialogueLevel", "/-12 dB");
        row("PSDIL unreadable", {"PSDIL 50", "PSDIL UPX", "PSDIL 5"}, "dialogueLevel", "/0 dB");
        // PSDIL and PSDEH both belong to dialogue but fill separate values, so neither may show up
        // in the other's text.
        row("PSDIL is no enhancer", {"PSDIL ON"}, "dialogueEnhancer", "");
        row("PSDEH OFF", {"PSDEH OFF"}, "dialogueEnhancer", "OFF (enhancer)");
        row("PSDEH LOW", {"PSDEH LOW"}, "dialogueEnhancer", "LOW (enhancer)");
        row("PSDEH MED", {"PSDEH MED"}, "dialogueEnhancer", "MED (enhancer)");
        row("PSDEH HIGH", {"PSDEH LOW", "PSDEH HIGH"}, "dialogueEnhancer", "HIGH (enhancer)");
        // MAX is not one of the four settings, so neither a setting nor the enhancer flag is
        // recorded.
        row("PSDEH other", {"PSDEH MAX"}, "dialogueEnhancer", "");
        row("PSDEH is no dialogue level", {"PSDEH MED"}, "dialogueLevel", "/");

        row("PSDYNEQ ON", {"PSDYNEQ ON"}, "dynamicEq", "on");
        row("PSDYNEQ OFF", {"PSDYNEQ ON", "PSDYNEQ OFF"}, "dynamicEq", "off");
        // PSDYNEQ and PSDYNVOL have their first five letters in common, so the full command must
        // match before a value is stored.
        row("PSDYNVOL is no dynamic EQ", {"PSDYNVOL MED"}, "dynamicEq", "");
        row("PSDYNVOL HEV", {"PSDYNVOL HEV"}, "dynamicVolume", "HEV");
        row("PSDYNVOL LIT", {"PSDYNVOL LIT"}, "dynamicVolume", "LIT");
        // ON is a valid word for the dynamic EQ but not for the dynamic volume, which keeps MED.
        row("PSDYNVOL other", {"PSDYNVOL MED", "PSDYNVOL ON"}, "dynamicVolume", "MED");
        row("ECOAUTO", {"ECOAUTO"}, "eco", "AUTO");
        row("ECOON", {"ECOON"}, "eco", "ON");
        row("ECOOFF", {"ECOON", "ECOOFF"}, "eco", "OFF");
        // A query that comes back as a line carries no setting and must not wipe out the known
        // one.
        row("ECO other", {"ECOON", "ECO?"}, "eco", "ON");

        row("MNMEN ON", {"MNMEN ON"}, "setupMenu", "on");
        row("MNMEN OFF", {"MNMEN ON", "MNMEN OFF"}, "setupMenu", "off");
        row("MNMEN alone", {"MNMEN"}, "setupMenu", "");
        // The command and its word need the space between them, so this line does not count as ON.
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

    // Zones 2 and 3 read their lines alike, each from the lines with its own prefix: "Z@" in a
    // line stands for the zone's prefix, "Z#" for the other zone's, "@" in a text for its number.
    void zoneShownText_data() {
        QTest::addColumn<int>("zone");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("text");
        // The same table is added once for each zone with the roles swapped, so a mix-up between
        // the zones fails in at least one direction.
        for (const int zone : {2, 3}) {
            const QByteArray own = "Z" + QByteArray::number(zone);
            const QByteArray other = zone == 2 ? "Z3" : "Z2";
            // The lambda captures this round's prefixes by reference. That holds because it is not
            // used beyond the round.
            const auto row = [&](const char* name, std::initializer_list<const char*> lines,
                                 const char* part, const char* text) {
                Lines received;
                for (const char* line : lines) {
                    // Each literal is copied before the placeholders are replaced. In zone 3's
                    // round "Z@55" becomes "Z355" and "Z#ON" becomes "Z2ON".
                    received << QByteArray(line).replace("Z@", own).replace("Z#", other);
                }
                // The zone's number goes into the row's name, because otherwise the two rounds
                // would add rows with the same names.
                QTest::addRow("zone %d: %s", zone, name)
                    << zone << received << QString::fromLatin1(part)
                    << QString::fromLatin1(text).replace('@', QString::number(zone));
            };
            row("ON", {"Z@ON"}, "Power", "ZONE @ ON");
            row("OFF", {"Z@ON", "Z@OFF"}, "Power", "ZONE @ OFF");
            row("level", {"Z@55"}, "Volume", "-25.0 dB");
            // Zone levels follow the main volume's rule: "555" is 55.5, and 55.5 - 80 = -24.5 dB.
            row("half step", {"Z@555"}, "Volume", "-24.5 dB");
            row("minimum", {"Z@00"}, "Volume", "---");
            row("volume is no source", {"Z@55"}, "Source", "");
            row("CD", {"Z@CD"}, "Source", "CD");
            row("SOURCE follows main", {"Z@SOURCE"}, "Source", "Main zone source");
            row("source word as reported", {"Z@USB/IPOD"}, "Source", "USB/IPOD");
            row("power is no source", {"Z@CD", "Z@ON"}, "Source", "CD");
            // Sleep lines carry the zone's prefix and then a word, much like a source. CD must
            // survive both of them.
            row("sleep is no source", {"Z@CD", "Z@SLP030", "Z@SLPOFF"}, "Source", "CD");
            row("quick select is no source", {"Z@QUICK1"}, "Source", "");
            row("mute is no source", {"Z@MUON"}, "Source", "");
            row("MUON", {"Z@MUON"}, "Mute", "muted");
            row("MUOFF", {"Z@MUON", "Z@MUOFF"}, "Mute", "not muted");
            row("other MU line", {"Z@MUXYZ"}, "Mute", "");
            row("prefix alone", {"Z@"}, "Source", "");
            // The other zone's lines leave this one alone.
            row("other zone's power", {"Z@OFF", "Z#ON"}, "Power", "ZONE @ OFF");
            // The two levels differ on purpose: 40 - 80 = -40.0 dB is this zone's, and a mix-up
            // would show 55 - 80 = -25.0 dB.
            row("other zone's level", {"Z@40", "Z#55"}, "Volume", "-40.0 dB");
            row("other zone's source", {"Z@CD", "Z#TUNER"}, "Source", "CD");
            row("other zone's mute", {"Z@MUOFF", "Z#MUON"}, "Mute", "not muted");
            // Nothing here is meant for the zone under test, so its power stays unreported instead
            // of reading OFF.
            row("other zone only", {"Z#ON", "Z#55", "Z#CD", "Z#MUON"}, "Power", "");
        }
    }
    void zoneShownText() {
        QFETCH(int, zone);
        QFETCH(Lines, lines);
        QFETCH(QString, part);
        QFETCH(QString, text);
        ReceiverState state;
        receive(state, lines);
        // Puts the two columns together into the name that shown() takes apart again: 2 and
        // "Power" give "zone2Power".
        QCOMPARE(shown(state, QStringLiteral("zone%1%2").arg(zone).arg(part)), text);
    }

    // Only an input's word is a zone's source: after "CD" the zone's other lines keep "CD",
    // another input's word replaces it. Zone 3 the same as zone 2.
    void zoneSourceIsAnInput_data() {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("source");
        for (const int zone : {2, 3}) {
            // The second argument is the source expected after the line. "CD" means that the
            // source set beforehand stays.
            const auto row = [zone](const char* rest, const char* source) {
                // The line also serves as the row's name, so a failure shows directly which line
                // was misread.
                const QByteArray line = (zone == 2 ? "Z2" : "Z3") + QByteArray(rest);
                QTest::newRow(line.constData()) << zone << line << QString::fromLatin1(source);
            };
            // The zone's lines that are no source.
            row("CSST", "CD");
            // This word is followed by a value. Neither the whole rest nor its first word may be
            // taken as a source.
            row("CVFL 50", "CD");
            row("CVEND", "CD");
            row("HPFOFF", "CD");
            row("PSBAS 50", "CD");
            row("PSTRE 44", "CD");
            row("HDA THR", "CD");
            row("STBY2H", "CD");
            row("SMART1", "CD");
            row("QUICK2", "CD");
            row("SLP030", "CD");
            row("ON", "CD");
            row("OFF", "CD");
            row("55", "CD");
            row("MUON", "CD");
            row("", "CD");
            // These two check that a whole word is compared: CDX starts with a known input, and
            // AUX8 is one past the last AUX listed below.
            row("CDX", "CD");
            row("AUX8", "CD");
            // The inputs' words.
            row("CD", "CD");
            row("PHONO", "PHONO");
            row("TUNER", "TUNER");
            row("DVD", "DVD");
            row("BD", "BD");
            row("TV", "TV");
            row("SAT/CBL", "SAT/CBL");
            // SAT and SAT/CBL are separate inputs, as are USB and USB/IPOD, so the shorter word
            // must not swallow the longer one.
            row("SAT", "SAT");
            row("MPLAY", "MPLAY");
            row("GAME", "GAME");
            row("HDRADIO", "HDRADIO");
            row("NET", "NET");
            row("PANDORA", "PANDORA");
            row("SIRIUSXM", "SIRIUSXM");
            row("SPOTIFY", "SPOTIFY");
            row("LASTFM", "LASTFM");
            row("FLICKR", "FLICKR");
            row("IRADIO", "IRADIO");
            row("SERVER", "SERVER");
            row("FAVORITES", "FAVORITES");
            row("AUX1", "AUX1");
            row("AUX7", "AUX7");
            row("BT", "BT");
            row("USB/IPOD", "USB/IPOD");
            row("USB", "USB");
            row("IPD", "IPD");
            row("IRP", "IRP");
            row("FVP", "FVP");
            row("NETHOME", "NETHOME");
            // SOURCE is a valid source word that names no input of its own. It shows a text of its
            // own, while the code remains SOURCE.
            row("SOURCE", "Main zone source");
        }
        // A source sent in mixed case keeps that spelling in the text, while its code is in
        // capitals. These rows check both at once.
        QTest::newRow("z2Tuner") << 2 << QByteArray("z2Tuner") << QStringLiteral("Tuner");
        QTest::newRow("z3Tuner") << 3 << QByteArray("z3Tuner") << QStringLiteral("Tuner");
    }
    void zoneSourceIsAnInput() {
        QFETCH(int, zone);
        QFETCH(QByteArray, line);
        QFETCH(QString, source);
        ReceiverState state;
        // The zone starts at CD, so a line that is wrongly taken as a source, or that clears it,
        // is noticed.
        state.HandleResponse(zone == 2 ? "Z2CD" : "Z3CD");
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.HandleResponse(line);
        QCOMPARE(state.zone(zone).sourceText(), source);
        // The line may send no signal, or one about another part: Z2ON announces the zone's power.
        // So the source's flag is tested, not the number of signals.
        const auto what = spy.isEmpty() ? ReceiverState::Changes()
                                        : spy.first().first().value<ReceiverState::Changes>();
        // zoneChange() gives the flag for this zone and part. It must be set exactly when the
        // source differs from CD; the row that sends CD again therefore expects no change.
        QCOMPARE(bool(what & ReceiverState::zoneChange(zone, ZoneState::Source)),
                 source != QLatin1String("CD"));
        // The source's code, as its command takes it.
        const QByteArray code = source == QLatin1String("Main zone source")
                                    ? QByteArray("SOURCE")
                                    : source.toUpper().toLatin1();
        // The code is compared apart from the text: "Tuner" must be stored as TUNER, and a zone
        // that follows the main one as SOURCE.
        QCOMPARE(state.zone(zone).source(), code);
        QCOMPARE(state.zone(zone == 2 ? 3 : 2).sourceText(), QString());  // the other zone's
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
        // The scale value treats the whole range from 99 up as the minimum, so 995 gives 0.0 and
        // not 99.5.
        QTest::newRow("995 is the minimum") << QByteArray("995") << 0.0;
        // 98.5 is limited to the top of the scale, so readers of the value do not get more than
        // 98.
        QTest::newRow("985 is the top") << QByteArray("985") << 98.0;
    }
    void levelOnTheScale() {
        QFETCH(QByteArray, digits);
        QFETCH(double, value);
        const std::optional<ReceiverLevel> level = ReceiverLevel::fromDigits(digits);
        // The test stops here if the digits were refused, so the lines below can dereference the
        // level.
        QVERIFY(level);
        QCOMPARE(level->scaleValue(), value);
    }

    // Each line says what it changed, once, and only when it did.
    void changes_data() {
        QTest::addColumn<QByteArray>("line");
        // Stored as int because several flags can be joined in one row and 0 means that no signal
        // may be sent.
        QTest::addColumn<int>("changes");
        QTest::newRow("MV") << QByteArray("MV50") << int(ReceiverState::Volume);
        QTest::newRow("MVMAX") << QByteArray("MVMAX 98") << int(ReceiverState::VolumeLimit);
        QTest::newRow("MS") << QByteArray("MSSTEREO") << int(ReceiverState::SoundMode);
        // Quick and smart selects are announced by the same flag, as they fill the same preset.
        QTest::newRow("MSQUICK") << QByteArray("MSQUICK1") << int(ReceiverState::QuickSelect);
        QTest::newRow("MSSMART") << QByteArray("MSSMART1") << int(ReceiverState::QuickSelect);
        // Storing a preset changes nothing that is shown, so no signal is due.
        QTest::newRow("MSQUICK MEMORY") << QByteArray("MSQUICK1 MEMORY") << 0;
        QTest::newRow("PSBAS") << QByteArray("PSBAS 45") << int(ReceiverState::Tone);
        QTest::newRow("PSTRE") << QByteArray("PSTRE 45") << int(ReceiverState::Tone);
        // Bass, treble and the tone switch share one flag, so a listener has to read all three
        // again.
        QTest::newRow("PSTONE") << QByteArray("PSTONE CTRL ON") << int(ReceiverState::Tone);
        QTest::newRow("PSDIL") << QByteArray("PSDIL ON") << int(ReceiverState::Dialogue);
        QTest::newRow("PSDIL level") << QByteArray("PSDIL 52") << int(ReceiverState::Dialogue);
        QTest::newRow("PSDEH") << QByteArray("PSDEH LOW") << int(ReceiverState::Dialogue);
        QTest::newRow("PSDYNEQ") << QByteArray("PSDYNEQ ON") << int(ReceiverState::DynamicAudio);
        QTest::newRow("PSDYNVOL") << QByteArray("PSDYNVOL MED") << int(ReceiverState::DynamicAudio);
        // ECO is announced together with the dynamic EQ and volume, under their common flag.
        QTest::newRow("ECO") << QByteArray("ECOAUTO") << int(ReceiverState::DynamicAudio);
        QTest::newRow("MNMEN") << QByteArray("MNMEN ON") << int(ReceiverState::SetupMenu);
        QTest::newRow("other PS") << QByteArray("PSMULTEQ:AUDYSSEY") << 0;
        QTest::newRow("SLP") << QByteArray("SLP030") << int(ReceiverState::SleepTimer);
        QTest::newRow("Z2ON") << QByteArray("Z2ON") << int(ReceiverState::Zone2Power);
        QTest::newRow("Z2 level") << QByteArray("Z245") << int(ReceiverState::Zone2Volume);
        QTest::newRow("Z2MU") << QByteArray("Z2MUOFF") << int(ReceiverState::Zone2Mute);
        QTest::newRow("Z2 source") << QByteArray("Z2TUNER") << int(ReceiverState::Zone2Source);
        // A channel level has the zone's prefix but matches no part the state keeps, so the line
        // is silent.
        QTest::newRow("Z2 channel level") << QByteArray("Z2CVFL 50") << 0;
        QTest::newRow("Z3ON") << QByteArray("Z3ON") << int(ReceiverState::Zone3Power);
        QTest::newRow("Z3 level") << QByteArray("Z345") << int(ReceiverState::Zone3Volume);
        QTest::newRow("Z3MU") << QByteArray("Z3MUOFF") << int(ReceiverState::Zone3Mute);
        QTest::newRow("Z3 source") << QByteArray("Z3TUNER") << int(ReceiverState::Zone3Source);
        QTest::newRow("Z3 channel level") << QByteArray("Z3CVFL 50") << 0;
        // One SI line touches four parts, and they must come joined in a single signal. Inputs is
        // not among them, as CD is already one of the window's sources.
        QTest::newRow("SI") << QByteArray("SICD")
                            << int(ReceiverState::Source | ReceiverState::StatusText |
                                   ReceiverState::Controls | ReceiverState::ReportedInput);
        QTest::newRow("MU") << QByteArray("MUON") << int(ReceiverState::Mute);
        // The first line of a list already changes the inputs. It does not wait for the END line.
        QTest::newRow("SSFUN") << QByteArray("SSFUNSAT/CBL Sky Q") << int(ReceiverState::Inputs);
        QTest::newRow("SSSOD") << QByteArray("SSSODDVD DEL") << int(ReceiverState::Inputs);
        // An END without any input before it leaves the inputs as they are, so nothing is
        // announced, although the list then counts as reported.
        QTest::newRow("SSFUN END alone") << QByteArray("SSFUN END") << 0;
        QTest::newRow("other") << QByteArray("PWON") << 0;
    }
    void changes() {
        QFETCH(QByteArray, line);
        QFETCH(int, changes);
        ReceiverState state;
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.HandleResponse(line);
        // Even a line that changes several parts sends exactly one signal, with the flags joined.
        QCOMPARE(spy.size(), changes ? 1 : 0);
        if (changes) {
            QCOMPARE(int(spy.first().first().value<ReceiverState::Changes>()), changes);
        }
        state.HandleResponse(line);  // the same again changes nothing
        // The count still includes the first line's signal, so the same number proves that the
        // repetition was silent.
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
        // DVD is not one of the window's sources, so the source stays unknown there. That an SI
        // line came since the connect is enough.
        QTest::newRow("unknown source word")
            << Lines{"connect", "SIDVD", "MV50", "MUOFF"} << QByteArray("MS?\r");
        // A source the window has survives a connect, so CD still counts without a new SI line.
        QTest::newRow("source kept from before the connect")
            << Lines{"SICD", "connect", "MV50", "MUOFF"} << QByteArray("MS?\r");
        // Here the source was known just by the SI line, and the connect forgets that line. The
        // queries wait until a new one comes.
        QTest::newRow("source word from before the connect")
            << Lines{"SIDVD", "connect", "MV50", "MUOFF"} << QByteArray();
    }
    void extraQueryWaitsForTheFirstAnswers() {
        QFETCH(Lines, lines);
        QFETCH(QByteArray, query);
        ReceiverState state;
        for (const QByteArray& line : lines) {
            // The word is a marker of this table and is not passed on as a received line.
            if (line == "connect") {
                state.linkEstablished();
            } else {
                state.HandleResponse(line);
            }
        }
        // The queries object is made after the lines. It judges by the state handed to it, not by
        // signals it might have missed.
        ExtraQueries queries;
        QCOMPARE(tick(queries, state), query);
    }

    // A script of query ticks ("> query expected", ">" for none) and received lines ("< line").
    void extraQueriesInTurn_data() {
        QTest::addColumn<Lines>("script");
        // Quick select, tone, dialogue, dynamic EQ and volume, ECO and the menu answered before.
        QTest::addColumn<bool>("laterAnswered");
        // The comma at the end leaves an empty last piece when the string is split, which script()
        // takes off again.
        const QByteArray listsAnswered = "<SSFUN END,<SSSOD END,";
        const QByteArray zone3Answered = "<Z3OFF,<Z3MUOFF,";
        // Puts the answers given beforehand in front of the row's own steps: "<SSFUN END,<SSSOD
        // END," becomes two received lines, followed by the rest.
        auto script = [](const QByteArray& first, const Lines& rest) {
            Lines lines = first.split(',');
            lines.removeLast();
            return lines + rest;
        };
        // The turn is MS?, SLP?, Z2?, Z2MU?, Z3?, Z3MU?, then MS? again. An answered query is
        // skipped when its turn comes, so after MSSTEREO and Z2MUOFF the next is Z2?, then Z3?,
        // then none.
        QTest::newRow("one per tick, answered ones dropped")
            << script(listsAnswered, {">MS?", ">SLP?", "<SLPOFF", ">Z2?", ">Z2MU?", ">Z3?",
                                      ">Z3MU?", "<Z3MUON", ">MS?", "<MSSTEREO", "<Z2MUOFF", ">Z2?",
                                      "<Z2ON", ">Z3?", "<Z3OFF", ">", ">"})
            << true;
        // SLP?, Z2? and both of zone 3's queries are answered before they are asked. MS? and Z2MU?
        // are left and alternate until MSDIRECT takes one away.
        QTest::newRow("lines that came unasked count as answers")
            << script(listsAnswered, {"<Z2CD", "<SLP030", "<Z3TUNER", "<Z3MUOFF", ">MS?", ">Z2MU?",
                                      ">MS?", "<MSDIRECT", ">Z2MU?"})
            << true;
        QTest::newRow("a zone's level answers its status query")
            << script(listsAnswered,
                      {"<MSSTEREO", "<SLPOFF", "<Z2MUON", "<Z255", "<Z3MUON", "<Z345", ">"})
            << true;
        // The input lists are unanswered here too, but the script ends before their turn comes.
        QTest::newRow("quick selects and zone sleep are no answers")
            << Lines{"<MSQUICK1", "<Z2SLP030", "<Z3SLP030", "<SLP?", ">MS?",
                     ">SLP?",     ">Z2?",      ">Z2MU?",    ">Z3?"}
            << true;
        // Zone 2 is complete, yet both of zone 3's queries stay open and go out by turns.
        QTest::newRow("one zone's lines answer nothing of the other")
            << script(listsAnswered,
                      {"<MSSTEREO", "<SLPOFF", "<Z2ON", "<Z2MUOFF", ">Z3?", ">Z3MU?", ">Z3?"})
            << true;
        // A single SSFUN input does not complete the names list, so SSFUN ? comes round again.
        // SSSOD ? does not, because its END arrived in between.
        QTest::newRow("lists: one per tick, answered ones dropped")
            << script(zone3Answered,
                      {">MS?", ">SLP?", "<SLPOFF", ">Z2?", ">Z2MU?", ">SSFUN ?", "<SSFUNCD CD",
                       ">SSSOD ?", "<SSSODCD USE", "<SSSOD END", ">MS?", "<MSSTEREO", "<Z2MUOFF",
                       ">Z2?", ">SSFUN ?", "<SSFUN END", "<Z2ON", ">", ">"})
            << true;
        QTest::newRow("lists: lines that came unasked count as answers")
            << script(zone3Answered, {"<Z2CD", "<SLP030", ">MS?", ">Z2MU?", ">SSFUN ?", ">SSSOD ?",
                                      ">MS?", "<MSDIRECT", ">Z2MU?"})
            << true;
        // After SSSOD END just one query is open, so SSFUN ? goes out on consecutive ticks until
        // its own END comes.
        QTest::newRow("a list answers at its END")
            << script(zone3Answered, {"<MSSTEREO", "<SLPOFF", "<Z2ON", "<Z2MUOFF", ">SSFUN ?",
                                      "<SSFUNCD CD", ">SSSOD ?", "<SSSODCD USE", ">SSFUN ?",
                                      "<SSSOD END", ">SSFUN ?", "<SSFUN END", ">"})
            << true;
        Lines noZones{"<MSSTEREO", "<SLPOFF", "<SSFUN END", "<SSSOD END"};
        // Four queries are open and each is counted separately. With a limit of five this makes 20
        // ticks before the turn runs dry.
        for (int round = 0; round < ExtraQueries::MaxUnanswered; ++round) {
            noZones << ">Z2?"
                    << ">Z2MU?"
                    << ">Z3?"
                    << ">Z3MU?";
        }
        // Answers that arrive after the limit are taken, but they do not start the given-up mute
        // queries again.
        noZones << ">"
                << "<Z2ON"
                << "<Z3ON"
                << ">";
        QTest::newRow("given up after five unanswered") << noZones << true;
        Lines noZone3{"<MSSTEREO", "<SLPOFF", "<Z2ON", "<Z2MUOFF", "<SSFUN END", "<SSSOD END"};
        // With zone 2 answered, the two queries of zone 3 use up their own limits alone.
        for (int round = 0; round < ExtraQueries::MaxUnanswered; ++round) {
            noZone3 << ">Z3?"
                    << ">Z3MU?";
        }
        noZone3 << ">";
        QTest::newRow("zone 3 given up, zone 2 answered") << noZone3 << true;
        Lines noLists{"<MSSTEREO", "<SLPOFF", "<Z2ON", "<Z2MUOFF", "<Z3ON", "<Z3MUOFF"};
        // The same limit holds for the lists: a receiver that sends no END line is asked for each
        // list MaxUnanswered times and then left alone.
        for (int round = 0; round < ExtraQueries::MaxUnanswered; ++round) {
            noLists << ">SSFUN ?"
                    << ">SSSOD ?";
        }
        noLists << ">"
                << ">";
        QTest::newRow("input lists given up after five unanswered") << noLists << true;

        const Lines zoneAnswered{"<MSSTEREO", "<SLPOFF",  "<Z2ON",      "<Z2MUOFF",
                                 "<Z3OFF",    "<Z3MUOFF", "<SSFUN END", "<SSSOD END"};
        // This is the order after the modes, zones and lists. MSQUICK0 answers although it selects
        // nothing, so no MSSMART ? follows. MNMEN? is asked twice because no answer came after the
        // first time.
        QTest::newRow("quick select, tone, dialogue, dynamic EQ and volume, ECO, menu")
            << zoneAnswered + Lines{">MSQUICK ?",   ">PSBAS ?",       "<PSBAS 50",
                                    ">PSTRE ?",     ">PSTONE CTRL ?", ">PSDIL ?",
                                    ">PSDYNEQ ?",   ">PSDYNVOL ?",    ">ECO?",
                                    ">MNMEN?",      "<MSQUICK0",      "<PSDIL OFF",
                                    ">PSTRE ?",     "<PSTRE 51",      "<PSTONE CTRL OFF",
                                    "<PSDYNEQ OFF", "<PSDYNVOL LIT",  "<ECOOFF",
                                    ">MNMEN?",      "<MNMEN OFF",     ">"}
            << false;
        // Each tick for a preset or for dialogue takes the other of its two queries: MSQUICK ?
        // then MSSMART ?, and PSDIL ? then PSDEH ?. An answer from either family settles the pair,
        // so MSSMART2 ends both preset queries.
        QTest::newRow("smart select and dialogue enhancer are asked in turn")
            << zoneAnswered + Lines{"<PSBAS 50",     "<PSTRE 50",  "<PSTONE CTRL ON", "<PSDYNEQ ON",
                                    "<PSDYNVOL OFF", "<ECOON",     "<MNMEN OFF",      ">MSQUICK ?",
                                    ">PSDIL ?",      ">MSSMART ?", "<MSSMART2",       ">PSDEH ?",
                                    "<PSDEH LOW",    ">"}
            << false;
        Lines neither =
            zoneAnswered + Lines{"<PSBAS 50",     "<PSTRE 50", "<PSTONE CTRL ON", "<PSDYNEQ ON",
                                 "<PSDYNVOL OFF", "<ECOON",    "<MNMEN OFF"};
        // One round goes through both pairs twice, so each of the four commands is sent once per
        // round. A pair is therefore asked 2 * MaxUnanswered times in all.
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
        // Without these answers, the later queries would fill the ticks where most rows expect an
        // empty one.
        if (laterAnswered) {
            receive(state, AudioAndMenuAnswered);
        }
        ExtraQueries queries;
        for (qsizetype step = 0; step < script.size(); ++step) {
            const QByteArray& entry = script[step];
            if (entry.startsWith('<')) {
                state.HandleResponse(entry.mid(1));
            } else {
                // The script's entries have no carriage return, while tick() adds one to a query.
                // An entry of just ">" expects no query at all.
                const QByteArray expected = entry.size() > 1 ? entry.mid(1) + '\r' : QByteArray();
                // A script has many ticks with the same query, so the message names the step at
                // which it went wrong.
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
        // These five are offered when the receiver has named nothing else, and they come first, in
        // this order.
        const QByteArray window = "CD,TUNER,USB,IRADIO,SERVER";
        QTest::newRow("none") << Lines{} << window << QByteArray();
        QTest::newRow("window source") << Lines{"SICD"} << window << QByteArray("CD");
        QTest::newRow("new input") << Lines{"SIDVD"} << window + ",DVD" << QByteArray("DVD");
        // CD is already among the five and adds nothing. DVD and BD are appended in the order they
        // came, and the reported input is the last one.
        QTest::newRow("after the source is known")
            << Lines{"SICD", "SIDVD", "SIBD"} << window + ",DVD,BD" << QByteArray("BD");
        // The second SIDVD adds no entry and does not move the first, but it does make DVD the
        // reported input again.
        QTest::newRow("each once")
            << Lines{"SIDVD", "SIBD", "SIDVD"} << window + ",DVD,BD" << QByteArray("DVD");
        // The input's code is stored in capitals, however the line was written.
        QTest::newRow("lower case")
            << Lines{"sisat/cbl"} << window + ",SAT/CBL" << QByteArray("SAT/CBL");
        // An empty word, a question mark, a space inside the word or a control character makes it
        // no input. Neither the list nor the reported input changes.
        QTest::newRow("no word") << Lines{"SI", "SI?", "SIA B", "SI\x01X"} << window
                                 << QByteArray();
        QTest::newRow("too long") << Lines{"SI" + QByteArray(17, 'A')} << window << QByteArray();
        Lines many;
        QByteArray kept = window;
        for (int i = 0; i < 70; ++i) {
            many.append("SIIN" + QByteArray::number(i));
            // The window's five sources use up part of the limit. With 64 in all, 59 remain, so
            // IN0 to IN58 are kept. The reported input still follows to IN69.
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
        // The lines may send several signals. Their flags are joined, as the checks below ask
        // whether a part was announced at all.
        for (const QList<QVariant>& signal : spy) {
            announced |= signal.first().value<ReceiverState::Changes>();
        }
        // The inputs are announced exactly when the list has grown beyond the window's five
        // sources.
        QCOMPARE(announced.testFlag(ReceiverState::Inputs), state.inputs().size() > 5);
        QCOMPARE(announced.testFlag(ReceiverState::ReportedInput), !reported.isEmpty());
        QByteArrayList listed;
        for (const ReceiverInput& input : state.inputs()) {
            // An SI line gives no name, so the code stands in for it.
            QCOMPARE(input.name, QString::fromLatin1(input.code));
            listed.append(input.code);
        }
        QCOMPARE(listed.join(','), codes);
        QCOMPARE(state.reportedInput(), reported);
    }

    // The receiver's own lists replace the fallback: its inputs in its order, under the names the
    // user gave them, without those marked DEL. "code=name" per input, in the list's order.
    void inputsFromLists_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("inputs");
        const QString fallback = "CD=CD,TUNER=TUNER,USB=USB,IRADIO=IRADIO,SERVER=SERVER";
        // These lines give a code and a name, split at the first space, so "Sky Q" keeps its own
        // space.
        const Lines names{"SSFUNCD CD", "SSFUNDVD DVD", "SSFUNSAT/CBL Sky Q",
                          "SSFUNMPLAY Media Player", "SSFUN END"};
        // The same inputs in the use list, where DVD is the one marked DEL.
        const Lines use{"SSSODCD USE", "SSSODDVD DEL", "SSSODSAT/CBL USE", "SSSODMPLAY USE",
                        "SSSOD END"};
        const QString inUse = "CD=CD,SAT/CBL=Sky Q,MPLAY=Media Player";
        QTest::newRow("renamed") << names << "CD=CD,DVD=DVD,SAT/CBL=Sky Q,MPLAY=Media Player";
        QTest::newRow("DEL not offered") << names + use << inUse;
        // The two lists may arrive in either order with the same result: the names list sets the
        // order, and the use list just takes DVD out.
        QTest::newRow("use list first, names list's order") << use + names << inUse;
        // Without a names list the codes serve as names, and the use list's own order is followed.
        QTest::newRow("use list alone") << use << "CD=CD,SAT/CBL=SAT/CBL,MPLAY=MPLAY";
        // CD, SAT/CBL and MPLAY are missing from this use list and are still offered. It takes an
        // explicit DEL to remove an input.
        QTest::newRow("input only the use list names comes last")
            << names + Lines{"SSSODBT USE", "SSSODDVD DEL", "SSSOD END"}
            << "CD=CD,SAT/CBL=Sky Q,MPLAY=Media Player,BT=BT";
        // Codes outside the known input words are accepted from a list, so an input new to the
        // program can still be offered.
        QTest::newRow("unknown input")
            << Lines{"SSFUNXYZ-9 Attic", "SSFUNNET HEOS Music", "SSFUN END"}
            << "XYZ-9=Attic,NET=HEOS Music";
        QTest::newRow("letter case: code upper, name as sent")
            << Lines{"ssfunsat/cbl sky q", "sssodsat/cbl use", "SSSOD END"} << "SAT/CBL=sky q";
        // A missing name and one made of blanks are treated alike: the code is shown.
        QTest::newRow("no name") << Lines{"SSFUNCD", "SSFUNBD  \t ", "SSFUN END"} << "CD=CD,BD=BD";
        // Control characters and runs of blanks become one space, and the ends are trimmed. Other
        // bytes vanish without leaving a space, as in "[2JAux". The literals are split after some
        // escapes because a following letter such as d or A would be read as another hex digit.
        QTest::newRow("names cleaned") << Lines{"SSFUNTV  TV\t\tAudio  ", "SSFUNBD Blu\x01ray\x7f",
                                                "SSFUNGAME \xE2\x80\xAE"
                                                "dlrow\xE2\x80\xAC Game\xE2\x80\x8B",
                                                "SSFUNAUX1 \x1b[2J\xE2\x81\xA6"
                                                "Aux\xE2\x81\xA9",
                                                "SSFUN END"}
                                       << "TV=TV Audio,BD=Blu ray,GAME=dlrow Game,AUX1=[2JAux";
        // The name is cut after 64 characters, so a very long line cannot fill the window.
        QTest::newRow("long name cut")
            << Lines{"SSFUNCD " + QByteArray(300, 'n')} << "CD=" + QString(64, u'n');
        // Each of the two invalid bytes becomes one replacement character and the readable rest is
        // kept. The line is not dropped.
        QTest::newRow("invalid UTF-8 name") << Lines{"SSFUNCD \xff\xfe" "CD"}
                                            << QString::fromUtf8("CD=\xEF\xBF\xBD\xEF\xBF\xBD" "CD");
        // None of these counts as an entry: the code is missing, malformed or too long, or the
        // word after it is neither USE nor DEL. Thus the fallback stays in use.
        QTest::newRow("no input lines") << Lines{"SSFUN ?",
                                                 "SSFUN",
                                                 "SSFUN\x01X Name",
                                                 "SSFUN" + QByteArray(17, 'A') + " Long",
                                                 "SSSODCD MAYBE",
                                                 "SSSODCD",
                                                 "SSSOD ?",
                                                 "SSFUX CD",
                                                 "SS"}
                                        << fallback;
        // The first answer is shown as it comes in, so a lost END line does not hide the inputs.
        QTest::newRow("a list without its END is used")
            << Lines{"SSFUNCD Disc", "SSFUNBD Blu-ray"} << "CD=Disc,BD=Blu-ray";
        QTest::newRow("END alone keeps the fallback")
            << Lines{"SSFUN END", "SSSOD END"} << fallback;
        // The repeated CD updates its entry in place. It neither moves behind BD nor appears
        // twice.
        QTest::newRow("a code twice keeps its place, later name")
            << Lines{"SSFUNCD Disc", "SSFUNBD Blu-ray", "SSFUNCD Player", "SSFUN END"}
            << "CD=Player,BD=Blu-ray";
        // Once a complete list is held, a new one is collected aside. The old names stay until the
        // new END line, so the window does not show half a list.
        QTest::newRow("a second answer waits for its END")
            << Lines{"SSFUNCD Disc", "SSFUNBD Blu-ray", "SSFUN END", "SSFUNCD Player"}
            << "CD=Disc,BD=Blu-ray";
        // At the second END the new list takes over whole: BD is gone because the second answer
        // did not name it.
        QTest::newRow("a second answer replaces the first")
            << Lines{"SSFUNCD Disc", "SSFUNBD Blu-ray", "SSFUN END", "SSFUNCD Player", "SSFUN END"}
            << "CD=Player";
        // DVD came from the fallback and is dropped when the list arrives. BT comes after the list
        // and is not added either.
        QTest::newRow("an SI line adds nothing to a receiver's list")
            << Lines{"SIDVD", "SSFUNCD Disc", "SSFUN END", "SIBT"} << "CD=Disc";
        QTest::newRow("a receiver that answers neither")
            << Lines{"SIDVD", "MV50", "MUOFF"} << fallback + ",DVD=DVD";
        Lines many;
        Lines manyUse;
        QStringList kept;
        // Far more entries than the limit: the first MaxInputs are expected, IN0 to IN63, and the
        // use list names codes that do not appear in the names list.
        for (int i = 0; i < 10000; ++i) {
            many << "SSFUNIN" + QByteArray::number(i) + " Input " + QByteArray::number(i);
            manyUse << "SSSODUSE" + QByteArray::number(i) + " USE";
            if (i < InputList::MaxInputs) {
                kept << QStringLiteral("IN%1=Input %1").arg(i);
            }
        }
        QTest::newRow("10,000 inputs, 64 kept") << many + Lines{"SSFUN END"} << kept.join(',');
        // The use list's extra inputs would be appended at the end, but the names list has already
        // filled all places.
        QTest::newRow("two long lists, 64 kept")
            << many + manyUse + Lines{"SSFUN END", "SSSOD END"} << kept.join(',');
    }

    void inputsFromLists() {
        QFETCH(Lines, lines);
        QFETCH(QString, inputs);
        ReceiverState state;
        QSignalSpy spy(&state, &ReceiverState::changed);
        receive(state, lines);
        QStringList listed;
        for (const ReceiverInput& input : state.inputs()) {
            listed << QString::fromLatin1(input.code) + u'=' + input.name;
            // A lookup by code must give the same name as the entry in the list.
            QCOMPARE(state.inputName(input.code), input.name);
        }
        QCOMPARE(listed.join(','), inputs);
        // An input beyond the limit is not kept, not even its name.
        QCOMPARE(state.inputName("IN9999"), QStringLiteral("IN9999"));
        // A row whose expected text starts with the window's own sources is a fallback row. Any
        // other text can come just from the receiver's lists.
        const bool fromList = !inputs.startsWith(QLatin1String("CD=CD,TUNER=TUNER,USB="));
        bool announced = false;
        for (const QList<QVariant>& signal : spy) {
            announced |=
                signal.first().value<ReceiverState::Changes>().testFlag(ReceiverState::Inputs);
        }
        // A fallback row changes the inputs just where an SI line added DVD. Otherwise the list is
        // what it was at the start and nothing may be announced.
        QCOMPARE(announced, fromList || inputs.contains(QLatin1String("DVD")));
        // A list counts as reported once its END line has come. Until then the inputs may already
        // be in use while the query still goes on.
        QCOMPARE(state.reported(ReceiverState::InputNamesReport), lines.contains("SSFUN END"));
        QCOMPARE(state.reported(ReceiverState::InputUseReport), lines.contains("SSSOD END"));
    }

    // A zone's source may be any input of the receiver's list, and its name is the user's.
    void zoneInputFromTheList() {
        ReceiverState state;
        receive(state, {"Z2XYZ-9"});
        QCOMPARE(state.zone(2).sourceText(), QString());  // no input word, no list
        // The list must come before the zone lines here: it is what makes XYZ-9 an accepted source
        // word.
        receive(state, {"SSFUNXYZ-9 Attic", "SSFUN END", "Z2XYZ-9", "Z3XYZ-9"});
        QCOMPARE(state.zone(2).source(), QByteArray("XYZ-9"));
        QCOMPARE(state.zone(3).source(), QByteArray("XYZ-9"));
        // The zone keeps the code, and the user's name is looked up when it is needed.
        QCOMPARE(state.inputName(state.zone(2).source()), QStringLiteral("Attic"));
        // The channel level is ignored, and SOURCE is accepted although the receiver's list does
        // not contain it.
        receive(state, {"Z2CVFL 50", "Z2SOURCE"});
        QCOMPARE(state.zone(2).source(), QByteArray("SOURCE"));
        QCOMPARE(state.zone(2).sourceText(), QStringLiteral("Main zone source"));
    }

    // A report is given up once its last query has gone out unanswered, not before; a line
    // that reports it later still counts.
    void givenUpAfterTheLastAsking_data() {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("askings");
        QTest::newRow("bass") << int(ReceiverState::BassReport) << ExtraQueries::MaxUnanswered;
        // Two commands can answer this report and each has a limit of its own, so the askings
        // double: with a limit of five, ten.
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
        // The other reports are unanswered as well and take their turns, so many ticks pass
        // between two askings. The bound keeps the loop finite if the query never runs out.
        for (int tickCount = 0; tickCount < 200; ++tickCount) {
            // Checked before each tick, so giving up too early fails here, even just before the
            // last asking.
            QVERIFY(!queries.givenUp(which, state));
            const QByteArray query = tick(queries, state);
            // No query left at all means that this one cannot come again. If that happens too
            // soon, the count below fails.
            if (query.isEmpty()) {
                break;
            }
            // The commands that can answer the report, with the carriage return that tick() adds.
            const QByteArrayList mine = report == ReceiverState::BassReport
                                            ? QByteArrayList{"PSBAS ?\r"}
                                        : report == ReceiverState::QuickSelectReport
                                            ? QByteArrayList{"MSQUICK ?\r", "MSSMART ?\r"}
                                            : QByteArrayList{"PSDIL ?\r", "PSDEH ?\r"};
            if (mine.contains(query)) {
                QVERIFY(query != previous);  // two queries: asked in turn
                // Bass has a single command that repeats, so it leaves the previous query empty
                // and passes the check above each time.
                if (report != ReceiverState::BassReport) {
                    previous = query;
                }
                ++asked;
            }
            // Leaves right after the last asking, without another tick, so the next check shows
            // that the verdict falls at once.
            if (asked == askings) {
                break;
            }
        }
        QCOMPARE(asked, askings);
        QVERIFY(queries.givenUp(which, state));
        // For the pairs the answer comes from the second command, which must settle the report
        // just as the first would.
        state.HandleResponse(report == ReceiverState::BassReport          ? "PSBAS 50"
                             : report == ReceiverState::QuickSelectReport ? "MSSMART1"
                                                                          : "PSDEH OFF");
        // The verdict is taken back by the late answer, even though the askings are used up.
        QVERIFY(!queries.givenUp(which, state));
    }

    // The poll's verdict is part of the state, announced once and forgotten on a connect.
    void unansweredIsAnnounced() {
        ReceiverState state;
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.setUnanswered(ReceiverState::EcoReport);
        // The second call changes nothing and must not be announced again.
        state.setUnanswered(ReceiverState::EcoReport);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<ReceiverState::Changes>(),
                 ReceiverState::Changes(ReceiverState::Unanswered));
        QVERIFY(state.unanswered(ReceiverState::EcoReport));
        // The verdict is held for each report separately, so ECO's does not spill over to the
        // bass.
        QVERIFY(!state.unanswered(ReceiverState::BassReport));
        state.linkEstablished();
        QVERIFY(!state.unanswered(ReceiverState::EcoReport));
    }

    // A connect forgets all the pages knew and asks everything again; the master volume stays,
    // as the volume bar keeps its position.
    void connectForgets() {
        ReceiverState state;
        receive(state, {"SIDVD", "MV445", "MUOFF", "MVMAX 98", "MSSTEREO", "SLP030", "Z2ON", "Z255",
                        "Z2MUON", "Z2CD", "Z3OFF", "Z345", "Z3MUOFF", "Z3TUNER", "SSFUNDVD Disc",
                        "SSFUN END", "SSSODDVD USE", "SSSOD END"});
        // One input in the list, under its own name, so the fallback's five entries can be told
        // from it after the connect.
        QCOMPARE(state.inputs(), (QList<ReceiverInput>{{"DVD", "Disc"}}));
        receive(state, AudioAndMenuAnswered);
        ExtraQueries queries;
        // Proves the starting point: were a query still open here, the MS? at the end would not
        // show that everything starts over.
        QCOMPARE(tick(queries, state), QByteArray());  // everything answered
        QSignalSpy spy(&state, &ReceiverState::changed);
        state.linkEstablished();
        // The state and the queries are separate objects, so both have to be told about the
        // connect.
        queries.restart();
        QCOMPARE(spy.size(), 1);
        const auto what = spy.first().first().value<ReceiverState::Changes>();
        // The signal may carry more flags than those of the forgotten parts, so it is masked first
        // and must then contain the full set.
        QCOMPARE(what & ReceiverState::ForgottenOnConnect, ReceiverState::ForgottenOnConnect);
        // "dialogueLevel" cannot be in this list: its text has a slash even when nothing is known,
        // so it is never empty.
        for (const char* part :
             {"volumeLimit", "soundMode", "sleepTimer", "zone2Power", "zone2Volume", "zone2Source",
              "zone2Mute", "zone3Power", "zone3Volume", "zone3Source", "zone3Mute", "quickSelect",
              "bass", "treble", "toneControl", "dynamicEq", "dynamicVolume", "eco", "setupMenu"}) {
            QVERIFY2(shown(state, QLatin1String(part)).isEmpty(), part);
        }
        QCOMPARE(state.masterVolumeText(), QStringLiteral("-35.5 dB"));
        QCOMPARE(state.inputs().size(), 5);  // the list and DVD were this connection's
        // With the list gone, the name "Disc" is gone too and the code is shown again.
        QCOMPARE(state.inputName("DVD"), QStringLiteral("DVD"));
        QCOMPARE(state.reportedInput(), QByteArray());
        // Brings volume and mute back in, so the source is the one answer that can hold the
        // queries back.
        receive(state, {"MV445", "MUOFF"});
        // The SI line came before the connect: the source word must come again.
        QCOMPARE(tick(queries, state), QByteArray());
        state.HandleResponse("SIDVD");
        // The mode was answered before the connect, yet the turn begins with it again.
        QCOMPARE(tick(queries, state), QByteArray("MS?\r"));
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc file is included below because the
// class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestReceiverState)
#include "tst_receiverstate.moc"
