// libFuzzer target: release pages and number texts of every kind the program reads.
#include "numberscheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString problem =
        checkNumbersInput(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_numbers: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
