#include "numberformat.h"

#include <cmath>
#include <limits>

namespace numfmt {

namespace {

constexpr QChar kBlank = u' ';

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

QStringView withoutSurroundingBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == kBlank) {
        ++begin;
    }
    while (end > begin && text[end - 1] == kBlank) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

// Nearest integer, a tie going to the even one. Spelled out rather than left to the floating-point
// environment's rounding mode.
double roundHalfToEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;  // exact for every finite double
    if (fraction < 0.5) {
        return below;
    }
    if (fraction > 0.5) {
        return below + 1.0;
    }
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

}  // namespace

QString formatFixed(double value, int decimals, const QLocale& locale) {
    // QString::number always writes ASCII digits, '-' and '.', whatever the locale.
    QString text = QString::number(value, 'f', std::max(decimals, 0));
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0) {
        text[point] = decimalSeparator(locale);
    }
    return text;
}

QChar decimalSeparator(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

std::optional<double> parseDecimal(const QString& text, const QLocale& locale) {
    const QStringView body = withoutSurroundingBlanks(text);
    const QChar separator = decimalSeparator(locale);

    // Only sign, ASCII digits, the locale's separator and an exponent are accepted, so a group
    // separator, or a '.' where the locale separates decimals otherwise, makes the text unreadable.
    // The accepted text is rewritten in C notation for the conversion itself.
    QString plain;
    plain.reserve(body.size());
    qsizetype pos = 0;
    const auto takeSign = [&] {
        if (pos < body.size() && (body[pos] == u'+' || body[pos] == u'-')) {
            plain += body[pos++];
        }
    };
    const auto takeDigits = [&] {
        const qsizetype first = pos;
        while (pos < body.size() && isAsciiDigit(body[pos])) {
            plain += body[pos++];
        }
        return pos - first;
    };

    takeSign();
    qsizetype mantissaDigits = takeDigits();
    if (pos < body.size() && body[pos] == separator) {
        plain += u'.';
        ++pos;
        mantissaDigits += takeDigits();
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (pos < body.size() && (body[pos] == u'e' || body[pos] == u'E')) {
        plain += u'e';
        ++pos;
        takeSign();
        if (takeDigits() == 0) {
            return std::nullopt;
        }
    }
    if (pos != body.size()) {
        return std::nullopt;
    }

    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (ok && std::isfinite(value)) {
        return value;
    }
    // The syntax is valid, so a failed conversion is out of range: too small reads as zero,
    // too large is unreadable.
    if (value == 0.0) {
        return plain.startsWith(u'-') ? -0.0 : 0.0;
    }
    return std::nullopt;
}

std::optional<qint32> parseInt(QStringView text) {
    constexpr qint64 kMaxMagnitude = qint64(std::numeric_limits<qint32>::max()) + 1;
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == kBlank) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    if (pos == text.size()) {
        return std::nullopt;
    }
    qint64 magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!isAsciiDigit(text[pos])) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (text[pos].unicode() - u'0');
        if (magnitude > kMaxMagnitude) {
            return std::nullopt;
        }
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return qint32(value);
}

std::optional<QString> tuneFrequencyDigits(double value) {
    const double product = value * 100.0;
    if (!std::isfinite(product)) {
        return std::nullopt;
    }
    const double rounded = roundHalfToEven(product);
    if (rounded < double(std::numeric_limits<qint32>::min()) ||
        rounded > double(std::numeric_limits<qint32>::max())) {
        return std::nullopt;
    }
    const qint64 whole = qint64(rounded);
    const QString digits = QString::number(whole < 0 ? -whole : whole).rightJustified(6, u'0');
    return whole < 0 ? u'-' + digits : digits;
}

}  // namespace numfmt
