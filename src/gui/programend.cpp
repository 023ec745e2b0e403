#include "programend.h"

#include "mainunit.h"

#include <QCoreApplication>

namespace merido {

void endProgramWhenClosed(TForm1& mainWindow) {
    // Not QCoreApplication::quit(): that asks every other open window to close first and keeps
    // the program running when one of them refuses or stays on screen. The main window's close
    // is final, so the event loop is told to end unasked, at once rather than by a posted call.
    QObject::connect(&mainWindow, &TForm1::mainWindowClosed, qApp,
                     [] { QCoreApplication::exit(0); });
}

}  // namespace merido
