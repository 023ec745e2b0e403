#pragma once

#include <QString>

// The settings file lives beside the program file: the program file's full path with its
// extension replaced by ".ini" (a name without extension gets ".ini" appended). Only a dot in the
// file-name part starts an extension, and not a leading one (".hidden" has none).
QString iniFileNameFor(const QString& programFilePath);

// Where the settings are read and written: beside the program file (a portable install), unless
// the program's folder exists but cannot be written, for example installed under /usr where
// every save would fail; then "merido.ini" in the user's configuration folder.
// `isWritable` tells whether a folder can be written; tests pass their own (root writes
// everywhere), the program the file system's answer.
using FolderWritable = bool (*)(const QString& folder);
QString settingsFileFor(const QString& programFilePath, const QString& userConfigFolder,
                        FolderWritable isWritable = nullptr);
