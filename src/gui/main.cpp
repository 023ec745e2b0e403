// MERIDO: a small desktop remote control for network audio/video receivers.
#include "afterfirstpaint.h"
#include "mprisservice.h"
#include "program.h"
#include "settingspath.h"
#include "singleinstance.h"
#include "starthidden.h"
#include "startuptrace.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <fontconfig/fontconfig.h>

int main(int argc, char* argv[]) {
    // The arguments as the process got them: QApplication takes its own options (-style,
    // -platform, ...) out of argv, and "-show-debug" counts only as the one and only argument.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    merido::startupMark("libraries loaded, main entered");
    // The first text laid out needs fontconfig's configuration. It is loaded here, before the
    // application object sets the locale from the environment: setlocale() is not safe while
    // another thread reads numbers, and fontconfig reads those of its configuration with the C
    // library (in a locale with a decimal comma it could misread them for the whole run).
    FcInit();
    merido::startupMark("font configuration loaded");
    QApplication app(argc, argv);
    merido::startupMark("QApplication");
    QApplication::setApplicationName(QStringLiteral("MERIDO"));
    QGuiApplication::setDesktopFileName(MprisService::DesktopEntry);
    // Other windows may still be open when the main window closes; its close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy per settings file: a second start shows the first copy's window and ends here,
    // before any connection to the receiver.
    SingleInstance instance(
        settingsFileFor(QCoreApplication::applicationFilePath(),
                        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)),
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    switch (instance.claim()) {
        case SingleInstance::Claim::OtherRaised:
            std::fputs("MERIDO is already running with these settings; its window is shown.\n",
                       stderr);
            return 0;
        case SingleInstance::Claim::OtherSilent:
            std::fputs("MERIDO is already running with these settings.\n", stderr);
            return 0;
        case SingleInstance::Claim::First:
        case SingleInstance::Claim::NoBus:
            break;
    }
    merido::startupMark("single instance checked");

    merido::Program program(arguments);
    TForm1& Form1 = program.Form1;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &Form1, [&Form1] {
        Form1.setWindowState(Form1.windowState() & ~Qt::WindowMinimized);
        Form1.show();
        Form1.raise();
        Form1.activateWindow();
    });
    if (merido::startsHidden(arguments)) {
        Form1.startHidden();
        merido::startupMark("started hidden");
        // The tray icon is the only way to the window: it comes right after start-up.
        QTimer::singleShot(0, &Form1, [&program, &instance] {
            program.startDesktop();
            instance.publish();
        });
        return app.exec();
    }
    Form1.show();
    merido::startupMark("main window show() returned");
    merido::markFirstExposeAndPaint(Form1.windowHandle());
    // A second copy waits for the name; the bus is not needed for the first picture.
    merido::runAfterFirstPaint(&Form1, [&instance] { instance.publish(); });
    return app.exec();
}
