/*
 * Measures, from inside a Qt program, the time from its launch to main, to its window's first
 * expose and to the end of its first paint. The caller takes the clock as main begins, passes it
 * to the option reader once the QApplication exists, and hands the resulting options to the
 * function that shows the window. An event filter on the native window then prints both times and
 * schedules the quit, so the caller must run the event loop.
 */
#include "floorwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <unistd.h>
#include <cstdio>

namespace {

// Seconds between boot and this process's start, from field 22 of /proc/self/stat.
double processStartSinceBoot() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The command name (field 2) may hold blanks; count fields after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The cut text begins at field 3, so field 22 sits at index 19.
    const int startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex) {
        return -1;
    }
    // The field counts clock ticks: at 100 ticks a second, 12345 means 123.45 s after boot.
    return fields.at(startTimeIndex).toDouble() / double(sysconf(_SC_CLK_TCK));
}

double secondsSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A given launch time is wall-clock, so it is compared with CLOCK_REALTIME; without one, both
// sides count from boot.
double msSinceLaunch(qint64 launchedNs) {
    if (launchedNs <= 0) {
        return (secondsSinceBoot() - processStartSinceBoot()) * 1000;
    }
    return double(nanoseconds(floorClockNow()) - launchedNs) / 1e6;
}

// The window paints itself, then its children, while it handles its first expose: the expose's
// arrival is the first paint's start, its delivery's end the whole first paint's.
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(const FloorOptions& options) : options_(options) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || reported_) {
            return false;
        }
        // Set before sendEvent, which passes through this filter again: the nested call must
        // return false so that the window gets the event and paints.
        reported_ = true;
        std::printf("first expose after %.1f ms\n", msSinceLaunch(options_.launchedNs));
        QCoreApplication::sendEvent(watched, event);
        std::printf("first paint done after %.1f ms\n", msSinceLaunch(options_.launchedNs));
        std::fflush(stdout);
        QTimer::singleShot(options_.lingerMs, qApp, &QCoreApplication::quit);
        // The window has already handled this expose, so it is stopped here rather than delivered
        // twice.
        return true;
    }

private:
    FloorOptions options_;
    bool reported_ = false;
};

}  // namespace

timespec floorClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

FloorOptions readFloorOptions(QApplication& app, const timespec& mainEntered) {
    QCommandLineParser parser;
    const QCommandLineOption launchedOption(QStringLiteral("launched-ns"),
                                            QStringLiteral("Launcher's wall-clock start, in ns."),
                                            QStringLiteral("ns"), QStringLiteral("0"));
    const QCommandLineOption lingerOption(QStringLiteral("linger-ms"),
                                          QStringLiteral("Time to stay open after the expose."),
                                          QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({launchedOption, lingerOption});
    parser.addHelpOption();
    parser.process(app);

    FloorOptions options;
    // Text that is not a number gives 0, the same as leaving the option out.
    options.launchedNs = parser.value(launchedOption).toLongLong();
    options.lingerMs = parser.value(lingerOption).toInt();
    // Loading and relocating the libraries, the part before main, for the start-up breakdown.
    if (options.launchedNs > 0) {
        std::printf("main entered after %.1f ms\n",
                    double(nanoseconds(mainEntered) - options.launchedNs) / 1e6);
    }
    return options;
}

void showAndReportFirstPaint(QWidget& window, const FloorOptions& options) {
    // Must come first: a top-level widget's windowHandle() is null until its native window is
    // created.
    window.show();
    auto* report = new FirstPaintReport(options);
    report->setParent(&window);
    window.windowHandle()->installEventFilter(report);
}
