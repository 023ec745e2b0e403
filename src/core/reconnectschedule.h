#pragma once

#include <QtGlobal>

// When to try the receiver again after the link was lost: pauses of 1, 2, 4, 8 and 16 s, then
// every 30 s. A connection that the receiver closes within a second of opening counts as one
// more failed attempt, so a receiver that takes a connection and drops it at once (another
// program holds its only control connection) is not met with a loop of quick reconnects.
class ReconnectSchedule {
public:
    static constexpr qint64 ClosedAtOnceMs = 1000;
    static constexpr int LongestPauseSeconds = 30;

    // The pause before the next attempt; each call moves one step along.
    int nextPauseSeconds();
    // A link was opened at `nowMs` (any monotonic clock in milliseconds).
    void opened(qint64 nowMs);
    // The link was lost at `nowMs`. True when it had been up less than a second: the pauses then
    // go on growing; otherwise they start again from the first.
    bool lost(qint64 nowMs);
    // Attempts stopped: the next loss starts from the first pause again.
    void restart() { step_ = 0; }

private:
    int step_ = 0;
    qint64 openedAtMs_ = -1;
};
