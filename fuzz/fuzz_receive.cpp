// libFuzzer target: arbitrary receiver bytes through line framing and the receiver's state.
#include "receiveharness.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace {
ReceiveHarness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The fuzzer's own options stay away from the toolkit's argument parsing.
    static int argc = 1;
    static char name[] = "fuzz_receive";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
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
