// Preloaded into the real program by tst_startuplocale: records when setlocale() (changing the
// locale, not asking for it) and FcInit() run, on which thread, one line per call in the file
// named by MERIDO_CALL_LOG, and makes each last 100 ms longer, so calls that may overlap do.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void pause100ms() {
    const timespec pause{0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

void record(const char* call, long long begin, long long end) {
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const char* path = std::getenv("MERIDO_CALL_LOG")) {
        if (FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "%s %lld %lld %ld\n", call, begin, end, long(syscall(SYS_gettid)));
            std::fclose(log);
        }
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" char* setlocale(int category, const char* locale) {
    static const auto real = next<char* (*)(int, const char*)>("setlocale");
    if (locale == nullptr) {
        return real(category, locale);
    }
    const long long begin = nowNs();
    pause100ms();
    char* result = real(category, locale);
    record("setlocale", begin, nowNs());
    return result;
}

extern "C" int FcInit() {
    static const auto real = next<int (*)()>("FcInit");
    const long long begin = nowNs();
    pause100ms();
    const int result = real();
    record("FcInit", begin, nowNs());
    return result;
}
