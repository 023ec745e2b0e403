/*
 * Checks how the text of a release page becomes a verdict on whether a newer version exists. Three
 * string helpers are tested on their own: one splits the page into lines, one strips blanks and
 * control characters from both ends, one drops a name up to the first equals sign. The page
 * evaluation is then tested with whole pages: it looks for the marker line and takes the two lines
 * after it as version and detail. Everything works on strings and an explicit locale, so no test
 * needs a network or depends on another.
 */
#include <QLocale>
#include <QTest>

#include "releaseinfo.h"

// Makes the outcome type known to Qt's meta-type system, through which the test table stores and
// fetches its cells.
Q_DECLARE_METATYPE(ReleasePageOutcome)

namespace {
// The section as the maker publishes it, between other programs' sections and markup.
QString pageWith(const QString& section, const QString& lineBreak = QStringLiteral("\r\n")) {
    // The other section comes first with a higher version, 9.9, so an evaluation that took the
    // first Version line on the page would be caught. The closing markup adds one more line after
    // the section.
    return QStringList{QStringLiteral("<html><body><pre>"),
                       QStringLiteral("[OTHER]"),
                       QStringLiteral("Version=9.9"),
                       QStringLiteral("Date=elsewhere"),
                       section,
                       QStringLiteral("</pre></body></html>")}
        .join(lineBreak);
}

// No break is added after the last part. A section built with another break than CRLF needs the
// same break passed to pageWith, or the page would mix both.
QString lines(std::initializer_list<QString> parts, const QString& lineBreak = "\r\n") {
    return QStringList(parts).join(lineBreak);
}
}  // namespace

class TestReleaseInfo : public QObject {
    Q_OBJECT

private slots:
    void splitsAtEveryKindOfLineBreak_data();
    void splitsAtEveryKindOfLineBreak();
    void trimsBlanksAndControlCharacters_data();
    void trimsBlanksAndControlCharacters();
    void dropsTheNameBeforeTheFirstEquals_data();
    void dropsTheNameBeforeTheFirstEquals();
    void evaluatesThePage_data();
    void evaluatesThePage();
};

void TestReleaseInfo::splitsAtEveryKindOfLineBreak_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty body has no lines") << QString() << QStringList();
    QTest::newRow("one line without break") << "abc" << QStringList{"abc"};
    QTest::newRow("CR") << "a\rb" << QStringList{"a", "b"};
    QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("CRLF is one break") << "a\r\nb" << QStringList{"a", "b"};
    // Only CR followed by LF forms a pair. In the reverse order each character ends a line of its
    // own, which leaves an empty line between a and b.
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    // The first CR stands alone and the second pairs with the LF: two breaks, not three.
    QTest::newRow("CR CRLF is two breaks") << "a\r\r\nb" << QStringList{"a", "", "b"};
    QTest::newRow("mixed breaks") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"};
    // A break ends a line rather than separating two, so nothing follows the last one. In the next
    // row the second break therefore ends one empty line, and just one.
    QTest::newRow("final break starts no line") << "a\r\n" << QStringList{"a"};
    QTest::newRow("final empty line kept") << "a\r\n\r\n" << QStringList{"a", ""};
    QTest::newRow("lone break is one empty line") << "\r\n" << QStringList{""};
    QTest::newRow("leading break") << "\nx" << QStringList{"", "x"};
    QTest::newRow("blanks stay in the line") << " a \n\tb" << QStringList{" a ", "\tb"};
}

void TestReleaseInfo::splitsAtEveryKindOfLineBreak() {
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    QCOMPARE(splitPageLines(body), expected);
}

void TestReleaseInfo::trimsBlanksAndControlCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing to strip") << "[MERIDO]"
                                      << "[MERIDO]";
    QTest::newRow("blanks and tabs") << " \t [MERIDO] \t"
                                     << "[MERIDO]";
    // Built from QChar values because a NUL inside a plain literal would end the string early.
    // Codes 0, 1 and 31 are all stripped.
    QTest::newRow("control characters") << QString(QChar(1)) + "x" + QChar(31) + QChar(0) << "x";
    QTest::newRow("inner blanks stay") << "  new tuner page  "
                                       << "new tuner page";
    QTest::newRow("only blanks") << " \t\x01 "
                                 << "";
    // QString::trimmed() would remove this character, since QChar counts U+00A0 as a space.
    // trimControl keeps it, so the two are not interchangeable.
    QTest::newRow("no-break space is not a blank")
        << QString(QChar(0xA0)) + "x" << QString(QChar(0xA0)) + "x";
    // The code 127 lies above the blank, outside the stripped range.
    QTest::newRow("DEL is not a control character here") << "x\x7f"
                                                         << "x\x7f";
}

void TestReleaseInfo::trimsBlanksAndControlCharacters() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(trimControl(text), expected);
}

