/*
 * Checks, through Qt Test, how the numfmt functions turn numbers into text and text back into
 * numbers. Each slot whose name ends in _data fills a table, and the slot of the same name without
 * that suffix then runs once per row, fetching the columns by name and type. Locales are passed
 * explicitly in the tables, so those results do not depend on the machine's settings. One test
 * changes the process-wide default locale instead, and cleanup() puts it back to C afterwards. The
 * parsers and tuneFrequencyDigits return an optional, so their tests compare whether there is a
 * value before they look at it.
 */
#include <QLocale>
#include <QTest>
#include <cmath>
#include <limits>

#include "numberformat.h"

namespace {

const QLocale kC = QLocale::c();
const QLocale kGerman(QLocale::German, QLocale::Germany);   // ',' decimals, '.' groups
const QLocale kFrench(QLocale::French, QLocale::France);    // ',' decimals, U+202F groups
const QLocale kSwedish(QLocale::Swedish, QLocale::Sweden);  // U+2212 as its own minus sign
const QLocale kUsEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kEgyptianArabic(QLocale::Arabic, QLocale::Egypt);  // Arabic-Indic digits

// Neither value can become a digit string, so tuneFrequencyDigits must return no value for them.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

class TestNumberFormat : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, even when a comparison failed
    // and returned early, so a changed default locale cannot reach the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void formatFixed_data();
    void formatFixed();
    void decimalSeparator_data();
    void decimalSeparator();
    void parseDecimal_data();
    void parseDecimal();
    void parseDecimalFollowsDefaultLocale();
    void parseInt_data();
    void parseInt();
    void parseIntOnFieldOfLine();
    void tuneFrequencyDigits_data();
    void tuneFrequencyDigits();
};

// Values must be streamed in the order in which the columns are added, and with exactly their
// types. Qt Test stores a plain string literal as a QString, which is why the expected texts need
// no wrapping.
void TestNumberFormat::formatFixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tuner MHz") << 105.7 << 2 << kC << "105.70";
    QTest::newRow("padded fraction") << 87.5 << 2 << kC << "87.50";
    QTest::newRow("whole number") << 522.0 << 2 << kC << "522.00";
    QTest::newRow("one decimal") << 1.0 << 1 << kC << "1.0";
    QTest::newRow("no decimals, no separator") << 5.0 << 0 << kC << "5";
    QTest::newRow("rounds away surplus digits") << 0.016 << 2 << kC << "0.02";
    QTest::newRow("negative") << -0.01 << 2 << kC << "-0.01";
    QTest::newRow("no groups in C") << 1234567.0 << 2 << kC << "1234567.00";
    // QLocale itself would group this number as 1,234,567.00, so the row fails if the locale's
    // default number options are left in force.
    QTest::newRow("no groups in US English") << 1234567.0 << 2 << kUsEnglish << "1234567.00";
    QTest::newRow("comma separator") << 105.7 << 2 << kGerman << "105,70";
    // Checks two things at once: .678 rounds up to ,68, and the '.' that German puts after the
    // thousands is absent.
    QTest::newRow("no groups in German") << 12345.678 << 2 << kGerman << "12345,68";
    QTest::newRow("no groups in French") << 12345.678 << 2 << kFrench << "12345,68";
    // The locale still supplies the comma, but its own minus sign must be replaced by the ASCII
    // one.
    QTest::newRow("ASCII minus in Swedish") << -0.01 << 2 << kSwedish << "-0,01";
    // The separator is taken from the locale, so the row holds whatever character the installed
    // locale data gives. The digits on both sides must be ASCII.
    QTest::newRow("ASCII digits in Arabic")
        << 96.3 << 2 << kEgyptianArabic
        << QStringLiteral("96") + kEgyptianArabic.decimalPoint() + QStringLiteral("30");
}

void TestNumberFormat::formatFixed() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(numfmt::formatFixed(value, decimals, locale), expected);
}

void TestNumberFormat::decimalSeparator_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("expected");

    QTest::newRow("C") << kC << QChar(u'.');
    QTest::newRow("US English") << kUsEnglish << QChar(u'.');
    QTest::newRow("German") << kGerman << QChar(u',');
    QTest::newRow("French") << kFrench << QChar(u',');
}

