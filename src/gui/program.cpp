#include "program.h"

#include "accessibility.h"
#include "programend.h"
#include "startuptrace.h"

#include <QEvent>

namespace merido {

namespace {

// Tells the media controls when the main window is first on screen (the show handler, and the
// update check in it, have finished) and when it becomes active (the diagnostic window may be
// up by then).
class MainWindowWatch : public QObject {
public:
    MainWindowWatch(TForm1& window, MprisService& media) : QObject(&window), media_(media) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent) {
            media_.windowShown();
        } else if (event->type() == QEvent::WindowActivate) {
            // The window's own activation handling runs first.
            QMetaObject::invokeMethod(
                &media_, [this] { media_.windowActivated(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MprisService& media_;
};

WindowActions windowActions(TForm1& window) {
    WindowActions actions;
    actions.raise = [&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    };
    actions.quit = [&window] { window.close(); };
    return actions;
}

}  // namespace

StartupMark::StartupMark(const char* phase) {
    startupMark(phase);
}

Program::Program(const QStringList& arguments)
    : Form1(session), StationForm(&Form1), mediaControls(session, windowActions(Form1)) {
    Form1.setWindows(&StationForm, &DebugForm, &CheckUpdateForm);
    QObject::connect(&session, &ReceiverSession::logLine, &DebugForm, &TDebugForm::LogMessage);
    QObject::connect(&session, &ReceiverSession::logCleared, DebugForm.ui.Msgs,
                     &QPlainTextEdit::clear);
    Form1.commandLineArgs = arguments;
    new MainWindowWatch(Form1, mediaControls);
    installAccessibility(Form1, &StationForm, &DebugForm);
    QObject::connect(&session.nowPlaying(), &NowPlaying::changed, &coverArt, [this] {
        const NowPlaying& nowPlaying = session.nowPlaying();
        // A failed fetch is not tried again until the next title.
        if (nowPlaying.coverGeneration() ==
            std::exchange(coverAsked_, nowPlaying.coverGeneration())) {
            return;
        }
        if (nowPlaying.coverUrl().isEmpty()) {
            coverArt.abandon();
        } else {
            coverArt.fetch(nowPlaying.coverUrl(), coverAsked_);
        }
    });
    QObject::connect(&coverArt, &CoverArtFetch::finished, &coverArt,
                     [this](quint64 generation, const QByteArray& bytes) {
                         if (!bytes.isEmpty()) {
                             session.nowPlaying().setCover(generation, bytes);
                         }
                     });
    endProgramWhenClosed(Form1);
}

}  // namespace merido
