#include "starthidden.h"

namespace merido {

bool trayAvailable() {
    // The program has no tray icon of its own yet: a hidden window could not be brought back.
    return false;
}

bool startsHidden(const QStringList& arguments) {
    return arguments.contains(QLatin1String(HiddenOption)) && trayAvailable();
}

}  // namespace merido
