#include "starthidden.h"

#include <QSystemTrayIcon>

namespace merido {

bool trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool startsHidden(const QStringList& arguments) {
    return arguments.contains(QLatin1String(HiddenOption)) && trayAvailable();
}

}  // namespace merido
