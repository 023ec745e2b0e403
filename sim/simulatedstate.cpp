/*
 * Supplies the default clock, counting milliseconds from the first reading taken anywhere in the
 * process.
 */
#include "simulatedstate.h"

#include <QElapsedTimer>

MsecClock steadyClock() {
    return [] {
        static const QElapsedTimer timer = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return timer.elapsed();
    };
}
