#include "program.h"

#include "accessibility.h"
#include "afterfirstpaint.h"
#include "programend.h"
#include "startuptrace.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>

namespace merido {

// With the tray's "Keep Running in the Tray When Closed", closing the main window hides it and
// leaves the link as it is; the tray's "Quit" closes it for good.
class CloseToTray : public QObject {
public:
    CloseToTray(TForm1& window, const TrayIcon& tray)
        : QObject(&window), window_(window), tray_(tray) {
        window.installEventFilter(this);
    }

    void quit() {
        quitting_ = true;
        window_.close();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Close && !quitting_ &&
            tray_.keepsRunningWhenClosed()) {
            event->ignore();
            window_.hide();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1& window_;
    const TrayIcon& tray_;
    bool quitting_ = false;
};

namespace {

// Tells the media controls when the main window has first been painted and when it becomes
// active (the diagnostic window may be up by then).
class MainWindowWatch : public QObject {
public:
    MainWindowWatch(TForm1& window, MprisService& media) : QObject(&window), media_(media) {
        window.installEventFilter(this);
        // On the bus once the window is on screen: the first picture does not wait for it.
        runAfterFirstPaint(&window, [&media] { media.windowShown(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            // The window's own activation handling runs first.
            QMetaObject::invokeMethod(
                &media_, [this] { media_.windowActivated(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MprisService& media_;
};

WindowActions windowActions(TForm1& window, CloseToTray*& closer) {
    WindowActions actions;
    actions.raise = [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    };
    // Quit ends the program also where closing the window would only hide it.
    actions.quit = [&closer] { closer->quit(); };
    return actions;
}

TrayWindow trayWindow(TForm1& window, CloseToTray*& closer) {
    TrayWindow actions;
    actions.shown = [&window] { return window.isVisible() && !window.isMinimized(); };
    actions.show = windowActions(window, closer).raise;
    actions.hide = [&window] { window.hide(); };
    actions.quit = [&closer] { closer->quit(); };
    return actions;
}

}  // namespace

StartupMark::StartupMark(const char* phase) {
    startupMark(phase);
}

Program::Program(const QStringList& arguments)
    : Form1(session),
      StationForm(&Form1),
      mediaControls(session, windowActions(Form1, closer_)),
      tray(session, trayWindow(Form1, closer_)),
      notes(session.state(), [this] { return Form1.isVisible() && Form1.isActiveWindow(); }) {
    Form1.setWindows(&StationForm, &DebugForm, &CheckUpdateForm);
    QObject::connect(&session, &ReceiverSession::logLine, &DebugForm, &TDebugForm::LogMessage);
    QObject::connect(&session, &ReceiverSession::logCleared, DebugForm.ui.Msgs,
                     &QPlainTextEdit::clear);
    Form1.commandLineArgs = arguments;
    new MainWindowWatch(Form1, mediaControls);
    installAccessibility(Form1, &StationForm, &DebugForm);
    QObject::connect(&session.nowPlaying(), &NowPlaying::changed, &session,
                     [this] { fetchCover(); });
    // The one line saying the network module could not be loaded, when it is first needed.
    setNetworkModuleLog([this](const QString& line) { session.log(line); });
    endProgramWhenClosed(Form1);
    closer_ = new CloseToTray(Form1, tray);
    QObject::connect(&tray, &TrayIcon::showNotesChanged, &notes, &DesktopNotes::setEnabled);
    // Not needed for the first picture: the tray waits until the window is on screen.
    runAfterFirstPaint(&Form1, [this] { startDesktop(); });
}

Program::~Program() {
    setNetworkModuleLog({});
}

void Program::fetchCover() {
    const NowPlaying& nowPlaying = session.nowPlaying();
    // A failed fetch is not tried again until the next title.
    if (nowPlaying.coverGeneration() == std::exchange(coverAsked_, nowPlaying.coverGeneration())) {
        return;
    }
    if (nowPlaying.coverUrl().isEmpty()) {
        if (coverArt_) {
            coverArt_->abandon();
        }
        return;
    }
    if (!coverArt_) {
        NetworkModule* network = networkModule();
        if (!network) {
            return;  // no cover
        }
        coverArt_ = network->newCoverFetch([this](quint64 generation, const QByteArray& bytes) {
            if (!bytes.isEmpty()) {
                session.nowPlaying().setCover(generation, bytes);
            }
        });
    }
    coverArt_->fetch(nowPlaying.coverUrl(), coverAsked_);
}

void Program::startDesktop() {
    if (std::exchange(desktopStarted_, true)) {
        return;
    }
    tray.start(Form1.settingsFile(), QCoreApplication::applicationFilePath());
    notes.setEnabled(tray.showsNotes());
    startupMark("tray icon started");
}

}  // namespace merido
