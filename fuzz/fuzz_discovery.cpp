// libFuzzer target: arbitrary datagrams and documents through the SSDP answer reader and the
// device description reader.
#include "discoverycheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString problem =
        checkDiscoveryInput(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_discovery: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
