// libFuzzer target: arbitrary receiver bytes through the main window's read ticks.
#include "receiveharness.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {
ReceiveHarness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fuzzer's own options stay away from the toolkit's argument parsing.
    static int argc = 1;
    static char name[] = "fuzz_receive";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    harness = new ReceiveHarness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString problem =
        harness->run(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_receive: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
