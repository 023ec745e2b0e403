#pragma once

#include <QString>

namespace merido {

// Start at login: a desktop entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart,
// by default ~/.config/autostart) that starts this program hidden ("--hidden").

// Where the entry lives.
QString autostartFilePath();
// The entry's text for the program at programPath.
QByteArray autostartEntry(const QString& programPath);
// Writes the entry for programPath, replacing whatever file is there (one left by a program
// that has moved is rewritten, never run); false when it cannot be written.
bool enableAutostart(const QString& programPath);
// Removes the entry; true when none is left.
bool disableAutostart();
// Whether an entry exists, whatever it says.
bool autostartEnabled();
// Whether the entry there is exactly the one for programPath.
bool autostartIsCurrent(const QString& programPath);

}  // namespace merido
