#include "starthidden.h"

#include "statusnotifieritem.h"

#include <QSystemTrayIcon>

namespace merido {

bool trayAvailable() {
    // The program's own tray item where the desktop has a watcher for it, else the toolkit's.
    return StatusNotifierItem::watcherPresent() || QSystemTrayIcon::isSystemTrayAvailable();
}

bool startsHidden(const QStringList& arguments) {
    return arguments.contains(QLatin1String(HiddenOption)) && trayAvailable();
}

}  // namespace merido
