#pragma once

#include <QByteArrayView>

// The words the receiver names its inputs with ("CD", "SAT/CBL", "USB/IPOD"), and "SOURCE" for
// a zone that follows the main zone's input: the only words after a zone's prefix ("Z2") that
// are its source. The receiver sends many other zone lines (channel levels, tone, standby);
// none of them is a source. `upperWord` is in upper case.
bool isSourceWord(QByteArrayView upperWord);