void TestNumberFormat::decimalSeparator() {
    QFETCH(QLocale, locale);
    QFETCH(QChar, expected);
    QCOMPARE(numfmt::decimalSeparator(locale), expected);
}

void TestNumberFormat::parseDecimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("expected");

    // Both helpers keep the streaming order of text, locale, flag and value in one place, so that
    // a row cannot mix up its columns.
    const auto readable = [](const char* name, const QString& text, const QLocale& locale,
                             double value) {
        QTest::newRow(name) << text << locale << true << value;
    };
    // The 0.0 only fills the column. parseDecimal() reads the expected value only after a result
    // was both present and expected.
    const auto unreadable = [](const char* name, const QString& text, const QLocale& locale) {
        QTest::newRow(name) << text << locale << false << 0.0;
    };

    readable("C: FM frequency", "96.3", kC, 96.3);
    readable("C: AM frequency", "1053", kC, 1053.0);
    readable("C: surrounding blanks", "  96.3   ", kC, 96.3);
    readable("C: minus", "-2.5", kC, -2.5);
    readable("C: plus", "+2.5", kC, 2.5);
    readable("C: no integer part", ".5", kC, 0.5);
    readable("C: no fraction digits", "5.", kC, 5.0);
    readable("C: leading zeros", "0096.30", kC, 96.3);
    readable("C: exponent", "1e3", kC, 1000.0);
    readable("C: upper-case exponent with sign", "1.5E-2", kC, 0.015);
    readable("C: exponent with plus", "2e+2", kC, 200.0);
    // 1e-400 lies below the smallest positive double, about 4.9e-324, and is accepted as zero. Too
    // large a number, such as 1e400 further down, is refused instead of becoming infinity.
    readable("C: underflow reads as zero", "1e-400", kC, 0.0);
    readable("C: version number", "1.1", kC, 1.1);
    unreadable("C: empty", "", kC);
    unreadable("C: blanks only", "   ", kC);
    unreadable("C: separator only", ".", kC);
    unreadable("C: sign only", "-", kC);
    unreadable("C: exponent without mantissa", "e5", kC);
    unreadable("C: exponent without digits", "1e", kC);
    unreadable("C: exponent sign without digits", "1e+", kC);
    unreadable("C: comma as separator", "96,3", kC);
    // A group separator makes the whole text unreadable, so "1,000" gives neither 1000 nor 1.
    unreadable("C: group separator", "1,000", kC);
    unreadable("C: unit after number", "96.3MHz", kC);
    unreadable("C: letters", "abc", kC);
    unreadable("C: hexadecimal", "0x10", kC);
    unreadable("C: two separators", "1.2.3", kC);
    unreadable("C: two signs", "+-1", kC);
    unreadable("C: blank inside", "9 6.3", kC);
    // Spaces around a number are dropped, but other white space is not, so trimming with
    // QString::trimmed() would wrongly let this row through.
    unreadable("C: tab is not a blank", "\t96.3", kC);
    unreadable("C: nan", "nan", kC);
    unreadable("C: inf", "inf", kC);
    unreadable("C: infinity", "-Infinity", kC);
    unreadable("C: overflow", "1e400", kC);
    unreadable("C: negative overflow", "-1e400", kC);
    // Builds a 1 followed by 400 zeros, which exceeds the double range of about 1.8e308 without
    // any exponent in the text.
    unreadable("C: overflow by digits", "1" + QString(400, u'0'), kC);
    unreadable("C: Arabic-Indic digit", QStringLiteral("\u0663"), kC);
    readable("US: plain", "96.3", kUsEnglish, 96.3);
    unreadable("US: group separator", "1,234.5", kUsEnglish);

    readable("German: comma", "96,3", kGerman, 96.3);
    readable("German: blanks", " 96,3 ", kGerman, 96.3);
    readable("German: large", "1234,5", kGerman, 1234.5);
    readable("German: exponent", "1,5e2", kGerman, 150.0);
    readable("German: whole", "1053", kGerman, 1053.0);
    // The full stop is the German group sign. A parser that skipped group signs would read 963
    // here, ten times the intended frequency, so refusal is required.
    unreadable("German: full stop", "96.3", kGerman);
    unreadable("German: grouped", "1.234,5", kGerman);
    unreadable("German: two commas", "96,3,1", kGerman);
    readable("French: comma", "96,3", kFrench, 96.3);
    unreadable("French: full stop", "96.3", kFrench);
    unreadable("French: grouped", QStringLiteral("1\u202F234,5"), kFrench);
}

