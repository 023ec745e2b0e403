#include "startuptrace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QtGlobal>

#include <time.h>
#include <cstdio>
#include <cstdlib>

namespace merido {
namespace {

qint64 clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The launcher's clock: the program's marks count from the launch time it passes.
qint64 wallClockNs() {
    return clockNs(CLOCK_REALTIME);
}

struct Trace {
    bool enabled = false;
    qint64 originNs = 0;
    qint64 previousNs = 0;
    qint64 previousCpuNs = 0;
};

Trace& trace() {
    static Trace state = [] {
        Trace t;
        const char* value = std::getenv("MERIDO_STARTUP_TRACE");
        t.enabled = value != nullptr && *value != '\0';
        // A launch time in nanoseconds has 19 digits; anything short ("1") is just "on".
        const long long launched = t.enabled ? std::atoll(value) : 0;
        t.originNs = launched > 1000000000000000LL ? launched : wallClockNs();
        t.previousNs = t.originNs;
        return t;
    }();
    return state;
}

// Marks the window's first expose, then delivers it itself: the window paints while handling
// it, so the paint is done when the delivery returns.
class FirstExposeWatcher : public QObject {
public:
    explicit FirstExposeWatcher(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose) {
            return false;
        }
        watched->removeEventFilter(this);
        startupMark("first expose (window mapped)");
        QCoreApplication::sendEvent(watched, event);
        startupMark("first paint done");
        deleteLater();
        return true;
    }
};

}  // namespace

bool startupTraceEnabled() {
    return trace().enabled;
}

Q_NEVER_INLINE void startupMark(const char* phase) {
    Trace& t = trace();
    if (!t.enabled) {
        return;
    }
    const qint64 now = wallClockNs();
    // The process's CPU time (all its threads) beside the wall clock: a phase that takes
    // longer than its CPU time waits, for the X server or the disk.
    const qint64 cpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    std::fprintf(stderr, "startup-trace\t%s\t%.1f\t%.1f\t%.1f\n", phase,
                 double(now - t.originNs) / 1e6, double(now - t.previousNs) / 1e6,
                 double(cpu - t.previousCpuNs) / 1e6);
    t.previousNs = now;
    t.previousCpuNs = cpu;
}

void markFirstExposeAndPaint(QObject* watched) {
    if (!startupTraceEnabled() || watched == nullptr) {
        return;
    }
    watched->installEventFilter(new FirstExposeWatcher(watched));
}

}  // namespace merido
