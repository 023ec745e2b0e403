/*
 * Converts between the receiver's volume digits, a count of tenths and the forms shown to the
 * user. Reading goes through fromDigits; digitsOf is the way back for commands.
 */
#include "receiverlevel.h"

#include "numberformat.h"

#include <algorithm>

std::optional<ReceiverLevel> ReceiverLevel::fromDigits(const QByteArray& digits) {
    const bool allDigits =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if ((digits.size() != 2 && digits.size() != 3) || !allDigits) {
        return std::nullopt;
    }
    ReceiverLevel level;
    // "445" gives 44 * 10 + 5 = 445, and "80" gives 800.
    const int tenths = digits.left(2).toInt() * 10 + (digits.size() == 3 ? digits[2] - '0' : 0);
    // The older models send 99 and 99.5 for their minimum; nothing lies above the top, 98.
    level.minimum = digits == "00" || tenths >= 990;
    // A minimum keeps its raw tenths, such as 990, so minimum must be tested before tenths is
    // used.
    level.tenths = level.minimum ? tenths : std::min(tenths, TopTenths);
    return level;
}

QString ReceiverLevel::decibelText() const {
    if (minimum) {
        return QStringLiteral("---");
    }
    // 800 is 0 dB, so 445 gives -355 and "-35.5 dB".
    const int decibelTenths = tenths - 800;
    const QString number = numfmt::formatFixed(decibelTenths / 10.0, 1);
    return (decibelTenths > 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" dB");
}

double ReceiverLevel::scaleValue() const {
    return minimum ? 0.0 : tenths / 10.0;
}

QString ReceiverLevel::digitsOf(int tenths) {
    // 517 gives 103 halves: 51 whole and one left over, so "515".
    const int halves = std::clamp(tenths, 0, TopTenths) / 5;
    const QString whole = QStringLiteral("%1").arg(halves / 2, 2, 10, QLatin1Char('0'));
    return halves % 2 ? whole + QLatin1Char('5') : whole;
}
