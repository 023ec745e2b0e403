// libFuzzer target: arbitrary settings files read, written back and written to.
#include "settingscheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString problem =
        checkSettingsInput(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_settings: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
