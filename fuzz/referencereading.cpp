/*
 * Reads number texts with a strict pattern first and converts them only once the whole text fits,
 * so an unfit text gives no value rather than a partial one. For decimals the pattern's captured
 * number goes to std::from_chars, and a separate estimate of its size decides what an out-of-range
 * result means. The opposite direction prints a value and compares texts, falling back on exact
 * digits for ties. The trimming and quoting helpers work alone. Nothing but the compiled patterns
 * outlives a call, so calls can come in any order.
 */
#include "referencereading.h"

#include <QByteArray>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

namespace reference {

namespace {

// "\z" and not "$": a dollar would also match in front of a final line feed.
const QRegularExpression& decimalShape(QChar separator) {
    // Static because a reference is returned. The two alternatives accept "5." and ".5" but refuse
    // a lone ".".
    static const QRegularExpression point(
        QStringLiteral(R"(^ *([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?) *\z)"));
    static const QRegularExpression comma(
        QStringLiteral(R"(^ *([+-]?(?:[0-9]+(?:,[0-9]*)?|,[0-9]+)(?:[eE][+-]?[0-9]+)?) *\z)"));
    return separator == u',' ? comma : point;
}

// Decimal order of magnitude of a number in C notation that the library found out of range:
// positive means too large for a double, otherwise too small.
qint64 orderOfMagnitude(const QByteArray& number) {
    const qsizetype exponentAt = std::max(number.indexOf('e'), number.indexOf('E'));
    const QByteArray mantissa = exponentAt < 0 ? number : number.left(exponentAt);
    qint64 exponent = 0;
    if (exponentAt >= 0) {
        const QByteArray digits = number.mid(exponentAt + 1);
        for (char c : digits) {
            if (c >= '0' && c <= '9') {
                // The cap stops a very long exponent from overflowing; the sign character is
                // skipped here and applied afterwards.
                exponent = std::min<qint64>(exponent * 10 + (c - '0'), 1'000'000'000);
            }
        }
        if (digits.startsWith('-')) {
            exponent = -exponent;
        }
    }
    const qsizetype point = mantissa.indexOf('.');
    QByteArray whole = point < 0 ? mantissa : mantissa.left(point);
    const QByteArray fraction = point < 0 ? QByteArray() : mantissa.mid(point + 1);
    while (!whole.isEmpty() && (whole.front() < '1' || whole.front() > '9')) {
        whole.remove(0, 1);  // sign and leading zeros
    }
    if (!whole.isEmpty()) {
        // "12.5e400" leaves "12", so the order is 1 + 400 = 401.
        return whole.size() - 1 + exponent;
    }
    for (qsizetype i = 0; i < fraction.size(); ++i) {
        if (fraction[i] != '0') {
            // "0.001e-400" has its first nonzero digit at index 2, giving -3 - 400 = -403.
            return -(i + 1) + exponent;
        }
    }
    return std::numeric_limits<qint64>::min();  // all zeros: never out of range
}

}  // namespace

std::optional<qint32> integerField(const QString& text) {
    static const QRegularExpression shape(QStringLiteral(R"(^ *([+-]?)([0-9]+)\z)"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString digits = match.captured(2);
    // Zeros go before the length test, so a long run of them in front of 42 still reads as 42. At
    // most ten digits then remain, which always fit in 64 bits.
    while (digits.size() > 1 && digits.front() == u'0') {
        digits.remove(0, 1);
    }
    if (digits.size() > 10) {
        return std::nullopt;
    }
    const qint64 magnitude = digits.toLongLong();
    const qint64 value = match.captured(1) == u"-" ? -magnitude : magnitude;
    // Tested with the sign applied: -2147483648 is accepted, 2147483648 is not.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return qint32(value);
}

std::optional<double> decimal(const QString& text, QChar separator) {
    const QRegularExpressionMatch match = decimalShape(separator).match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QByteArray number = match.captured(1).toLatin1();
    number.replace(char(separator.unicode()), '.');
    const bool negative = number.startsWith('-');
    if (number.startsWith('+')) {
        number.remove(0, 1);  // from_chars takes no plus sign
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(number.constData(), number.constData() + number.size(), value);
    if (error == std::errc() && end == number.constData() + number.size()) {
        return value;
    }
    if (error != std::errc::result_out_of_range) {
        return std::nullopt;  // not expected for a text of this shape
    }
    // from_chars reports too large and too small with the same error, so the order's sign tells
    // them apart.
    if (orderOfMagnitude(number) > 0) {
        return std::nullopt;
    }
    return negative ? -0.0 : 0.0;
}

bool isFixed(const QString& text, double value, int decimals, QChar separator) {
    const auto printed = [&](double v) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        QString written = QString::fromLatin1(buffer);
        written.replace(u'.', separator);
        return written;
    };
    if (text == printed(value) || (value == 0.0 && text == printed(0.0))) {
        return true;
    }
    // Every double has at most 1074 fraction digits, so this expansion is exact.
    std::string exact(2048, '\0');
    // The sign is left out here and put back after rounding.
    const int length = std::snprintf(exact.data(), exact.size(), "%.1100f", std::fabs(value));
    exact.resize(std::size_t(std::max(length, 0)));
    const std::size_t point = exact.find('.');
    const std::size_t half = point + 1 + std::size_t(decimals);
    // Infinity and NaN have no point and must be ruled out before half is used as an index. 0.125
    // with two decimals is a tie: "5" and then only zeros. 0.15 with one decimal is not, as the
    // stored double lies just below it.
    if (point == std::string::npos || exact[half] != '5' ||
        exact.find_first_not_of('0', half + 1) != std::string::npos) {
        return false;
    }
    // Exactly halfway: round the magnitude up by one in the last kept digit.
    std::string away = exact.substr(0, decimals > 0 ? half : point);
    int i = int(away.size()) - 1;
    // Carries through nines: 9.5 without decimals starts as "9", becomes "0" and runs off the
    // front, so a "1" is inserted to give "10".
    for (; i >= 0; --i) {
        if (away[i] == '.') {
            continue;
        }
        if (away[i] != '9') {
            ++away[i];
            break;
        }
        away[i] = '0';
    }
    if (i < 0) {
        away.insert(away.begin(), '1');
    }
    QString written = QString::fromLatin1(value < 0 ? "-" : "") + QString::fromStdString(away);
    written.replace(u'.', separator);
    return text == written;
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Compares codes, so a no-break space stays, unlike with QString::trimmed.
    while (begin < end && text[begin].unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString printable(const QString& text) {
    QString shown;
    // Cut before escaping, so the result can exceed 160 characters; the count added below is that
    // of the full text.
    for (QChar c : text.left(160)) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    if (text.size() > 160) {
        shown += QStringLiteral("...(%1 characters)").arg(text.size());
    }
    return u'"' + shown + u'"';
}

}  // namespace reference
