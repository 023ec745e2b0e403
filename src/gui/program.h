#pragma once

#include "checkupd.h"
#include "debug.h"
#include "desktopnotes.h"
#include "mainunit.h"
#include "mprisservice.h"
#include "networkmodule.h"
#include "receiversession.h"
#include "station.h"
#include "trayicon.h"

#include <QStringList>

#include <memory>

namespace merido {

class CloseToTray;

// Prints a start-up mark when it is constructed, so that the program's parts below are timed one
// by one as they are created.
struct StartupMark {
    explicit StartupMark(const char* phase);
};

// The whole program as it starts, wired one way for the real start and for every test: the
// receiver session, the four windows (created hidden, in this order, the first one the main
// window), the desktop's media controls, the tray icon and on-screen notes, and the keys and names
// for assistive technology. Closing the main window ends the event loop, unless the tray keeps
// the program running.
class Program {
public:
    // The arguments as the process got them, without the program's name.
    explicit Program(const QStringList& arguments);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    ReceiverSession session;
    TForm1 Form1;

private:
    StartupMark form1Created_{"TForm1 created"};

public:
    TStationForm StationForm;

private:
    StartupMark stationFormCreated_{"TStationForm created"};

public:
    TDebugForm DebugForm;

private:
    StartupMark debugFormCreated_{"TDebugForm created"};

public:
    TCheckUpdateForm CheckUpdateForm;

private:
    StartupMark checkUpdateFormCreated_{"TCheckUpdateForm created"};

public:
    // Media keys and the desktop's media controls; on the session bus once the window is shown.
    MprisService mediaControls;
    // The tray icon and the on-screen notes: started after the window's first paint, or by
    // startDesktop() at a hidden start.
    TrayIcon tray;
    DesktopNotes notes;

    // Starts the tray icon and the notes (once; the window's settings have been read).
    void startDesktop();

private:
    void fetchCover();

    // The cover of what plays, fetched once per title from where the receiver keeps it; made at
    // the first cover, with the network module.
    std::unique_ptr<CoverFetch> coverArt_;
    quint64 coverAsked_ = 0;
    CloseToTray* closer_ = nullptr;  // owned by the window
    bool desktopStarted_ = false;
};

}  // namespace merido
