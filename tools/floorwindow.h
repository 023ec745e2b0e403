#pragma once

// What the start-up benchmark's floor programs share (merido-barewindow, merido-designfloor):
// their options, the time since the launcher started them, and the report of their window's
// first expose and paint.
//
//   <program> [--launched-ns <ns>] [--linger-ms <ms>]
//
// --launched-ns: the launcher's wall-clock time at the start, as `date +%s%N` prints it; without
// it the kernel's record of the process start is used, which counts in steps of 10 ms.
// --linger-ms: how long the window stays open after its first expose (default 0).

#include <QtGlobal>

#include <time.h>

class QApplication;
class QWidget;

struct FloorOptions {
    qint64 launchedNs = 0;
    int lingerMs = 0;
};

// The wall-clock time now, to take as main() begins.
timespec floorClockNow();

// Reads the options; with --launched-ns, prints how long after the launch main was entered.
FloorOptions readFloorOptions(QApplication& app, const timespec& mainEntered);

// Shows the window and prints when its first expose came and when its first paint was done
// (milliseconds since the launch); the program quits lingerMs after the paint.
void showAndReportFirstPaint(QWidget& window, const FloorOptions& options);
