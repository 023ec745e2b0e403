#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A level in the receiver's volume digits, as MV and Z2 lines carry it: two digits are the
// whole value (80 is 0.0 dB), a third digit is tenths ("445" is 44.5, -35.5 dB). "00", "99" and
// "995" stand for the minimum; a level above the top of the scale ("985") reads as the top, 98.
struct ReceiverLevel {
    static constexpr int TopTenths = 980;  // +18.0 dB

    int tenths = 0;  // 445 for "445", 800 for "80"
    bool minimum = false;

    // Two or three ASCII digits; anything else is no level.
    static std::optional<ReceiverLevel> fromDigits(const QByteArray& digits);
    // "-35.5 dB", "0.0 dB", "+0.5 dB", at most "+18.0 dB"; "---" for the minimum.
    QString decibelText() const;
    // The digits a command sets a level with: two for a whole value ("52"), three with a half
    // ("515"); tenths are taken to the half below.
    static QString digitsOf(int tenths);
    // On the receiver's 0 to 98 scale, half steps included; the minimum is 0, the top 98.
    double scaleValue() const;

    friend bool operator==(const ReceiverLevel&, const ReceiverLevel&) = default;
};
