/*
 * Looks a word up in a fixed list of input names by exact, case-sensitive comparison.
 */
#include "sourcewords.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Every input word the receivers document, from the oldest models to today's.
constexpr std::string_view SourceWords[] = {
    "PHONO",  "CD",        "TUNER", "DVD",     "BD",       "TV",      "SAT/CBL", "SAT",    "MPLAY",
    "GAME",   "HDRADIO",   "NET",   "PANDORA", "SIRIUSXM", "SPOTIFY", "LASTFM",  "FLICKR", "IRADIO",
    "SERVER", "FAVORITES", "AUX1",  "AUX2",    "AUX3",     "AUX4",    "AUX5",    "AUX6",   "AUX7",
    "BT",     "USB/IPOD",  "USB",   "IPD",     "IRP",      "FVP",     "NETHOME", "SOURCE",
};

}  // namespace

bool isSourceWord(QByteArrayView upperWord) {
    // The view covers the caller's bytes without copying and needs no terminating zero. The whole
    // word must match: "CD" is found, while "CDX", "cd" and an empty word are not.
    const std::string_view word(upperWord.data(), size_t(upperWord.size()));
    return std::ranges::find(SourceWords, word) != std::end(SourceWords);
}