void TestReleaseInfo::dropsTheNameBeforeTheFirstEquals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name and value") << "Version=1.1"
                                    << "1.1";
    // Without an equals sign there is no name to drop, so the text comes back whole.
    QTest::newRow("no equals sign") << "1.5"
                                    << "1.5";
    QTest::newRow("first equals only") << "a=b=1.5"
                                       << "b=1.5";
    QTest::newRow("empty value") << "Version="
                                 << "";
    // The blank stays in the value; the number conversion in the page evaluation copes with it.
    QTest::newRow("blank after equals stays") << "V = 1.2"
                                              << " 1.2";
}

void TestReleaseInfo::dropsTheNameBeforeTheFirstEquals() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(valueAfterName(text), expected);
}

void TestReleaseInfo::evaluatesThePage_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<ReleasePageOutcome>("outcome");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("detailText");
    QTest::addColumn<float>("version");

    // The locales are fixed here so that the decimal sign does not depend on the machine that runs
    // the tests.
    const QLocale dot(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    using O = ReleasePageOutcome;

    QTest::newRow("newer with details")
        << pageWith(lines({"[MERIDO]", "Version=1.1", "Date=x"})) << dot << O::Newer << "1.1"
        << "x" << 1.1f;
    QTest::newRow("newer, details with blanks")
        << pageWith(lines({"[MERIDO]", "V=1.2", "R=new tuner page"})) << dot << O::Newer << "1.2"
        << "new tuner page" << 1.2f;
    QTest::newRow("equal") << pageWith(lines({"[MERIDO]", "Version=1.0", "Date=x"})) << dot
                           << O::NotNewer << "1.0"
                           << "x" << 1.0f;
    QTest::newRow("older") << pageWith(lines({"[MERIDO]", "Version=0.9", "Date=x"})) << dot
                           << O::NotNewer << "0.9"
                           << "x" << 0.9f;
    // Neighbouring floats just above 1 are about 0.00000012 apart, so 1.00000001 rounds to 1.0 and
    // counts as equal. The text keeps all its digits.
    QTest::newRow("equal in single precision")
        << pageWith(lines({"[MERIDO]", "Version=1.00000001", "Date=x"})) << dot << O::NotNewer
        << "1.00000001"
        << "x" << 1.0f;
    QTest::newRow("version line without equals used whole")
        << pageWith(lines({"[MERIDO]", "1.5", "details"})) << dot << O::Newer << "1.5"
        << "details" << 1.5f;
    // Only "a=" is cut off. The remaining "b=1.5" does not convert, the version becomes 0, and the
    // page counts as not newer rather than as an error.
    QTest::newRow("a=b=1.5 is not a number")
        << pageWith(lines({"[MERIDO]", "a=b=1.5", "Date=x"})) << dot << O::NotNewer << "b=1.5"
        << "x" << 0.0f;
    QTest::newRow("detail keeps what follows its first equals")
        << pageWith(lines({"[MERIDO]", "Version=2", "Note=a=b"})) << dot << O::Newer << "2"
        << "a=b" << 2.0f;
    // The line itself is not empty, only its value is, so this is a version of 0 and not
    // EmptyField.
    QTest::newRow("empty value after the name counts 0")
        << pageWith(lines({"[MERIDO]", "Version=", "Date=x"})) << dot << O::NotNewer << ""
        << "x" << 0.0f;
    QTest::newRow("blanks around the value are allowed")
        << pageWith(lines({"[MERIDO]", "Version = 1.2", "Date = x"})) << dot << O::Newer << " 1.2"
        << " x" << 1.2f;
    // Each line is stripped before use, so the tab and the control character are gone from both
    // texts, while the blank inside "x y" stays.
    QTest::newRow("lines stripped of control characters")
        << pageWith(lines({"[MERIDO]", "\t1.3\x01", " \tx y\t "})) << dot << O::Newer << "1.3"
        << "x y" << 1.3f;
    QTest::newRow("marker with blanks around it is found")
        << pageWith(lines({"  \t[MERIDO] \t ", "Version=1.1", "Date=x"})) << dot << O::Newer
        << "1.1"
        << "x" << 1.1f;
    QTest::newRow("marker in lower case is not found")
        << pageWith(lines({"[merido]", "Version=1.1", "Date=x"})) << dot << O::NoMarker << ""
        << "" << 0.0f;
    // The marker has to be the whole line once its ends are stripped; finding it somewhere within
    // the line is not enough.
    QTest::newRow("marker inside markup is not found")
        << pageWith(lines({"<p>[MERIDO]</p>", "Version=1.1", "Date=x"})) << dot << O::NoMarker << ""
        << "" << 0.0f;
    QTest::newRow("marker missing") << pageWith("nothing here") << dot << O::NoMarker << ""
                                    << "" << 0.0f;
    // The evaluation stops at the first marker: the 2.0 further down is not considered, although
    // it would be newer.
    QTest::newRow("first of two sections wins (older first)")
        << pageWith(lines(
               {"[MERIDO]", "Version=0.9", "Date=old", "[MERIDO]", "Version=2.0", "Date=new"}))
        << dot << O::NotNewer << "0.9"
        << "old" << 0.9f;
    QTest::newRow("first of two sections wins (newer first)")
        << pageWith(lines(
               {"[MERIDO]", "Version=2.0", "Date=new", "[MERIDO]", "Version=0.9", "Date=old"}))
        << dot << O::Newer << "2.0"
        << "new" << 2.0f;
    // pageWith is not used for these three rows, because its closing markup would add a line after
    // the marker.
    QTest::newRow("marker last") << lines({"x", "[MERIDO]"}) << dot << O::MarkerTooLate << ""
                                 << "" << 0.0f;
    // The final break starts no new line, so the page has the same two lines as in the row above.
    QTest::newRow("marker last before a final break")
        << lines({"x", "[MERIDO]", ""}) << dot << O::MarkerTooLate << ""
        << "" << 0.0f;
    // One line follows, but both a version and a detail line are needed.
    QTest::newRow("marker second-to-last")
        << lines({"[MERIDO]", "Version=2.0"}) << dot << O::MarkerTooLate << ""
        << "" << 0.0f;
    // The empty line is taken as the version line; the evaluation does not skip ahead to the next
    // filled one.
    QTest::newRow("marker followed by an empty line")
        << pageWith(lines({"[MERIDO]", "", "Version=2.0", "Date=x"})) << dot << O::EmptyField << ""
        << "" << 0.0f;
    QTest::newRow("version line only blanks")
        << pageWith(lines({"[MERIDO]", " \t ", "Date=x"})) << dot << O::EmptyField << ""
        << "" << 0.0f;
    // An empty detail line voids the whole section: the valid version 2.0 is not reported either,
    // and both texts stay empty.
    QTest::newRow("detail line empty")
        << pageWith(lines({"[MERIDO]", "Version=2.0", ""})) << dot << O::EmptyField << ""
        << "" << 0.0f;
    // In the German locale the dot groups thousands, and "1.1" is no valid grouping. The
    // conversion fails, so the version is 0 and the page is not newer.
    QTest::newRow("comma locale: 1.1 is not a number")
        << pageWith(lines({"[MERIDO]", "Version=1.1", "Date=x"})) << comma << O::NotNewer << "1.1"
        << "x" << 0.0f;
    QTest::newRow("comma locale: 1,1 is 1.1")
        << pageWith(lines({"[MERIDO]", "Version=1,1", "Date=x"})) << comma << O::Newer << "1,1"
        << "x" << 1.1f;
    QTest::newRow("dot locale: 1,1 is not a number")
        << pageWith(lines({"[MERIDO]", "Version=1,1", "Date=x"})) << dot << O::NotNewer << "1,1"
        << "x" << 0.0f;
    QTest::newRow("CR breaks") << pageWith(lines({"[MERIDO]", "Version=1.1", "Date=x"}, "\r"), "\r")
                               << dot << O::Newer << "1.1"
                               << "x" << 1.1f;
    QTest::newRow("LF breaks") << pageWith(lines({"[MERIDO]", "Version=1.1", "Date=x"}, "\n"), "\n")
                               << dot << O::Newer << "1.1"
                               << "x" << 1.1f;
    QTest::newRow("CRLF breaks") << pageWith(lines({"[MERIDO]", "Version=1.1", "Date=x"}, "\r\n"),
                                             "\r\n")
                                 << dot << O::Newer << "1.1"
                                 << "x" << 1.1f;
    // An empty text has no lines at all and gives Empty. The single break in the next row makes
    // one empty line, so there the marker is searched for and missed.
    QTest::newRow("empty page") << QString() << dot << O::Empty << ""
                                << "" << 0.0f;
    QTest::newRow("page of one empty line") << QStringLiteral("\r\n") << dot << O::NoMarker << ""
                                            << "" << 0.0f;
}

void TestReleaseInfo::evaluatesThePage() {
    QFETCH(QString, body);
    QFETCH(QLocale, locale);
    QFETCH(ReleasePageOutcome, outcome);
    QFETCH(QString, versionText);
    QFETCH(QString, detailText);
    QFETCH(float, version);

    // The rows expect 1.0 to be not newer and 1.1 to be newer, so ProgramVersion has to be at
    // least 1.0 and below 1.1. Changing it means going through the expected outcomes again.
    const ReleasePageResult result = evaluateReleasePage(body, ProgramVersion, locale);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.versionText, versionText);
    QCOMPARE(result.detailText, detailText);
    // For floats QCOMPARE compares with a small relative tolerance, not bit by bit.
    QCOMPARE(result.version, version);
    if (outcome == ReleasePageOutcome::Newer) {
        // The texts go in unchanged, blanks included: for " 1.2" and " x" the message has two
        // blanks before 1.2 and two before x.
        QCOMPARE(result.message(), "NEW VERSION AVAILABLE " + versionText + " " + detailText);
    }
}

QTEST_GUILESS_MAIN(TestReleaseInfo)
#include "tst_releaseinfo.moc"
