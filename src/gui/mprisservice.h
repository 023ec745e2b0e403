#pragma once

#include "source.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QAbstractButton;
class TForm1;

// The main window as a media player of the desktop: MPRIS 2 on the D-Bus session bus, so media
// keys, the panel's media widget and the lock screen drive the receiver. Every call is answered at
// once; the window's handler runs afterwards from the event loop, because handlers pause and pump
// events and the bus must not wait on them. While there is no live link to the receiver, calls
// that would send are refused with one log line each, and a call never opens a box. The service
// goes on the bus when the window is first shown; without a session bus there is no service and
// the diagnostic log says so once.
class MprisService : public QObject {
    Q_OBJECT
public:
    static const QString ServiceName;
    static const QString ObjectPath;
    static const QString PlayerInterface;
    static const QString TrackId;
    static const QString DesktopEntry;
    static constexpr double MaxLevel = 98.0;  // the top of the receiver's volume scale

    // The window must outlive the service.
    explicit MprisService(TForm1& window, QObject* parent = nullptr);
    ~MprisService() override;

    bool isRegistered() const { return registered_; }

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Snapshot {
        bool canPlay = false;
        bool canPause = false;
        bool canGoNext = false;
        bool canGoPrevious = false;
        double volume = 0.0;
        bool playing = false;
        QString title;
        QString album;
    };

    void registerOnBus();
    void followWindow();
    void note(const QString& text);
    bool refused(const QString& call);
    void runLater(const QString& call, std::function<void()> action);
    void pressPlay();
    void pressStop();
    void played();
    void stopped();
    void linkChanged(bool up);
    bool playing() const;
    void followSource();
    void sendPendingVolume();
    void scheduleVolumeSend();
    void scheduleRefresh();
    void refresh();
    Snapshot snapshot() const;

    TForm1& window_;
    bool registrationDue_ = true;
    bool registered_ = false;
    bool refreshPending_ = false;
    QString pendingNote_;
    Snapshot shown_;
    // What MERIDO asked the receiver for; no received line says whether it plays.
    bool playing_ = false;
    TSource knownSource_ = srcUndefined;  // the last source the receiver reported
    // A volume slider sends many levels; only the latest waits while one is being sent.
    std::optional<int> pendingLevel_;
    bool volumeSendDue_ = false;
    bool volumeSending_ = false;
};
