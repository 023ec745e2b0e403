/*
 * Compares number conversions and the release-page reader with a second calculation of the same
 * result, made here or by the reference functions. One NumbersCheck lives for one input and
 * gathers every disagreement, so a single run can report several. Values that the decimal reader
 * accepts go on to the formatting and tuning checks. The bytes are used in several forms: as
 * Latin-1 and UTF-8 text, as the raw bits of a double, and as receiver lines with and without the
 * expected prefix.
 */
#include "numberscheck.h"

#include "numberformat.h"
#include "referencereading.h"
#include "releaseinfo.h"
#include "responseparse.h"

#include <QByteArray>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using reference::printable;

// The two members must describe the same notation: the locale goes to the code under test, the
// character to the reference reading.
struct Separator {
    QLocale locale;
    QChar separator;
};

// The C locale, and one with ',' for decimals and '.' for thousands.
const Separator& pointLocale() {
    // Static, because callers take the address of the returned object and loop over such pointers.
    static const Separator point{QLocale::c(), u'.'};
    return point;
}
const Separator& commaLocale() {
    static const Separator comma{QLocale(QLocale::German, QLocale::Germany), u','};
    return comma;
}

QString describe(const std::optional<double>& value) {
    // 17 significant digits tell any two doubles apart, so a difference in the last bit shows in
    // the report.
    return value ? QString::number(*value, 'g', 17) : QStringLiteral("unreadable");
}
QString describe(const std::optional<qint32>& value) {
    return value ? QString::number(*value) : QStringLiteral("unreadable");
}
QString describe(const std::optional<QString>& text) {
    return text ? printable(*text) : QStringLiteral("nothing");
}

// Each check appends to the list and returns normally, so one failure does not hide the ones after
// it.
class NumbersCheck {
public:
    QStringList problems;

    void integerField(const QString& text) {
        const std::optional<qint32> got = numfmt::parseInt(text);
        const std::optional<qint32> want = reference::integerField(text);
        if (got != want) {
            problems << QStringLiteral("parseInt(%1) gave %2, expected %3")
                            .arg(printable(text), describe(got), describe(want));
        }
    }

    // Returns the value read, for the conversions that take it further.
    std::optional<double> decimal(const QString& text, const Separator& format) {
        const std::optional<double> got = numfmt::parseDecimal(text, format.locale);
        const std::optional<double> want = reference::decimal(text, format.separator);
        // The values must be equal to the last bit, with no tolerance.
        if (got.has_value() != want.has_value() || (got && *got != *want)) {
            problems << QStringLiteral("parseDecimal(%1, '%2') gave %3, expected %4")
                            .arg(printable(text), format.separator, describe(got), describe(want));
        }
        // Infinity or NaN is reported even if the reference agrees, and is withheld from the
        // caller because the later checks calculate with the value.
        if (got && !std::isfinite(*got)) {
            problems << QStringLiteral("parseDecimal(%1) is not finite").arg(printable(text));
            return std::nullopt;
        }
        return got;
    }

