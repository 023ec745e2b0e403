// The receiver's state beyond the main window's: what each received line shows, what it says
// changed, and the extra status query of each poll tick.
#include "receiverextras.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Lines = QList<QByteArray>;

// The text the windows show for one part of the state; "zone2Mute" reads the mute state.
QString shown(const ReceiverExtras& extras, const QString& part) {
    // The parts are named by string so that a table row can choose one. The first match returns,
    // and a part the receiver has not reported yet gives an empty text.
    if (part == QLatin1String("masterVolume")) {
        return extras.masterVolumeText();
    }
    if (part == QLatin1String("volumeLimit")) {
        return extras.volumeLimitText();
    }
    if (part == QLatin1String("soundMode")) {
        return extras.soundModeText();
    }
    if (part == QLatin1String("sleepTimer")) {
        return extras.sleepTimerText();
    }
    if (part == QLatin1String("zone2Power")) {
        return extras.zone2PowerText();
    }
    if (part == QLatin1String("zone2Volume")) {
        return extras.zone2VolumeText();
    }
    if (part == QLatin1String("zone2Source")) {
        return extras.zone2SourceText();
    }
    if (part == QLatin1String("zone2Mute")) {
        const std::optional<bool> muted = extras.zone2Muted();
        // Three outcomes, not two: no value gives an empty text, so a row can tell a mute state
        // that was never reported from one reported as off.
        return muted ? (*muted ? QStringLiteral("muted") : QStringLiteral("not muted")) : QString();
    }
    // qFatal ends the run, so a mistyped part in a row cannot pass as an empty text. It does not
    // return, which is why no value follows.
    qFatal("unknown part %s", qPrintable(part));
}

