#pragma once

#include <QString>

// The settings file lives beside the program file: the program file's full path with its
// extension replaced by ".ini" (a name without extension gets ".ini" appended). Only a dot in the
// file-name part starts an extension, and not a leading one (".hidden" has none).
QString iniFileNameFor(const QString& programFilePath);

// Where the settings are read and written. Beside the program file when its folder can be
// written (a portable install); otherwise, for example installed under /usr where every save
// would fail, "merido.ini" in the user's configuration folder.
QString settingsFileFor(const QString& programFilePath, const QString& userConfigFolder);