    // The text written for a value reads back as that value, give or take the last digit.
    void fixedNotation(double value, const Separator& format) {
        for (int decimals : {1, 2}) {
            const QString text = numfmt::formatFixed(value, decimals, format.locale);
            if (!reference::isFixed(text, value, decimals, format.separator)) {
                problems << QStringLiteral("formatFixed(%1, %2) gave %3")
                                .arg(QString::number(value, 'g', 17))
                                .arg(decimals)
                                .arg(printable(text));
                // A text of the wrong form is reported once; reading it back would only repeat the
                // same failure.
                continue;
            }
            const std::optional<double> back = numfmt::parseDecimal(text, format.locale);
            // Half a unit of the last decimal is the most that rounding may move a value: 0.05 for
            // one decimal, 0.005 for two. The epsilon term matters for large values, where
            // neighbouring doubles lie far apart; at 1e15 it adds about 0.89.
            const double tolerance = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) +
                                     4 * std::numeric_limits<double>::epsilon() * std::fabs(value);
            if (!back || std::fabs(*back - value) > tolerance) {
                problems << QStringLiteral("formatFixed(%1, %2) = %3 reads back as %4")
                                .arg(QString::number(value, 'g', 17))
                                .arg(decimals)
                                .arg(printable(text), describe(back));
            }
        }
    }

    // Value x 100 rounded half to even (the default rounding mode of nearbyint), in 32 bits.
    void tuningDigits(double value) {
        const std::optional<QString> got = numfmt::tuneFrequencyDigits(value);
        std::optional<QString> want;
        const double product = value * 100.0;
        // The product can overflow although the value is finite, as with 1e307. The 0.0 is only a
        // filler, since the condition below tests the product again and leaves want empty.
        const double rounded = std::isfinite(product) ? std::nearbyint(product) : 0.0;
        if (std::isfinite(product) && rounded >= std::numeric_limits<qint32>::min() &&
            rounded <= std::numeric_limits<qint32>::max()) {
            char digits[32];
            // Six digits at least, so 87.5 becomes 8750 and then "008750"; 0.125 gives 12.5, which
            // goes to the even 12 and "000012". The long long holds the magnitude of the smallest
            // qint32, which a qint32 could not.
            std::snprintf(digits, sizeof digits, "%06lld", std::llabs((long long)rounded));
            // The sign is put in front separately because it would otherwise use up one of the six
            // places: -87.5 must give "-008750". A small negative value that rounds to zero gets
            // no sign.
            want = QString::fromLatin1(rounded < 0 ? "-" : "") + QString::fromLatin1(digits);
        }
        if (got != want) {
            problems << QStringLiteral("tuneFrequencyDigits(%1) gave %2, expected %3")
                            .arg(QString::number(value, 'g', 17), describe(got), describe(want));
        }
    }

    void tunerFrequency(const QByteArray& upper, const Separator& format) {
        const std::optional<QString> got = response::tunerFrequencyText(upper, format.locale);
        std::optional<qint32> v;
        // Without the prefix v stays empty, and then the reader must return nothing as well.
        if (upper.startsWith("TFAN")) {
            v = reference::integerField(QString::fromLatin1(upper.mid(4, 6)));
        }
        // The field counts hundredths. A value of 8750 must show 87.50 with MHz, while 105300 lies
        // above 50000 and must show 1053.00 with kHz.
        const QLatin1StringView unit(v && *v <= 50000 ? "MHz" : "kHz");
        const bool agrees =
            got.has_value() == v.has_value() &&
            (!got || (got->endsWith(unit) &&
                      reference::isFixed(got->chopped(3), *v * 0.01, 2, format.separator)));
        if (!agrees) {
            problems << QStringLiteral("tunerFrequencyText(%1) gave %2 for the field %3")
                            .arg(printable(QString::fromLatin1(upper)), describe(got), describe(v));
        }
    }

    void volume(const QByteArray& upper) {
        const std::optional<int> got = response::masterVolumeLine(upper).position;
        // The two characters after the first two are the expected position, whatever those first
        // two are. On a line that is too short mid gives fewer characters or none, and the
        // reference decides on what is left.
        const std::optional<qint32> want =
            reference::integerField(QString::fromLatin1(upper.mid(2, 2)));
        if (got != want) {
            problems << QStringLiteral("masterVolumeLine(%1) gave %2, expected %3")
                            .arg(printable(QString::fromLatin1(upper)),
                                 describe(got ? std::optional<qint32>(*got) : std::nullopt),
                                 describe(want));
        }
    }

    // Every "BDSTATUS" starts a record after blanks and control bytes; the last one of at least
    // 22 characters is shown, and a shorter one ends the search.
    void discStatus(const QByteArray& upper) {
        const std::optional<response::DiscStatus> got = response::discStatus(upper);
        std::optional<QString> wantTime;
        std::optional<QString> wantTrack;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = upper.indexOf("BDSTATUS", from);
            if (at < 0) {
                break;
            }
            qsizetype record = at + 8;
            // The cast keeps bytes from 128 up from comparing as negative numbers and being
            // skipped as control bytes.
            while (record < upper.size() && quint8(upper[record]) <= 32) {
                ++record;
            }
            // Ending here keeps the texts of an earlier complete record, if there was one.
            if (upper.size() - record < 22) {
                break;
            }
            const QString fields = QString::fromLatin1(upper.mid(record, 22));
            // For the record "0123456789ABCDEFGHIJKL" the time is "IJ:KL" and the track "TRACK
            // BCDE".
            wantTime = fields.mid(18, 2) + u':' + fields.mid(20, 2);
            wantTrack = QStringLiteral("TRACK ") + fields.mid(11, 4);
            // The search goes on from the start of the record, not its end, so a "BDSTATUS" inside
            // these 22 characters starts a record too. As record lies at least 8 past at, the loop
            // ends.
            from = record;
        }
        const std::optional<QString> gotTime =
            got ? std::optional<QString>(got->time) : std::nullopt;
        const std::optional<QString> gotTrack =
            got ? std::optional<QString>(got->track) : std::nullopt;
        if (gotTime != wantTime || gotTrack != wantTrack) {
            problems << QStringLiteral("discStatus(%1) gave %2 %3, expected %4 %5")
                            .arg(printable(QString::fromLatin1(upper)), describe(gotTime),
                                 describe(gotTrack), describe(wantTime), describe(wantTrack));
        }
    }

    void releasePage(const QString& body) {
        // Lines end at CR, LF or CR LF; a break at the very end starts no further line.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        QStringList lines = body.split(lineBreak);
        // Splitting "a\r\n" leaves "a" and an empty rest, which is removed. An empty body splits
        // into one empty text and so ends up with no lines.
        if (body.isEmpty() || body.endsWith(u'\r') || body.endsWith(u'\n')) {
            lines.removeLast();
        }
        const QStringList got = splitPageLines(body);
        if (got != lines) {
            problems << QStringLiteral("splitPageLines(%1) gave %2 lines, expected %3")
                            .arg(printable(body))
                            .arg(got.size())
                            .arg(lines.size());
            // The outcome check below builds on these lines, so with a different split its reports
            // would only be echoes of this one.
            return;
        }
        for (const Separator* format : {&pointLocale(), &commaLocale()}) {
            releaseOutcome(body, lines, *format);
        }
    }

