// The design floor for the start-up benchmark: MERIDO's main window as designed (mainunit.ui,
// compiled by uic) in a bare QWidget of the same size, and nothing else: no settings, pictures,
// other windows or network. Any program showing this window pays at least this much; what
// MERIDO takes beyond it is its own. Prints how long after the launch it entered main, got its
// first expose and had its first paint done, then exits (options: floorwindow.h).
#include "floorwindow.h"
#include "ui_mainunit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    const timespec mainEntered = floorClockNow();
    QApplication app(argc, argv);
    const FloorOptions options = readFloorOptions(app, mainEntered);
    QWidget window;
    Ui::TForm1 design;
    design.setupUi(&window);
    window.setWindowTitle(QStringLiteral("MERIDO design floor"));
    window.setFixedSize(459, 309);
    showAndReportFirstPaint(window, options);
    return app.exec();
}
