// Measures the receiver link of the real program against a loopback peer:
// the time from a button click to its bytes on the wire, and one read tick that dispatches a
// 16 KiB burst of status lines.
#include "formfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    FormFixture f;
    f.debugForm->hide();  // measure the program as users run it, without the log window
    if (!f.connectAndHoldTimer()) {
        std::fprintf(stderr, "could not connect to the loopback peer\n");
        return 1;
    }

    std::vector<double> clickToWire;
    for (int i = 0; i < 20; ++i) {
        f.peer->clearReceived();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(f.form->ui.btnStandby, Qt::LeftButton);
        f.peer->waitForReceivedSize(10);
        clickToWire.push_back(clock.nsecsElapsed() / 1e6);
    }

    QByteArray burst;
    const QByteArray lines[] = {"MV50\r",
                                "MUOFF\r",
                                "SICD\r",
                                "TFAN010570\r",
                                "BDSTATUS ABCDEFGHIJK0012XYZ0345\r",
                                "NSE3\x01Some folder\r"};
    for (int i = 0; burst.size() + 40 < 16384; ++i) {
        burst += lines[i % 6];
    }
    std::vector<double> dispatch;
    int lineCount = int(burst.count('\r'));
    for (int i = 0; i < 20; ++i) {
        f.peer->send(burst);
        QTest::qWait(30);
        QElapsedTimer clock;
        clock.start();
        f.readTick();
        dispatch.push_back(clock.nsecsElapsed() / 1e6);
    }

    std::printf(
        "click to bytes on the wire: median %.1f ms (the link pauses 100 ms before every "
        "command), min %.1f ms, max %.1f ms over %zu clicks\n",
        median(clickToWire), *std::min_element(clickToWire.begin(), clickToWire.end()),
        *std::max_element(clickToWire.begin(), clickToWire.end()), clickToWire.size());
    std::printf(
        "one read tick dispatching a %lld-byte burst of %d status lines: median %.2f ms, "
        "max %.2f ms over %zu ticks\n",
        static_cast<long long>(burst.size()), lineCount, median(dispatch),
        *std::max_element(dispatch.begin(), dispatch.end()), dispatch.size());
    return 0;
}
