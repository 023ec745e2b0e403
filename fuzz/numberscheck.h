#pragma once

#include <QByteArrayView>
#include <QString>

// Hands one input to the release-page reader and to every number conversion (receiver fields,
// the user's decimal texts, tuning digits, the tuner frequency, volume and disc status lines) and
// compares each result with an independent reading of the same text. Returns what disagreed, or
// an empty text when everything held.
QString checkNumbersInput(QByteArrayView input);