private:
    // Works out the outcome from the lines alone, in the order the cases exclude each other: no
    // lines, no marker, too few lines after it, a blank line, and last the version comparison.
    // Texts, version and message are checked only when both lines after the marker are filled.
    void releaseOutcome(const QString& body, const QStringList& lines, const Separator& format) {
        const ReleasePageResult got = evaluateReleasePage(body, ProgramVersion, format.locale);
        const auto fail = [&](const QString& what) {
            problems << QStringLiteral("evaluateReleasePage(%1, '%2'): %3")
                            .arg(printable(body), format.separator, what);
        };
        ReleasePageOutcome want = ReleasePageOutcome::Empty;
        qsizetype marker = -1;
        // The first matching line wins; the loop stops once marker is set.
        for (qsizetype i = 0; i < lines.size() && marker < 0; ++i) {
            if (reference::trimmed(lines[i]) == QLatin1String("[MERIDO]")) {
                marker = i;
            }
        }
        if (lines.isEmpty()) {
            want = ReleasePageOutcome::Empty;
        } else if (marker < 0) {
            want = ReleasePageOutcome::NoMarker;
        } else if (marker + 2 >= lines.size()) {
            want = ReleasePageOutcome::MarkerTooLate;
        } else {
            const QString versionLine = reference::trimmed(lines[marker + 1]);
            const QString detailLine = reference::trimmed(lines[marker + 2]);
            if (versionLine.isEmpty() || detailLine.isEmpty()) {
                want = ReleasePageOutcome::EmptyField;
            } else {
                // Cuts at the first equals sign only, so "a=b=c" gives "b=c", and a line without
                // one is taken whole. Blanks right after the sign stay in the text.
                const auto afterName = [](const QString& line) {
                    const qsizetype equals = line.indexOf(u'=');
                    return equals < 0 ? line : line.mid(equals + 1);
                };
                const QString versionText = afterName(versionLine);
                const QString detailText = afterName(detailLine);
                if (got.versionText != versionText || got.detailText != detailText) {
                    fail(QStringLiteral("texts %1 and %2, expected %3 and %4")
                             .arg(printable(got.versionText), printable(got.detailText),
                                  printable(versionText), printable(detailText)));
                }
                // A version that the reference cannot read counts as 0.0.
                const double number =
                    reference::decimal(versionText, format.separator).value_or(0.0);
                if (!std::isfinite(got.version)) {
                    fail(QStringLiteral("version %1 is not a finite number (published %2)")
                             .arg(double(got.version))
                             .arg(printable(versionText)));
                } else if (std::fabs(number) <= std::numeric_limits<float>::max() &&
                           got.version != static_cast<float>(number)) {
                    fail(QStringLiteral("version %1, expected %2")
                             .arg(double(got.version))
                             .arg(double(static_cast<float>(number))));
                }
                // Uses the version the reader returned, not the reference number, so a misread
                // version is reported once above and not again as a wrong outcome. An equal
                // version is not newer.
                want = got.version > ProgramVersion ? ReleasePageOutcome::Newer
                                                    : ReleasePageOutcome::NotNewer;
                if (want == ReleasePageOutcome::Newer &&
                    got.message() != NewVersionPrefix + versionText + u' ' + detailText) {
                    fail(QStringLiteral("message %1").arg(printable(got.message())));
                }
            }
        }
        if (got.outcome != want) {
            fail(QStringLiteral("outcome %1, expected %2").arg(int(got.outcome)).arg(int(want)));
        }
    }
};

}  // namespace

