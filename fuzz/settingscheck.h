#pragma once

#include <QByteArrayView>
#include <QString>

// Reads one input as a settings file and checks the settings store against a plain model of the
// file: the values it reads, the file it writes back (every section, entry, comment and other
// line kept in place), that writing what was read changes nothing, and the same after a few
// writes. The input is the file's bytes, optionally followed by two NUL bytes and write
// requests: section, key and value, each ended by a NUL.
// Returns what disagreed, or an empty text when everything held.
QString checkSettingsInput(QByteArrayView input);
