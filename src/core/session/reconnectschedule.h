#pragma once

#include <QtGlobal>

// When to try the receiver again after the link was lost: pauses of 1, 2, 4, 8 and 16 s, then
// every 30 s. The pauses start again from the first only after a link that stayed up, and heard
// from the receiver, for a minute: a link taken away sooner counts as one more failed attempt, so
// a receiver that drops the connection now and then, or another program that takes it over, is
// not knocked on every few seconds for ever.
class ReconnectSchedule {
public:
    static constexpr qint64 ClosedAtOnceMs = 1000;
    static constexpr qint64 LastedMs = 60000;
    static constexpr int LongestPauseSeconds = 30;
    // Links in a row each taken away within a minute before the log says so.
    static constexpr int ShortLinksToWarn = 3;

    struct Loss {
        bool closedAtOnce = false;   // within a second of opening
        bool warnTakenOver = false;  // the third short link in a row: said once
        int nextPauseSeconds = 0;    // the pause before the next attempt; 0: none follows
    };

    // The pause before the next attempt; each call moves one step along.
    int nextPauseSeconds();
    // The pause the next call of nextPauseSeconds() gives.
    int peekPauseSeconds() const;
    // A link was opened at `nowMs` (any monotonic clock in milliseconds).
    void opened(qint64 nowMs);
    // The receiver sent something on the open link.
    void answered() { answered_ = true; }
    // The link was lost at `nowMs`.
    Loss lost(qint64 nowMs);
    // Attempts stopped (the user connected, or the window closed): the next loss starts from the
    // first pause again.
    void restart();

private:
    int step_ = 0;
    qint64 openedAtMs_ = -1;
    bool answered_ = false;
    int shortLinks_ = 0;
    bool warned_ = false;
};
