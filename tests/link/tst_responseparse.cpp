/*
 * Checks the parsing functions of namespace response against literal byte lines such as "MV50" or
 * "TFAN010570", with no device or connection involved. Short cases are compared directly, while
 * larger ones sit in tables whose rows are fed one by one through a single test body. Where a
 * parser can return no value, the body folds that into -1 or an empty string, so that one plain
 * column can express both outcomes.
 */
#include "responseparse.h"

#include <QTest>

using namespace response;

// Qt Test pairs slots by name: frequency_data() fills the table, then frequency() runs once per
// row. Each QFETCH must use the name and exact type given to addColumn.
class TestResponseParse : public QObject {
    Q_OBJECT
private slots:
    void cleaning() {
        // The explicit length keeps the bytes after the NUL; without it QByteArray would stop
        // there itself and the cut would go untested.
        QCOMPARE(cutAtNul(QByteArray("MV50\0junk", 9)), QByteArray("MV50"));
        QCOMPARE(cutAtNul(QByteArray("MV50\0", 5)), QByteArray("MV50"));
        QCOMPARE(cutAtNul("MV50"), QByteArray("MV50"));
        // Only ASCII letters change: byte 0xE9 stays as it is, while the z after it becomes Z.
        QCOMPARE(upperAscii("sicd nse3 \xe9z"), QByteArray("SICD NSE3 \xe9Z"));
        QCOMPARE(trimControl("\x09 Internet Radio \x01\r\n"), QByteArray("Internet Radio"));
        QCOMPARE(trimControl("\x01\x02"), QByteArray());
    }

    void siWords_data() {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<int>("source");
        QTest::newRow("CD") << QByteArray("CD") << int(srcCD);
        QTest::newRow("USB") << QByteArray("USB") << int(srcUSB);
        QTest::newRow("IRADIO") << QByteArray("IRADIO") << int(srcIRadio);
        QTest::newRow("SERVER") << QByteArray("SERVER") << int(srcMServer);
        QTest::newRow("TUNER") << QByteArray("TUNER") << int(srcTuner);
        QTest::newRow("other word") << QByteArray("DVD") << int(srcUndefined);
        // "CDR" starts with a known word but yields srcUndefined, so a prefix is not enough.
        QTest::newRow("longer word") << QByteArray("CDR") << int(srcUndefined);
        QTest::newRow("empty") << QByteArray() << int(srcUndefined);
    }
    void siWords() {
        QFETCH(QByteArray, word);
        QFETCH(int, source);
        QCOMPARE(int(sourceForSiWord(word)), source);
    }

    void bands() {
        QCOMPARE(bandForTmLine("TMDA"), std::optional<TSource>(srcDAB));
        QCOMPARE(bandForTmLine("TMANFM"), std::optional<TSource>(srcFM));
        QCOMPARE(bandForTmLine("TMANAM"), std::optional<TSource>(srcAM));
        // Shares the TMAN prefix but names no band, which gives nullopt and not srcUndefined.
        QCOMPARE(bandForTmLine("TMANMANUAL"), std::nullopt);
        QCOMPARE(bandForTmLine("TMANFMX"), std::nullopt);
    }

