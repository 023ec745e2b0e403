#pragma once

#include "receiversession.h"

#include <QObject>

class QTabWidget;
class QWidget;
class AudioPage;
class NowPlayingPage;
class SetupPage;
class SoundPage;
class ZonesPage;

// The window's pages beyond the designed four: "Now Playing", "Sound", "Audio", "Zones" and,
// last, "Setup". Each page is built the first time it is shown; until then its tab holds an
// empty sheet. Commands go through the window's SendCommand, like those of the designed buttons.
// Where the tabs no longer fit the designed width, the tab row scrolls: the window keeps its
// size. The Zones tab is hidden while the receiver has turned out to have neither extra zone.
class ExtraPages : public QObject {
    Q_OBJECT
public:
    ExtraPages(QTabWidget& pages, ReceiverSession& session);

    // Null until the page has first been shown.
    NowPlayingPage* nowPlayingPage() const { return nowPlayingPage_; }
    SoundPage* soundPage() const { return soundPage_; }
    AudioPage* audioPage() const { return audioPage_; }
    ZonesPage* zonesPage() const { return zonesPage_; }
    SetupPage* setupPage() const { return setupPage_; }

private:
    void buildShownPage();
    void showZonesTab();

    QTabWidget& pages_;
    ReceiverSession& session_;
    QWidget* nowPlayingSheet_;
    QWidget* soundSheet_;
    QWidget* audioSheet_;
    QWidget* zonesSheet_;
    QWidget* setupSheet_;
    NowPlayingPage* nowPlayingPage_ = nullptr;
    SoundPage* soundPage_ = nullptr;
    AudioPage* audioPage_ = nullptr;
    ZonesPage* zonesPage_ = nullptr;
    SetupPage* setupPage_ = nullptr;
};
