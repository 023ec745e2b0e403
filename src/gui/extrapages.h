#pragma once

#include "receiversession.h"

#include <QObject>

class QTabWidget;
class QWidget;
class AudioPage;
class SetupPage;
class SoundPage;
class Zone2Page;

// The window's pages beyond the designed four, "Sound", "Audio", "Zone 2" and, last, "Setup".
// Each page is built the first time it is shown; until then its tab holds an empty sheet.
// Commands go through the window's SendCommand, like those of the designed buttons. Where the
// tabs no longer fit the designed width, the tab row scrolls: the window keeps its size.
class ExtraPages : public QObject {
    Q_OBJECT
public:
    ExtraPages(QTabWidget& pages, ReceiverSession& session);

    // Null until the page has first been shown.
    SoundPage* soundPage() const { return soundPage_; }
    AudioPage* audioPage() const { return audioPage_; }
    Zone2Page* zone2Page() const { return zone2Page_; }
    SetupPage* setupPage() const { return setupPage_; }

private:
    void buildShownPage();

    QTabWidget& pages_;
    ReceiverSession& session_;
    QWidget* soundSheet_;
    QWidget* audioSheet_;
    QWidget* zone2Sheet_;
    QWidget* setupSheet_;
    SoundPage* soundPage_ = nullptr;
    AudioPage* audioPage_ = nullptr;
    Zone2Page* zone2Page_ = nullptr;
    SetupPage* setupPage_ = nullptr;
};
