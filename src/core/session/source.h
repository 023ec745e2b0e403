#pragma once

#include <QtGlobal>
#include <array>

// The receiver sources the program tells apart, stored as a 32-bit value.
enum TSource : qint32 {
    srcUndefined,
    srcCD,
    srcTuner,  // tuner selected, band not yet known
    srcAM,
    srcFM,
    srcDAB,
    srcUSB,
    srcIRadio,
    srcMServer,
};

inline constexpr std::array<const char*, 9> TSourceName = {
    "UNDEFINED", "CD", "TUNER", "AM", "FM", "DAB", "USB", "IRADIO", "MSERVER",
};
