#pragma once

class QObject;

// Start-up timing marks for finding where the start-up time goes. With the environment variable
// MERIDO_STARTUP_TRACE set, every mark prints one line to stderr:
//
//   startup-trace <TAB> phase <TAB> ms since the origin <TAB> ms since the previous mark
//     <TAB> ms of the process's CPU time (all threads) since the previous mark
//
// The origin is the launch when the variable holds the launcher's wall-clock time in
// nanoseconds (as `date +%s%N` prints it; scripts/benchmark.sh passes it), else the first mark.
// Without the variable a mark costs one test of a flag.
namespace merido {

bool startupTraceEnabled();

// Never inlined, so a profiler can cut its record at each mark (valgrind --tool=callgrind
// --dump-after='merido::startupMark*').
void startupMark(const char* phase);

// Marks the first expose of a window (the server has mapped it) and the end of its first paint;
// watched is the window's QWindow. Does nothing unless the trace is on.
void markFirstExposeAndPaint(QObject* watched);

}  // namespace merido