// Every tick of a script that has all first answers in.
QByteArray tick(ReceiverExtras& extras) {
    // The flags stand for source, volume and mute known, in that order. With all three true, the
    // result depends on what extras was told and has asked so far.
    return extras.takeExtraQuery(true, true, true);
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name with "_data" adds. Objects
// are made inside the test functions, so no row sees another row's state.
class TestReceiverExtras : public QObject {
    Q_OBJECT
private slots:
    void shownText_data() {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("text");
        // Each value streamed into a row must have the type its column was declared with, so the
        // plain literals are converted to QString here instead of in each row.
        const auto row = [](const char* name, Lines lines, const char* part, const char* text) {
            QTest::newRow(name) << lines << QString::fromLatin1(part) << QString::fromUtf8(text);
        };
        row("nothing received", {}, "masterVolume", "");
        // A third digit counts tenths and 80 on the scale is 0 dB: "445" is 44.5, and 44.5 - 80 =
        // -35.5 dB.
        row("MV445 half step", {"MV445"}, "masterVolume", "-35.5 dB");
        row("MV80 is 0 dB", {"MV80"}, "masterVolume", "0.0 dB");
        // Levels above 0 dB carry a plus sign, 0 dB itself has none: 80.5 - 80 = +0.5.
        row("MV805 above 0 dB", {"MV805"}, "masterVolume", "+0.5 dB");
        row("MV795 just below 0 dB", {"MV795"}, "masterVolume", "-0.5 dB");
        row("third digit is tenths", {"MV453"}, "masterVolume", "-34.7 dB");
        // Leading zeros count by their place: "005" is 0.5, so 0.5 - 80 = -79.5 dB.
        row("MV005 lowest half step", {"MV005"}, "masterVolume", "-79.5 dB");
        // The minimum shows dashes, not a number. Plain arithmetic would turn 00 into -80 dB and
        // 99 into +19 dB, the loudest value instead of the quietest.
        row("MV00 minimum", {"MV00"}, "masterVolume", "---");
        row("MV99 minimum of older models", {"MV99"}, "masterVolume", "---");
        row("MV98 top of the scale", {"MV98"}, "masterVolume", "+18.0 dB");
        row("lower case", {"mv50"}, "masterVolume", "-30.0 dB");
        // MVMAX begins with MV as well, so it has to be told apart from a level: alone it leaves
        // the level unset, and after MV50 the -30.0 dB stays.
        row("MVMAX is no level", {"MVMAX 98"}, "masterVolume", "");
        row("MVMAX keeps the level", {"MV50", "MVMAX 705"}, "masterVolume", "-30.0 dB");
        // What follows MV must be two or three digits. Anything else is dropped, so an earlier
        // level stays and without one the text remains empty.
        row("letters", {"MV50", "MVAB"}, "masterVolume", "-30.0 dB");
        row("one digit", {"MV5"}, "masterVolume", "");
        row("four digits", {"MV5050"}, "masterVolume", "");

        row("no limit yet", {"MV50"}, "volumeLimit", "");
        row("MVMAX two digits", {"MVMAX 98"}, "volumeLimit", "Volume limit: +18.0 dB");
        // The limit is read on the level's scale: "705" is 70.5, and 70.5 - 80 = -9.5 dB.
        row("MVMAX three digits", {"MVMAX 705"}, "volumeLimit", "Volume limit: -9.5 dB");
        row("MVMAX 80", {"MVMAX 80"}, "volumeLimit", "Volume limit: 0.0 dB");
        row("MVMAX unreadable", {"MVMAX 98", "MVMAX X"}, "volumeLimit", "Volume limit: +18.0 dB");

        row("mode as reported", {"MSDOLBY DIGITAL"}, "soundMode", "DOLBY DIGITAL");
        row("present mode, then new", {"MSSTEREO", "MSDTS SURROUND"}, "soundMode", "DTS SURROUND");
        // The prefix matches in either letter case, but the mode's name keeps the case it was sent
        // in.
        row("mode in the case it came", {"msMulti Ch Stereo"}, "soundMode", "Multi Ch Stereo");
        // Quick selects arrive under the sound mode's prefix. Taken as a mode, this line would
        // replace STEREO with QUICK1.
        row("quick select is no mode", {"MSSTEREO", "MSQUICK1"}, "soundMode", "STEREO");
        row("quick select memory", {"MSQUICK2 MEMORY"}, "soundMode", "");
        row("MS alone", {"MSDIRECT", "MS"}, "soundMode", "DIRECT");

        row("SLPOFF", {"SLPOFF"}, "sleepTimer", "Sleep: off");
        // The timer takes exactly three digits and shows them without leading zeros: "045" becomes
        // 45, while "45" is dropped.
        row("SLP045", {"SLP045"}, "sleepTimer", "Sleep: 45 min");
        row("SLP120", {"SLP120"}, "sleepTimer", "Sleep: 120 min");
        row("counting down", {"SLP030", "SLP029"}, "sleepTimer", "Sleep: 29 min");
        row("two digits are no timer", {"SLP45"}, "sleepTimer", "");
        row("letters", {"SLP030", "SLPXYZ"}, "sleepTimer", "Sleep: 30 min");

        row("Z2ON", {"Z2ON"}, "zone2Power", "ZONE 2 ON");
        row("Z2OFF", {"Z2ON", "Z2OFF"}, "zone2Power", "ZONE 2 OFF");
        // Digits after Z2 are a level by the main zone's rule: 55 - 80 = -25.0 dB, and "555" is
        // 55.5, so -24.5 dB.
        row("Z255", {"Z255"}, "zone2Volume", "-25.0 dB");
        row("Z2 half step", {"Z2555"}, "zone2Volume", "-24.5 dB");
        row("Z2 minimum", {"Z200"}, "zone2Volume", "---");
        row("Z2 volume is no source", {"Z255"}, "zone2Source", "");
        row("Z2CD", {"Z2CD"}, "zone2Source", "CD");
        row("Z2SOURCE follows main", {"Z2SOURCE"}, "zone2Source", "Main zone source");
        row("Z2 source word as reported", {"Z2USB/IPOD"}, "zone2Source", "USB/IPOD");
        // Power, sleep, mute, level and source share the Z2 prefix. Whatever is not a source must
        // leave the CD from the line before in place.
        row("Z2 power is no source", {"Z2CD", "Z2ON"}, "zone2Source", "CD");
        row("Z2 sleep is no source", {"Z2CD", "Z2SLP030", "Z2SLPOFF"}, "zone2Source", "CD");
        row("Z2 quick select is no source", {"Z2QUICK1"}, "zone2Source", "");
        row("Z2 mute is no source", {"Z2MUON"}, "zone2Source", "");
        row("Z2MUON", {"Z2MUON"}, "zone2Mute", "muted");
        row("Z2MUOFF", {"Z2MUON", "Z2MUOFF"}, "zone2Mute", "not muted");
        // MU followed by neither ON nor OFF leaves the mute state without a value.
        row("Z2 other MU line", {"Z2MUXYZ"}, "zone2Mute", "");
        row("Z2 alone", {"Z2"}, "zone2Source", "");
        row("main mute is not zone 2's", {"MUON"}, "zone2Mute", "");
    }
    void shownText() {
        QFETCH(Lines, lines);
        QFETCH(QString, part);
        QFETCH(QString, text);
        ReceiverExtras extras;
        for (const QByteArray& line : lines) {
            extras.handleLine(line);
        }
        QCOMPARE(shown(extras, part), text);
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
    }
    void levelOnTheScale() {
        QFETCH(QByteArray, digits);
        QFETCH(double, value);
        const std::optional<ReceiverLevel> level = ReceiverLevel::fromDigits(digits);
        // A failed QVERIFY returns from the test, so the level is not dereferenced below without a
        // value.
        QVERIFY(level);
        QCOMPARE(level->scaleValue(), value);
    }

    // Each line says what it changed, and only when it did; the signal says the same.
    void changes_data() {
        // The flags are held as int, so that 0 can stand for a line that changes nothing.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("changes");
        QTest::newRow("MV") << QByteArray("MV50") << int(ReceiverExtras::MasterVolume);
        QTest::newRow("MVMAX") << QByteArray("MVMAX 98") << int(ReceiverExtras::VolumeLimit);
        QTest::newRow("MS") << QByteArray("MSSTEREO") << int(ReceiverExtras::SoundMode);
        QTest::newRow("MSQUICK") << QByteArray("MSQUICK1") << 0;
        QTest::newRow("SLP") << QByteArray("SLP030") << int(ReceiverExtras::SleepTimer);
        QTest::newRow("Z2ON") << QByteArray("Z2ON") << int(ReceiverExtras::Zone2Power);
        QTest::newRow("Z2 level") << QByteArray("Z245") << int(ReceiverExtras::Zone2Volume);
        QTest::newRow("Z2MU") << QByteArray("Z2MUOFF") << int(ReceiverExtras::Zone2Mute);
        QTest::newRow("Z2 source") << QByteArray("Z2TUNER") << int(ReceiverExtras::Zone2Source);
        // An SI line reports no change here, yet it is not ignored: the queries below wait for it.
        QTest::newRow("SI") << QByteArray("SICD") << 0;
        QTest::newRow("MU") << QByteArray("MUON") << 0;
        QTest::newRow("other") << QByteArray("PWON") << 0;
    }
    void changes() {
        QFETCH(QByteArray, line);
        QFETCH(int, changes);
        ReceiverExtras extras;
        QSignalSpy spy(&extras, &ReceiverExtras::changed);
        // The change is told twice, by the return value and by the signal, and the two must agree.
        QCOMPARE(int(extras.handleLine(line)), changes);
        QCOMPARE(spy.size(), changes ? 1 : 0);
        if (changes) {
            QCOMPARE(int(spy.first().first().value<ReceiverExtras::Changes>()), changes);
        }
        QCOMPARE(int(extras.handleLine(line)), 0);  // the same again changes nothing
        // The spy is not cleared after the first line, so an unchanged count means that the
        // repeated line sent no signal.
        QCOMPARE(spy.size(), changes ? 1 : 0);
    }

    // No extra query until source (known, or an SI line of any word since the connect), volume
    // and mute are known.
    void extraQueryWaitsForTheFirstAnswers_data() {
        QTest::addColumn<bool>("sourceKnown");
        QTest::addColumn<QByteArray>("sourceLine");
        QTest::addColumn<bool>("volumeKnown");
        QTest::addColumn<bool>("muteKnown");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("nothing known") << false << QByteArray() << false << false << QByteArray();
        QTest::newRow("source unknown") << false << QByteArray() << true << true << QByteArray();
        QTest::newRow("volume unknown")
            << true << QByteArray("SICD") << false << true << QByteArray();
        QTest::newRow("mute unknown")
            << true << QByteArray("SICD") << true << false << QByteArray();
        QTest::newRow("all known")
            << true << QByteArray("SICD") << true << true << QByteArray("MS?\r");
        // The caller has no source for this word, so its flag is false. The SI line itself still
        // counts as the source's answer.
        QTest::newRow("unknown source word")
            << false << QByteArray("SIDVD") << true << true << QByteArray("MS?\r");
        QTest::newRow("source kept from before the connect")
            << true << QByteArray() << true << true << QByteArray("MS?\r");
    }
    void extraQueryWaitsForTheFirstAnswers() {
        QFETCH(bool, sourceKnown);
        QFETCH(QByteArray, sourceLine);
        QFETCH(bool, volumeKnown);
        QFETCH(bool, muteKnown);
        QFETCH(QByteArray, query);
        ReceiverExtras extras;
        if (!sourceLine.isEmpty()) {
            extras.handleLine(sourceLine);
        }
        QCOMPARE(extras.takeExtraQuery(sourceKnown, volumeKnown, muteKnown), query);
    }

    // A script of query ticks ("> query expected", ">" for none) and received lines ("< line").
    void extraQueriesInTurn_data() {
        QTest::addColumn<Lines>("script");
        // SLPOFF takes SLP? out of the turn, which goes on with Z2? and Z2MU? and wraps to MS?.
        // Once the mode and mute are in, Z2? alone is left, and after Z2ON nothing is.
        QTest::newRow("one per tick, answered ones dropped")
            << Lines{">MS?",      ">SLP?",    "<SLPOFF", ">Z2?",  ">Z2MU?", ">MS?",
                     "<MSSTEREO", "<Z2MUOFF", ">Z2?",    "<Z2ON", ">",      ">"};
        QTest::newRow("lines that came unasked count as answers")
            << Lines{"<Z2CD", "<SLP030", ">MS?", ">Z2MU?", ">MS?", "<MSDIRECT", ">Z2MU?"};
        QTest::newRow("a zone 2 level answers Z2?")
            << Lines{"<MSSTEREO", "<SLPOFF", "<Z2MUON", "<Z255", ">"};
        // None of these lines carries a value that was asked for, so the turn begins as if nothing
        // had arrived.
        QTest::newRow("quick selects and zone 2 sleep are no answers")
            << Lines{"<MSQUICK1", "<Z2SLP030", "<SLP?", ">MS?", ">SLP?", ">Z2?"};
        Lines noZone2{"<MSSTEREO", "<SLPOFF"};
        // Two queries are open and each has its own count, so each goes out MaxUnanswered times,
        // by turns.
        for (int round = 0; round < ReceiverExtras::MaxUnanswered; ++round) {
            noZone2 << ">Z2?"
                    << ">Z2MU?";
        }
        // Both queries are used up, so the tick is empty. The late Z2ON answers its own query and
        // must not bring Z2MU? back.
        noZone2 << ">"
                << "<Z2ON"
                << ">";
        QTest::newRow("given up after five unanswered") << noZone2;
    }
    void extraQueriesInTurn() {
        QFETCH(Lines, script);
        ReceiverExtras extras;
        for (qsizetype step = 0; step < script.size(); ++step) {
            const QByteArray& entry = script[step];
            if (entry.startsWith('<')) {
                extras.handleLine(entry.mid(1));
            } else {
                // The script leaves out the carriage return that ends a query. A bare ">" expects
                // an empty array, not a lone carriage return.
                const QByteArray expected = entry.size() > 1 ? entry.mid(1) + '\r' : QByteArray();
                QVERIFY2(tick(extras) == expected, qPrintable(QStringLiteral("step %1").arg(step)));
            }
        }
    }

    // A connect forgets all the pages knew and asks everything again; the master volume stays,
    // as the volume bar keeps its position.
    void resetForgets() {
        ReceiverExtras extras;
        for (const char* line : {"SIDVD", "MV445", "MVMAX 98", "MSSTEREO", "SLP030", "Z2ON", "Z255",
                                 "Z2MUON", "Z2CD"}) {
            extras.handleLine(line);
        }
        QCOMPARE(tick(extras), QByteArray());  // everything answered
        // The spy starts after the lines are in, so it counts the signal of the reset alone.
        QSignalSpy spy(&extras, &ReceiverExtras::changed);
        extras.reset();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<ReceiverExtras::Changes>(),
                 ReceiverExtras::ForgottenOnConnect);
        for (const char* part : {"volumeLimit", "soundMode", "sleepTimer", "zone2Power",
                                 "zone2Volume", "zone2Source", "zone2Mute"}) {
            QVERIFY2(shown(extras, QLatin1String(part)).isEmpty(), part);
        }
        QCOMPARE(extras.masterVolumeText(), QStringLiteral("-35.5 dB"));
        // The SI line came before the connect: the source word must come again.
        QCOMPARE(extras.takeExtraQuery(false, true, true), QByteArray());
        // With the source known the turn starts again at MS?, although the mode had been answered
        // before the reset.
        QCOMPARE(tick(extras), QByteArray("MS?\r"));
    }
};

// The guiless main runs on QCoreApplication, so the test needs no display. The .moc include below
// is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestReceiverExtras)
#include "tst_receiverextras.moc"