void TestNumberFormat::parseDecimal() {
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(bool, readable);
    QFETCH(double, expected);

    const std::optional<double> result = numfmt::parseDecimal(text, locale);
    // QCOMPARE returns from the slot on a mismatch, so a result that gets past this line is
    // present exactly when the row expects one.
    QCOMPARE(result.has_value(), readable);
    if (result) {
        // Exact: the conversion must be correctly rounded, not accumulated digit by digit.
        QVERIFY2(*result == expected, qPrintable(QString::number(*result, 'g', 17)));
    }
}

// Leaves out the locale argument, so the functions must fall back on the default locale. Switching
// it twice within one test shows that it is looked up at each call and not remembered from the
// first.
void TestNumberFormat::parseDecimalFollowsDefaultLocale() {
    QLocale::setDefault(kGerman);
    QCOMPARE(numfmt::parseDecimal("96,3"), std::optional<double>(96.3));
    QCOMPARE(numfmt::parseDecimal("96.3"), std::nullopt);
    QCOMPARE(numfmt::decimalSeparator(), QChar(u','));
    QCOMPARE(numfmt::formatFixed(105.7, 2), QStringLiteral("105,70"));

    QLocale::setDefault(kC);
    QCOMPARE(numfmt::parseDecimal("96,3"), std::nullopt);
    QCOMPARE(numfmt::parseDecimal("96.3"), std::optional<double>(96.3));
}

// Leading blanks, one sign and leading zeros are accepted. Unlike parseDecimal, a trailing blank
// makes the text unreadable, and no locale takes part.
void TestNumberFormat::parseInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("expected");

    QTest::newRow("two digits") << "50" << true << 50;
    QTest::newRow("leading zero") << "05" << true << 5;
    QTest::newRow("one digit") << "5" << true << 5;
    QTest::newRow("leading blank") << " 5" << true << 5;
    QTest::newRow("blanks and minus") << "  -12" << true << -12;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("six digits") << "010570" << true << 10570;
    QTest::newRow("negative six characters") << "-00001" << true << -1;
    QTest::newRow("int32 max") << "2147483647" << true << 2147483647;
    // Written through numeric_limits because 2147483648 does not fit an int, so negating that
    // literal would give a wider type than the column's int.
    QTest::newRow("int32 min") << "-2147483648" << true << std::numeric_limits<int>::min();
    // Twenty characters, yet the value is 42: the range of the value is the limit, not the length
    // of the text. The twenty nines below exceed even 64 bits.
    QTest::newRow("many leading zeros") << "00000000000000000042" << true << 42;
    QTest::newRow("above int32 max") << "2147483648" << false << 0;
    QTest::newRow("below int32 min") << "-2147483649" << false << 0;
    QTest::newRow("far too long") << "99999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blank only") << " " << false << 0;
    QTest::newRow("minus only") << "-" << false << 0;
    QTest::newRow("plus only") << "+" << false << 0;
    QTest::newRow("trailing blank") << "5 " << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("letter after digit") << "5A" << false << 0;
    QTest::newRow("letters") << "AB" << false << 0;
    QTest::newRow("hexadecimal 0x") << "0x10" << false << 0;
    QTest::newRow("hexadecimal $") << "$10" << false << 0;
    QTest::newRow("decimal fraction") << "1.0" << false << 0;
    // QChar::isDigit() is true for this character and for the full-width one below, so the parser
    // has to test for '0' to '9' itself.
    QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0665") << false << 0;
    QTest::newRow("full-width digit") << QStringLiteral("\uFF15") << false << 0;
}

