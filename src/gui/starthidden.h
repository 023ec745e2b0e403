#pragma once

#include <QStringList>

namespace merido {

// The start option that keeps the main window hidden (a start at login).
inline constexpr const char* HiddenOption = "--hidden";

// Whether a tray is there for the program's icon, which can bring the window back.
bool trayAvailable();

// "--hidden" keeps the window hidden only where a tray can bring it back; without a tray the
// window shows as usual.
bool startsHidden(const QStringList& arguments);

}  // namespace merido
