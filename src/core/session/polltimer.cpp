#include "polltimer.h"

PollTimer::PollTimer(int intervalMs, QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &PollTimer::fire);
}

void PollTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled_) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void PollTimer::fire() {
    if (!enabled_) {
        return;
    }
    timer_.start();  // armed before the handler runs, so a handler that pumps events sees the next
                     // tick
    emit timeout();
}
