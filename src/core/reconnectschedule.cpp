/*
 * Keeps the step of the growing pause and sets it back when a lost link had lasted long enough.
 */
#include "reconnectschedule.h"

int ReconnectSchedule::nextPauseSeconds() {
    // Step 3 gives 1 << 3 = 8 s.
    const int pause = step_ < 5 ? 1 << step_ : LongestPauseSeconds;
    if (step_ < 5) {
        ++step_;
    }
    return pause;
}

void ReconnectSchedule::opened(qint64 nowMs) {
    openedAtMs_ = nowMs;
}

bool ReconnectSchedule::lost(qint64 nowMs) {
    const bool atOnce = openedAtMs_ >= 0 && nowMs - openedAtMs_ < ClosedAtOnceMs;
    openedAtMs_ = -1;
    if (!atOnce) {
        step_ = 0;
    }
    return atOnce;
}
