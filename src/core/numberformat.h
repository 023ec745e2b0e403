#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// Number texts as the user sees them: the decimal separator follows the regional settings, the
// digits are always ASCII. Receiver fields are plain decimal integers.
namespace numfmt {

// Fixed notation with exactly `decimals` fraction digits (like "%.2F"): the locale's decimal
// separator, no group separators, '-' for negatives.
QString formatFixed(double value, int decimals, const QLocale& locale = QLocale());

QChar decimalSeparator(const QLocale& locale = QLocale());

// Reads a decimal number typed by the user or published on the release page: blanks around it are
// ignored, the separator is the locale's, and a text with the locale's group separator (or with
// '.' where the locale separates decimals otherwise) is unreadable. Never yields NaN or infinity.
std::optional<double> parseDecimal(const QString& text, const QLocale& locale = QLocale());

// Reads a decimal integer field of a receiver line: leading blanks, optional sign, digits only,
// within 32 bits.
std::optional<qint32> parseInt(QStringView text);

// The digits of a "TFAN" tuning command: value × 100 rounded half to even, at least six digits
// with leading zeros. Empty when the product is not finite or does not fit 32 bits.
std::optional<QString> tuneFrequencyDigits(double value);

}  // namespace numfmt
