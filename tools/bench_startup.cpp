// Starts a GUI program under the current X server and measures it from outside:
// the time from launch until its top-level window of the given title is mapped, the CPU time
// all its threads took until then, its resident memory a moment later, and optionally its CPU
// use over a quiet stretch. Prints one line of key=value pairs and ends the program (SIGTERM).
//
//   merido-bench-startup --title <title> [--settle-ms 1000] [--cpu-seconds 0]
//                        [--timeout-ms 15000] [--setenv NAME=VALUE]... [--smaps <file>]
//                        -- <program> [arguments...]
//
// "@LAUNCHED_NS@" in an argument or a --setenv value is replaced by the wall-clock launch time in
// nanoseconds, so a program may also report its own view of the same interval. --smaps copies
// the program's /proc/<pid>/smaps to the file when its memory is read, for a breakdown by mapping.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string title;
    int settleMs = 1000;
    int cpuSeconds = 0;
    int timeoutMs = 15000;
    std::vector<std::string> environment;  // NAME=VALUE, set for the program only
    std::string smapsFile;
    std::vector<std::string> command;
};

int usage() {
    std::fprintf(stderr,
                 "usage: merido-bench-startup --title <title> [--settle-ms N] [--cpu-seconds N]"
                 " [--timeout-ms N] [--setenv NAME=VALUE]... [--smaps FILE]"
                 " -- <program> [arguments...]\n");
    return 2;
}

bool parseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        if (name == "--title") {
            options.title = value;
        } else if (name == "--settle-ms") {
            options.settleMs = std::atoi(value);
        } else if (name == "--cpu-seconds") {
            options.cpuSeconds = std::atoi(value);
        } else if (name == "--timeout-ms") {
            options.timeoutMs = std::atoi(value);
        } else if (name == "--setenv" && std::strchr(value, '=') != nullptr) {
            options.environment.emplace_back(value);
        } else if (name == "--smaps") {
            options.smapsFile = value;
        } else {
            return false;
        }
    }
    for (++i; i < argc; ++i) {
        options.command.emplace_back(argv[i]);
    }
    return !options.title.empty() && !options.command.empty();
}

long long wallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void replaceLaunched(std::string& text, const std::string& launched) {
    const std::string placeholder = "@LAUNCHED_NS@";
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
        text.replace(at, placeholder.size(), launched);
    }
}

pid_t launch(const Options& options) {
    const std::string launched = std::to_string(wallClockNs());
    std::vector<std::string> args = options.command;
    for (std::string& arg : args) {
        replaceLaunched(arg, launched);
    }
    std::vector<std::string> environment = options.environment;
    for (std::string& entry : environment) {
        replaceLaunched(entry, launched);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& entry : environment) {
            const auto equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::perror("merido-bench-startup: exec");
        _exit(127);
    }
    return pid;
}

bool hasTitle(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return false;
    }
    const bool match = title == name;
    XFree(name);
    return match;
}

// The CPU time all of a process's threads have taken so far (user and kernel), in ms: the
// process's CPU-time clock, which also counts the threads that have already ended (a start-up
// thread is joined before the window shows; summing /proc/<pid>/task/*/schedstat would miss it).
// Unlike wall time it does not grow while the program waits for a CPU that other work holds.
double processCpuMs(pid_t pid) {
    clockid_t clock{};
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) {
        return -1;
    }
    return double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6;
}

// Waits for a MapNotify of a child of the root window carrying the title. Without a window
// manager every top-level window is such a child. False on time-out or when the program ended.
// cpuMs: the program's CPU time when its window was mapped.
bool waitForMappedWindow(Display* display, pid_t pid, const Options& options, double& cpuMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && hasTitle(display, event.xmap.window, options.title)) {
                cpuMs = processCpuMs(pid);
                return true;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        poll(&connection, 1, 5);
    }
    return false;
}

// A "Key:   1234 kB" line of /proc/<pid>/status, in kB; -1 when missing.
long statusKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::atol(line.c_str() + key.size() + 1);
        }
    }
    return -1;
}

// utime + stime of /proc/<pid>/stat (fields 14 and 15), in clock ticks; -1 when unreadable.
long long cpuTicks(pid_t pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));  // starts at field 3
    std::string field;
    long long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            ticks += std::atoll(field.c_str());
        }
    }
    return ticks;
}

void endProgram(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        return usage();
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "merido-bench-startup: cannot open the X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto started = Clock::now();
    const pid_t pid = launch(options);
    double cpuMs = -1;
    if (pid < 0 || !waitForMappedWindow(display, pid, options, cpuMs)) {
        std::fprintf(stderr, "merido-bench-startup: no window \"%s\" appeared\n",
                     options.title.c_str());
        if (pid > 0) {
            endProgram(pid);
        }
        return 1;
    }
    const double shownMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();

    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    std::printf("shown_ms=%.1f cpu_ms=%.1f rss_kb=%ld hwm_kb=%ld", shownMs, cpuMs,
                statusKb(pid, "VmRSS"), statusKb(pid, "VmHWM"));
    if (!options.smapsFile.empty()) {
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream(options.smapsFile) << smaps.rdbuf();
    }
    if (options.cpuSeconds > 0) {
        const long long before = cpuTicks(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(options.cpuSeconds));
        const long long after = cpuTicks(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        const double busySeconds = double(after - before) / double(sysconf(_SC_CLK_TCK));
        std::printf(" cpu_percent=%.2f", 100.0 * busySeconds / seconds);
    }
    std::printf("\n");
    std::fflush(stdout);
    endProgram(pid);
    XCloseDisplay(display);
    return 0;
}
