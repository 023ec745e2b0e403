#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>
#include <optional>

// Second, deliberately different readings of the number texts the program accepts: regular
// expressions for the shape and the C++ library for the value. The fuzz checks compare the
// program's own conversions with these.
namespace reference {

// A receiver field: leading blanks, an optional sign, ASCII digits and nothing else, in 32 bits.
std::optional<qint32> integerField(const QString& text);

// A decimal text with `separator` ('.' or ','): blanks around it, an optional sign, digits with
// an optional fraction (at least one digit), an optional exponent. Too small reads as zero, too
// large is unreadable.
std::optional<double> decimal(const QString& text, QChar separator);

// Whether `text` is `value` with `decimals` fraction digits and `separator`, as the C library's
// printf writes it. Where the value lies exactly halfway, either neighbour is accepted (printf
// goes to the even one, the toolkit away from zero), and a zero may be written without its sign.
bool isFixed(const QString& text, double value, int decimals, QChar separator);

// Blanks and control characters (code 32 and below) removed from both ends.
QString trimmed(const QString& text);

// Control characters written as \xNN and the text cut to a readable length, for messages.
QString printable(const QString& text);

}  // namespace reference
