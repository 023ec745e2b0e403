#pragma once

#include "receiversession.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// What the desktop may ask of the main window, bound by the start-up routine.
struct WindowActions {
    std::function<void()> raise;  // shows the main window
    std::function<void()> quit;   // closes it as its close button does
};

// The receiver as a media player of the desktop: MPRIS 2 on the D-Bus session bus, so media
// keys, the panel's media widget and the lock screen drive the receiver. It sees only the
// receiver session: it reads its state and asks it for commands, which never open a box (a
// command that cannot be sent is logged). Every call is answered at once; the command runs
// afterwards from the event loop, so the bus never waits on it. While there is no live link to the
// receiver, calls that would send are refused with one log line each. The service goes on the bus
// when the main window is first shown (windowShown()); without a session bus there is no service
// and the diagnostic log says so once, when the window is first active (windowActivated()).
class MprisService : public QObject {
    Q_OBJECT
public:
    static const QString ServiceName;
    static const QString ObjectPath;
    static const QString PlayerInterface;
    static const QString TrackId;
    static const QString DesktopEntry;
    static constexpr double MaxLevel = 98.0;  // the top of the receiver's volume scale

    // The session must outlive the service.
    MprisService(ReceiverSession& session, WindowActions window, QObject* parent = nullptr);
    ~MprisService() override;

    bool isRegistered() const { return registered_; }
    // The main window is on screen for the first time: the service goes on the bus.
    void windowShown();
    // The main window became active: a note about the bus can be logged now.
    void windowActivated();

    // org.mpris.MediaPlayer2
    void raise();
    void quit();

    // org.mpris.MediaPlayer2.Player
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void setVolume(double volume);
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    bool canPlay() const;
    bool canPause() const;
    bool canGoNext() const;
    bool canGoPrevious() const;

private:
    struct Snapshot {
        bool canPlay = false;
        bool canPause = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        double volume = 0.0;
        QString status;
        QVariantMap metadata;
    };

    void registerOnBus();
    void note(const QString& text);
    bool refused(const QString& call);
    void runLater(const QString& call, std::function<void()> action);
    void pressPlay();
    void pressStop();
    void scheduleRefresh();
    void refresh();
    Snapshot snapshot() const;
    // The port-1255 interface gives the receiver's own play state (and a real pause).
    bool realPlayState() const;
    // The cover of what plays, written to the user's cache folder for the desktop to read.
    void writeCover();

    ReceiverSession& session_;
    const ReceiverState& state_;
    const NowPlaying& nowPlaying_;
    QString coverPath_;  // the cover file as written, or empty
    quint64 coverWritten_ = 0;
    QByteArray coverBytes_;
    WindowActions window_;
    bool registrationDue_ = true;
    bool registered_ = false;
    bool activated_ = false;
    bool refreshPending_ = false;
    QString pendingNote_;
    Snapshot shown_;
};
