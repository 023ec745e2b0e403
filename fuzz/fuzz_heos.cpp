// libFuzzer target: arbitrary bytes from the receiver's port-1255 interface through its
// conversation (framing, JSON, URL-decoded messages, the player choice, now playing).
#include "heoscheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString problem =
        checkHeosInput(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_heos: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
