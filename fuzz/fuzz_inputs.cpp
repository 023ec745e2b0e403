// libFuzzer target: arbitrary received lines through the reader of the receiver's input lists
// and the inputs the receiver's state offers from them.
#include "inputscheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString problem =
        checkInputsInput(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_inputs: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
