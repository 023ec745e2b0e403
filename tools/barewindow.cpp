// The toolkit's floor for the start-up benchmark: an empty window of MERIDO's size and nothing
// else. Prints how long after the launch it entered main, got its first expose and had its first
// paint done, then exits (options: floorwindow.h).
#include "floorwindow.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    const timespec mainEntered = floorClockNow();
    QApplication app(argc, argv);
    const FloorOptions options = readFloorOptions(app, mainEntered);
    QWidget window;
    window.setWindowTitle(QStringLiteral("MERIDO bare window"));
    window.setFixedSize(459, 309);
    showAndReportFirstPaint(window, options);
    return app.exec();
}
