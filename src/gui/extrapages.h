#pragma once

#include "receiversession.h"

#include <QObject>

class QTabWidget;
class QWidget;
class NowPlayingPage;
class SoundPage;
class Zone2Page;

// The window's pages beyond the designed four, "Now Playing", "Sound" and "Zone 2". Each page is
// built the first time it is shown; until then its tab holds an empty sheet. Commands go through
// the window's SendCommand, like those of the designed buttons.
class ExtraPages : public QObject {
    Q_OBJECT
public:
    ExtraPages(QTabWidget& pages, ReceiverSession& session);

    // Null until the page has first been shown.
    NowPlayingPage* nowPlayingPage() const { return nowPlayingPage_; }
    SoundPage* soundPage() const { return soundPage_; }
    Zone2Page* zone2Page() const { return zone2Page_; }

private:
    void buildShownPage();

    QTabWidget& pages_;
    ReceiverSession& session_;
    QWidget* nowPlayingSheet_;
    QWidget* soundSheet_;
    QWidget* zone2Sheet_;
    NowPlayingPage* nowPlayingPage_ = nullptr;
    SoundPage* soundPage_ = nullptr;
    Zone2Page* zone2Page_ = nullptr;
};
