/*
 * Turns link openings and losses into pauses between attempts; lost() clears the opening time, so
 * calling it again without opened() counts nothing.
 */
#include "reconnectschedule.h"

int ReconnectSchedule::peekPauseSeconds() const {
    // Steps 0 to 4 shift to 1 to 16 s; step 5 stays at the longest pause.
    return step_ < 5 ? 1 << step_ : LongestPauseSeconds;
}

int ReconnectSchedule::nextPauseSeconds() {
    const int pause = peekPauseSeconds();
    if (step_ < 5) {
        ++step_;
    }
    return pause;
}

void ReconnectSchedule::opened(qint64 nowMs) {
    openedAtMs_ = nowMs;
    answered_ = false;
}

ReconnectSchedule::Loss ReconnectSchedule::lost(qint64 nowMs) {
    Loss loss;
    const qint64 lasted = openedAtMs_ >= 0 ? nowMs - openedAtMs_ : 0;
    loss.closedAtOnce = openedAtMs_ >= 0 && lasted < ClosedAtOnceMs;
    if (openedAtMs_ >= 0 && lasted >= LastedMs && answered_) {
        step_ = 0;
        shortLinks_ = 0;
        // A link that never answered counts as short however long it lasted.
        warned_ = false;
    } else if (openedAtMs_ >= 0 && ++shortLinks_ >= ShortLinksToWarn && !warned_) {
        warned_ = true;
        loss.warnTakenOver = true;
    }
    openedAtMs_ = -1;
    return loss;
}

void ReconnectSchedule::restart() {
    step_ = 0;
    shortLinks_ = 0;
    warned_ = false;
}
