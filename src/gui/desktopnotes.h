#pragma once

#include "receiverlevel.h"
#include "receiverstate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// Short on-screen notes of what changed at the receiver (its volume, mute, input and sound
// mode; its own remote's changes included) while the main window is hidden or not active: one
// desktop notification (org.freedesktop.Notifications on the session bus) that each change
// replaces, transient, of low urgency, gone after 2 s. A burst of changes updates the note at
// most every 200 ms, with the latest. Nothing waits for the notification server; without one
// there are no notes and no error.
class DesktopNotes : public QObject {
    Q_OBJECT
public:
    static const QString Service;
    static const QString Path;
    static const QString Interface;
    static constexpr int ExpireMs = 2000;
    static constexpr int MinIntervalMs = 200;
    static constexpr int CallTimeoutMs = 1000;

    // windowInFront: whether the main window is on screen and active (no note then).
    DesktopNotes(const ReceiverState& state, std::function<bool()> windowInFront,
                 QObject* parent = nullptr);

    // Notes are off until switched on ("Show Notes").
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }

private:
    void stateChanged(ReceiverState::Changes what);
    void forgetSeen();
    void post(const QString& text);
    void sendPending();

    const ReceiverState& state_;
    std::function<bool()> windowInFront_;
    bool enabled_ = false;

    // The last value the receiver reported of each, to tell a change from a first report.
    std::optional<ReceiverLevel> seenVolume_;
    qint32 seenMute_ = 0;
    QByteArray seenInput_;
    QString seenSoundMode_;

    QString pending_;
    uint noteId_ = 0;  // the note on screen, which the next one replaces
    bool inFlight_ = false;
    QElapsedTimer sinceSent_;
    QTimer pace_;
};