void TestNumberFormat::parseInt() {
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(int, expected);

    const std::optional<qint32> result = numfmt::parseInt(text);
    QCOMPARE(result.has_value(), readable);
    if (result) {
        QCOMPARE(*result, expected);
    }
}

void TestNumberFormat::parseIntOnFieldOfLine() {
    // The receiver's fields are views into the line; the rest of the line must not leak in.
    const QString volumeLine = QStringLiteral("MV505");
    // Characters 2 and 3 are "50". A view has no terminator, so code that read on to the end of
    // the string would return 505. The line is a named variable because the view does not own its
    // characters.
    QCOMPARE(numfmt::parseInt(QStringView(volumeLine).sliced(2, 2)), std::optional<qint32>(50));
    const QString frequencyLine = QStringLiteral("TFAN010570XYZ");
    QCOMPARE(numfmt::parseInt(QStringView(frequencyLine).sliced(4, 6)),
             std::optional<qint32>(10570));
}

// The value is multiplied by 100, rounded to a whole number with halves going to the even
// neighbour, and padded with zeros to at least six digits. For example, 96.3 becomes 9630 and then
// "009630".
void TestNumberFormat::tuneFrequencyDigits_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("FM 96.3") << 96.3 << true << "009630";
    QTest::newRow("FM 87.5") << 87.5 << true << "008750";
    QTest::newRow("FM 108") << 108.0 << true << "010800";
    QTest::newRow("AM 1053") << 1053.0 << true << "105300";
    QTest::newRow("seven digits") << 10000.0 << true << "1000000";
    QTest::newRow("zero") << 0.0 << true << "000000";
    // 0.125 times 100 is exactly 12.5 and goes to 12, while 0.375 gives 37.5 and goes to 38.
    // Rounding halves away from zero would give 13 in this row.
    QTest::newRow("half goes down to even") << 0.125 << true << "000012";
    QTest::newRow("half goes up to even") << 0.375 << true << "000038";
    QTest::newRow("0.135") << 0.135 << true << "000014";
    QTest::newRow("16.5 goes to 16") << 0.165 << true << "000016";
    QTest::newRow("binary product below half") << 1.005 << true << "000100";
    QTest::newRow("binary product below half 2") << 0.145 << true << "000014";
    // The minus sign comes in front of the six digits and does not count towards them.
    QTest::newRow("negative") << -1.5 << true << "-000150";
    QTest::newRow("negative half to even") << -0.125 << true << "-000012";
    // -0.1 rounds to zero, and the sign must vanish with it.
    QTest::newRow("negative rounding to zero") << -0.001 << true << "000000";
    QTest::newRow("int32 max") << 21474836.47 << true << "2147483647";
    QTest::newRow("int32 min") << -21474836.48 << true << "-2147483648";
    QTest::newRow("above int32 max") << 21474837.0 << false << "";
    // The product 2147483647.5 rounds to the even 2147483648, one above the int32 maximum, so the
    // range has to be judged on the rounded value.
    QTest::newRow("rounds above int32 max") << 21474836.475 << false << "";
    QTest::newRow("below int32 min") << -21474836.49 << false << "";
    QTest::newRow("huge") << 1e300 << false << "";
    // Multiplying by 100 turns this finite value into infinity, so checking only the input for
    // being finite is not enough.
    QTest::newRow("product overflows") << std::numeric_limits<double>::max() << false << "";
    QTest::newRow("infinity") << kInf << false << "";
    QTest::newRow("minus infinity") << -kInf << false << "";
    QTest::newRow("NaN") << kNaN << false << "";
}

void TestNumberFormat::tuneFrequencyDigits() {
    QFETCH(double, value);
    QFETCH(bool, fits);
    QFETCH(QString, expected);

    const std::optional<QString> digits = numfmt::tuneFrequencyDigits(value);
    QCOMPARE(digits.has_value(), fits);
    if (digits) {
        QCOMPARE(*digits, expected);
    }
}

// Generates a main() with a QCoreApplication, so the tests need no display. The .moc include below
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