    void frequency_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");  // empty: the line changes nothing
        // The digits count hundredths: 010570 is 10570, shown as 105.70.
        QTest::newRow("FM") << QByteArray("TFAN010570") << "C"
                            << "105.70MHz";
        QTest::newRow("FM low") << QByteArray("TFAN008750") << "C"
                                << "87.50MHz";
        QTest::newRow("AM") << QByteArray("TFAN052200") << "C"
                            << "522.00kHz";
        // The boundary value itself still reads as MHz; one step more, 050001, switches to kHz.
        QTest::newRow("at the unit boundary") << QByteArray("TFAN050000") << "C"
                                              << "500.00MHz";
        QTest::newRow("above the boundary") << QByteArray("TFAN050001") << "C"
                                            << "500.01kHz";
        QTest::newRow("comma locale") << QByteArray("TFAN010570") << "de_DE"
                                      << "105,70MHz";
        // The seventh digit is dropped; if it counted, the value would be 105709 and land in the
        // kHz range.
        QTest::newRow("only six digits count") << QByteArray("TFAN0105709") << "C"
                                               << "105.70MHz";
        QTest::newRow("short line") << QByteArray("TFAN95") << "C"
                                    << "0.95MHz";
        QTest::newRow("letters") << QByteArray("TFANNAMEHEART") << "C" << QString();
        QTest::newRow("nothing after") << QByteArray("TFAN") << "C" << QString();
        QTest::newRow("DAB line") << QByteArray("TFDA BBC") << "C" << QString();
    }
    void frequency() {
        QFETCH(QByteArray, line);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        const std::optional<QString> text = tunerFrequencyText(line, QLocale(locale));
        QCOMPARE(text.value_or(QString()), shown);
    }

    void discStatus_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("time");  // empty: no complete record
        QTest::addColumn<QString>("track");
        // After the tag come 11 characters, 4 track digits, 3 characters and 4 time digits, 22 in
        // total. The time gets its colon here: 0345 becomes 03:45.
        QTest::newRow("22 characters") << QByteArray("BDSTATUS ABCDEFGHIJK0012XYZ0345") << "03:45"
                                       << "TRACK 0012";
        QTest::newRow("21 characters")
            << QByteArray("BDSTATUS ABCDEFGHIJK0012XYZ034") << QString() << QString();
        // Offsets count from the first character that is neither blank nor control, here the A.
        QTest::newRow("leading blanks and controls skipped")
            << QByteArray("BDSTATUS  \x01 ABCDEFGHIJK0007XYZ1201") << "12:01"
            << "TRACK 0007";
        QTest::newRow("second record wins")
            << QByteArray("BDSTATUS ABCDEFGHIJK0001XYZ0010BDSTATUS ABCDEFGHIJK0002XYZ0020")
            << "00:20"
            << "TRACK 0002";
        QTest::newRow("short second record leaves the first")
            << QByteArray("BDSTATUS ABCDEFGHIJK0001XYZ0010 BDSTATUS short") << "00:10"
            << "TRACK 0001";
    }
    void discStatus() {
        QFETCH(QByteArray, line);
        QFETCH(QString, time);
        QFETCH(QString, track);
        // The qualifier is needed because this slot's own name hides the namespace function.
        const auto status = response::discStatus(line);
        QCOMPARE(status.has_value(), !time.isEmpty());
        if (status) {
            QCOMPARE(status->time, time);
            QCOMPARE(status->track, track);
        }
    }

    // One reading of an MV line for the bar (two characters), the level and the ceiling.
    void volume_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("position");     // -1: none
        QTest::addColumn<int>("levelTenths");  // -1: none
        QTest::addColumn<int>("limitTenths");  // -1: none
        QTest::newRow("two digits") << QByteArray("MV50") << 50 << 500 << -1;
        // Three digits are already tenths, so 505 is level 50.5, while the bar position takes only
        // the first two, 50.
        QTest::newRow("half step") << QByteArray("MV505") << 50 << 505 << -1;
        QTest::newRow("leading zero") << QByteArray("MV05") << 5 << 50 << -1;
        // A single digit moves the bar but is too short to give a level.
        QTest::newRow("one digit") << QByteArray("MV7") << 7 << -1 << -1;
        QTest::newRow("digits, then letters") << QByteArray("MV50X") << 50 << -1 << -1;
        // A ceiling line sets only the limit; 98 becomes 980 tenths, and position and level stay
        // empty.
        QTest::newRow("ceiling") << QByteArray("MVMAX 98") << -1 << -1 << 980;
        QTest::newRow("ceiling, half step") << QByteArray("MVMAX 705") << -1 << -1 << 705;
        QTest::newRow("nothing") << QByteArray("MV") << -1 << -1 << -1;
    }
    void volume() {
        QFETCH(QByteArray, line);
        QFETCH(int, position);
        QFETCH(int, levelTenths);
        QFETCH(int, limitTenths);
        const MasterVolumeLine read = masterVolumeLine(line);
        QCOMPARE(read.position.value_or(-1), position);
        QCOMPARE(read.level ? read.level->tenths : -1, levelTenths);
        QCOMPARE(read.limit ? read.limit->tenths : -1, limitTenths);
    }

    void mute() {
        QCOMPARE(muteStateFromMu("MUON", 0), 1);
        QCOMPARE(muteStateFromMu("MUOFF", 1), 2);
        // The second argument is the state so far, returned unchanged when the line says neither
        // on (1) nor off (2).
        QCOMPARE(muteStateFromMu("MU?", 2), 2);
        // MUON is also recognised later in the line, after another MU entry.
        QCOMPARE(muteStateFromMu("MUX MUON", 0), 1);
    }
};

// No application object is created, so slots added here can't rely on one. The moc include below
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_APPLESS_MAIN(TestResponseParse)
#include "tst_responseparse.moc"
