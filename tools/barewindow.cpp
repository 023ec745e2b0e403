// The toolkit's floor for the start-up benchmark: an empty window of MERIDO's size and nothing
// else. Prints how long after the process start it entered main, got its first expose and had
// its first paint done, then exits.
//
//   merido-barewindow [--launched-ns <ns>] [--linger-ms <ms>] [--label]
//
// --launched-ns: the launcher's wall-clock time at the start, as `date +%s%N` prints it; without
// it the kernel's record of the process start is used, which counts in steps of 10 ms.
// --linger-ms: how long the window stays open after its first expose (default 0).
// --label: one line of text in MERIDO's window font, the least a window that shows text pays
// beyond an empty one (the font configuration, the font files, the text shaper). The empty
// window never initialises any of it.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <time.h>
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
    const int startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex) {
        return -1;
    }
    return fields.at(startTimeIndex).toDouble() / double(sysconf(_SC_CLK_TCK));
}

double secondsSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double msSinceLaunch(qint64 launchedNs) {
    if (launchedNs <= 0) {
        return (secondsSinceBoot() - processStartSinceBoot()) * 1000;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    return double(nowNs - launchedNs) / 1e6;
}

class BareWindow : public QWidget {
public:
    BareWindow(qint64 launchedNs, int lingerMs, bool withLabel)
        : launchedNs_(launchedNs), lingerMs_(lingerMs) {
        setWindowTitle(QStringLiteral("MERIDO bare window"));
        setFixedSize(459, 309);
        if (withLabel) {
            setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));
            auto* label = new QLabel(QStringLiteral("NOT CONNECTED"), this);
            label->setGeometry(230, 16, 210, 25);
        }
    }

    // Watches the native window for its first expose; call after show().
    void watchFirstExpose() { windowHandle()->installEventFilter(this); }

protected:
    // The window paints itself, then its children, while it handles its first expose: the
    // expose's arrival is the first paint's start, its delivery's end the whole first paint's.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || reported_) {
            return false;
        }
        reported_ = true;
        std::printf("first expose after %.1f ms\n", msSinceLaunch(launchedNs_));
        QCoreApplication::sendEvent(watched, event);
        std::printf("first paint done after %.1f ms\n", msSinceLaunch(launchedNs_));
        std::fflush(stdout);
        QTimer::singleShot(lingerMs_, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    qint64 launchedNs_;
    int lingerMs_;
    bool reported_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    const timespec mainEntered = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now;
    }();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption launchedOption(QStringLiteral("launched-ns"),
                                            QStringLiteral("Launcher's wall-clock start, in ns."),
                                            QStringLiteral("ns"), QStringLiteral("0"));
    const QCommandLineOption lingerOption(QStringLiteral("linger-ms"),
                                          QStringLiteral("Time to stay open after the expose."),
                                          QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption labelOption(QStringLiteral("label"),
                                         QStringLiteral("Show one line of text."));
    parser.addOptions({launchedOption, lingerOption, labelOption});
    parser.addHelpOption();
    parser.process(app);

    // Loading and relocating the libraries, the part before main, for the start-up breakdown.
    const qint64 launchedNs = parser.value(launchedOption).toLongLong();
    if (launchedNs > 0) {
        const qint64 mainNs = qint64(mainEntered.tv_sec) * 1000000000 + mainEntered.tv_nsec;
        std::printf("main entered after %.1f ms\n", double(mainNs - launchedNs) / 1e6);
    }
    BareWindow window(parser.value(launchedOption).toLongLong(), parser.value(lingerOption).toInt(),
                      parser.isSet(labelOption));
    window.show();
    window.watchFirstExpose();
    return app.exec();
}