QString checkNumbersInput(QByteArrayView input) {
    const QByteArray bytes = input.toByteArray();
    NumbersCheck check;

    check.releasePage(QString::fromUtf8(bytes));

    // Latin-1 turns every byte into one character up to U+00FF, while UTF-8 can also yield
    // characters beyond that, so the two readings try different texts.
    for (const QString& text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        check.integerField(text);
        for (const Separator* format : {&pointLocale(), &commaLocale()}) {
            if (const std::optional<double> value = check.decimal(text, *format)) {
                check.fixedNotation(*value, *format);
                check.tuningDigits(*value);
            }
        }
    }
    // Any bit pattern, NaN and the infinities included, as a number to tune to.
    if (bytes.size() >= qsizetype(sizeof(double))) {
        double raw = 0.0;
        // Copied, because the buffer need not be aligned for a double and may not be read as one
        // through a cast pointer.
        std::memcpy(&raw, bytes.constData(), sizeof raw);
        check.tuningDigits(raw);
        // The fixed-notation check measures a distance from the value, which has no meaning for
        // NaN or infinity; tuningDigits handles both.
        if (std::isfinite(raw)) {
            check.fixedNotation(raw, pointLocale());
        }
    }

    // The prefixed copy gets past the test for the line's name, so the input acts on the field
    // behind it; the bare bytes try the test itself.
    for (const QByteArray& upper : {bytes, QByteArray("TFAN") + bytes}) {
        check.tunerFrequency(upper, pointLocale());
        check.tunerFrequency(upper, commaLocale());
    }
    for (const QByteArray& upper : {bytes, QByteArray("MV") + bytes}) {
        check.volume(upper);
    }
    for (const QByteArray& upper : {bytes, QByteArray("BDSTATUS ") + bytes}) {
        check.discStatus(upper);
    }
    // Joining an empty list gives an empty text, which is what the caller takes as success.
    return check.problems.join(u'\n');
}
