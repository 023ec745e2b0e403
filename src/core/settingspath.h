#pragma once

#include <QString>

// The settings file lives beside the program file: the program file's full path with its
// extension replaced by ".ini" (a name without extension gets ".ini" appended). Only a dot in the
// file-name part starts an extension, and not a leading one (".hidden" has none).
QString iniFileNameFor(const QString& programFilePath);
