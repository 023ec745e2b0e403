/*
 * Turns the receiver state's change signals into a single desktop note that is updated in place.
 * stateChanged compares each reported value with the last one seen and picks a text, post makes it
 * the pending text, and sendPending sends it once no call is under way and the minimum interval
 * has passed. Until then the text stays in pending_, where a newer one overwrites it, and the pace
 * timer or the reply handler calls sendPending again.
 */
#include "desktopnotes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

const QString DesktopNotes::Service = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotes::Path = QStringLiteral("/org/freedesktop/Notifications");
const QString DesktopNotes::Interface = QStringLiteral("org.freedesktop.Notifications");

DesktopNotes::DesktopNotes(const ReceiverState& state, std::function<bool()> windowInFront,
                           QObject* parent)
    : QObject(parent), state_(state), windowInFront_(std::move(windowInFront)) {
    // Single shot matters: the timer is no longer active when its timeout arrives, so sendPending
    // does not turn back at its isActive() check.
    pace_.setSingleShot(true);
    connect(&pace_, &QTimer::timeout, this, &DesktopNotes::sendPending);
    connect(&state_, &ReceiverState::changed, this, &DesktopNotes::stateChanged);
}

// Switching off drops a waiting text, but stateChanged goes on recording values, so switching on
// later does not announce old changes. A call already under way is left to finish and still
// delivers its id.
void DesktopNotes::setEnabled(bool on) {
    enabled_ = on;
    if (!on) {
        pending_.clear();
        pace_.stop();
    }
}

void DesktopNotes::forgetSeen() {
    seenVolume_.reset();
    seenMute_ = 0;
    seenInput_.clear();
    seenSoundMode_.clear();
}

void DesktopNotes::stateChanged(ReceiverState::Changes what) {
    if ((what & ReceiverState::Link) && !state_.linkUp()) {
        forgetSeen();  // what a new link reports first is no change the user made
        return;
    }
    // Of several changes at once, the one the user most likely made is shown: mute over volume
    // over input over sound mode.
    QString text;
    // The checks run from lowest to highest priority and a later one overwrites text: when input
    // and mute change together, "Muted" replaces "Input: ...".
    if ((what & ReceiverState::SoundMode) && !state_.soundModeText().isEmpty()) {
        const QString mode = state_.soundModeText();
        if (!seenSoundMode_.isEmpty() && mode != seenSoundMode_) {
            text = QStringLiteral("Sound: ") + mode;
        }
        // Recorded even when no note comes of it, so a change made while the window is in front is
        // not announced later.
        seenSoundMode_ = mode;
    }
    if ((what & ReceiverState::ReportedInput) && !state_.reportedInput().isEmpty()) {
        const QByteArray input = state_.reportedInput();
        if (!seenInput_.isEmpty() && input != seenInput_) {
            text = QStringLiteral("Input: ") + state_.inputName(input);
        }
        seenInput_ = input;
    }
    const QString volumeText = QStringLiteral("Volume ") + state_.masterVolumeText();
    if ((what & ReceiverState::Volume) && state_.masterVolume()) {
        if (seenVolume_ && *seenVolume_ != *state_.masterVolume()) {
            text = volumeText;
        }
        seenVolume_ = state_.masterVolume();
    }
    // The program's own mute command forgets the state (0) until the receiver answers again.
    if ((what & ReceiverState::Mute) && state_.muteState() != 0) {
        // An unknown state (0) never gets here, so seenMute_ keeps the last real answer. After 1,
        // then 0, then 1 again there is no note; after 1, 0 and another value the volume is shown.
        if (seenMute_ != 0 && state_.muteState() != seenMute_) {
            text = state_.muteState() == 1 ? QStringLiteral("Muted") : volumeText;
        }
        seenMute_ = state_.muteState();
    }
    // "Volume " with nothing after it means the level has no text. windowInFront_ is asked last,
    // only when there is a text to show and notes are on; it must hold a callable function.
    if (text.isEmpty() || text == QLatin1String("Volume ") || !enabled_ || windowInFront_()) {
        return;
    }
    post(text);
}

void DesktopNotes::post(const QString& text) {
    pending_ = text;
    sendPending();
}

void DesktopNotes::sendPending() {
    // Returning here loses nothing: pending_ stays set, and the reply handler or the timer comes
    // back for it.
    if (pending_.isEmpty() || inFlight_ || pace_.isActive()) {
        return;
    }
    // sinceSent_ is invalid until the first send, so the first note goes out at once. If the last
    // one left 50 ms ago, the timer runs for the remaining 150 ms.
    if (sinceSent_.isValid() && sinceSent_.elapsed() < MinIntervalMs) {
        pace_.start(int(MinIntervalMs - sinceSent_.elapsed()));
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the text is dropped, not kept for a retry; the next change tries again.
    if (!bus.isConnected()) {
        pending_.clear();
        return;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("transient"), true},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(0))},  // low
        {QStringLiteral("desktop-entry"), QStringLiteral("merido")},
    };
    // The order and the exact types are those of the Notify call: application name, id to replace
    // (0 for a new note), icon, summary, body, actions, hints, timeout. Taking the text out of
    // pending_ leaves it empty, so whatever it holds when the reply comes is newer.
    message << QStringLiteral("MERIDO") << noteId_ << QStringLiteral("merido")
            << std::exchange(pending_, QString()) << QString() << QStringList() << hints
            << qint32(ExpireMs);
    sinceSent_.start();
    inFlight_ = true;
    // The next note waits for this one's id, so that it replaces it rather than adding one.
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(message, CallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        // On an error or a timeout the old id is kept and the next note still goes out.
        if (reply.isValid()) {
            noteId_ = reply.value();
        }
        // Must be cleared before sendPending() below, which would otherwise return at once and
        // leave a waiting text unsent.
        inFlight_ = false;
        call->deleteLater();
        sendPending();
    });
}
