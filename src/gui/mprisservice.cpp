/*
 * Puts the receiver session on the desktop's session bus as a media player. Two adaptors, children
 * of the service, turn bus calls and property reads into calls on it. Transport calls pass through
 * runLater() and reach the session from the event loop. In the other direction, changes in the
 * receiver state or in what plays queue one refresh(), which compares a new Snapshot with the last
 * one and signals just the differences. No refresh is queued until registerOnBus() has succeeded,
 * and that waits for windowShown().
 */
#include "mprisservice.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <utility>

// MPRIS clients find players by the "org.mpris.MediaPlayer2." prefix of the bus name and look for
// the object at one fixed path, so just the last part of ServiceName is free to choose.
const QString MprisService::ServiceName = QStringLiteral("org.mpris.MediaPlayer2.merido");
const QString MprisService::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString MprisService::PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The receiver plays one thing at a time and names no tracks: one fixed track id serves.
const QString MprisService::TrackId = QStringLiteral("/org/merido/MediaPlayer2/Track/Current");
const QString MprisService::DesktopEntry = QStringLiteral("merido");

namespace {

// The property and slot names are the bus interface itself, so renaming one changes what clients
// see. Q_OBJECT inside a source file is why the .moc file is included at the end.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service)
        : QDBusAbstractAdaptor(service), service_(service) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("MERIDO"); }
    QString desktopEntry() const { return MprisService::DesktopEntry; }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() { service_->raise(); }
    void Quit() { service_->quit(); }

private:
    MprisService* service_;
};

// The getters ask the service at each read and do not use the snapshot, so a client that asks need
// not wait for the queued change signal.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisService* service)
        : QDBusAbstractAdaptor(service), service_(service) {}

    QString playbackStatus() const { return service_->playbackStatus(); }
    // One getter serves Rate, MinimumRate and MaximumRate: with both limits at 1.0 a client has no
    // other speed to offer.
    double rate() const { return 1.0; }
    void setRate(double) {}  // the only rate there is
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->setVolume(volume); }
    qlonglong position() const { return 0; }
    bool canGoNext() const { return service_->canGoNext(); }
    bool canGoPrevious() const { return service_->canGoPrevious(); }
    bool canPlay() const { return service_->canPlay(); }
    bool canPause() const { return service_->canPause(); }
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public slots:
    void Next() { service_->next(); }
    void Previous() { service_->previous(); }
    void Pause() { service_->pause(); }
    void PlayPause() { service_->playPause(); }
    void Stop() { service_->stop(); }
    void Play() { service_->play(); }
    // The receiver's protocol has no position to seek to and opens no addresses.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong Position);

private:
    MprisService* service_;
};

}  // namespace

MprisService::MprisService(ReceiverSession& session, WindowActions window, QObject* parent)
    : QObject(parent),
      session_(session),
      state_(session.state()),
      nowPlaying_(session.nowPlaying()),
      window_(std::move(window)) {
    // The adaptors must exist before registerObject() runs, because ExportAdaptors exports those
    // found among this object's children. As children they are also deleted with the service, so
    // no pointer is kept.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService() {
    // Without a successful registration there is nothing to give back: registerOnBus() has already
    // withdrawn its object, and the name may belong to another program.
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(ServiceName);
        bus.unregisterObject(ObjectPath);
    }
}

void MprisService::windowShown() {
    // The flag is cleared before the attempt, so registration is tried once in the life of the
    // service, however often the window is shown and even if the attempt fails.
    if (registrationDue_) {
        registrationDue_ = false;
        QMetaObject::invokeMethod(this, &MprisService::registerOnBus, Qt::QueuedConnection);
    }
}

void MprisService::windowActivated() {
    activated_ = true;
    if (!pendingNote_.isEmpty()) {
        // The exchange empties the note as it is read, so later activations do not log it again.
        session_.log(std::exchange(pendingNote_, QString()));
    }
}

void MprisService::registerOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        note(QStringLiteral("No D-Bus session bus: media keys and desktop media controls are off"));
        return;
    }
    // The object goes up before the name: clients react as soon as the name appears and must find
    // the object there. If the name is then refused, the object is withdrawn so that no
    // half-registered player stays behind.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) {
        note(QStringLiteral("Media controls off: %1 is taken on the session bus").arg(ObjectPath));
        return;
    }
    if (!bus.registerService(ServiceName)) {
        bus.unregisterObject(ObjectPath);
        note(QStringLiteral("Media controls off: %1 is taken on the session bus").arg(ServiceName));
        return;
    }
    registered_ = true;
    // The baseline for refresh(): from here on, just the differences from these values are
    // signalled.
    shown_ = snapshot();
    connect(&state_, &ReceiverState::changed, this, &MprisService::scheduleRefresh);
    connect(&nowPlaying_, &NowPlaying::changed, this, &MprisService::scheduleRefresh);
    writeCover();
}

void MprisService::note(const QString& text) {
    // The diagnostic window comes up at the first activation; until then the log records nothing.
    if (activated_) {
        session_.log(text);
    } else {
        // One slot is enough, since each failure in registerOnBus() returns right after its note.
        pendingNote_ = text;
    }
}

// Checks and logs in one: true means the caller must stop, and the log line is already written.
// Calling it merely to ask would leave a stray line.
bool MprisService::refused(const QString& call) {
    if (state_.linkUp()) {
        return false;
    }
    session_.log(QStringLiteral("Media controls: %1 refused, not connected").arg(call));
    return true;
}

void MprisService::runLater(const QString& call, std::function<void()> action) {
    if (refused(call)) {
        return;
    }
    // The link is checked again when the action runs, because it can drop while the call waits in
    // the queue. The dialog test comes first, so a call dropped for a dialog adds no log line
    // here. With this as the context object, Qt discards the queued call if the service is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, call, action = std::move(action)] {
            // Like a click: nothing while a dialog blocks the window.
            if (QApplication::activeModalWidget() || refused(call)) {
                return;
            }
            action();
            // Has the properties compared even if the action itself raised no change signal.
            scheduleRefresh();
        },
        Qt::QueuedConnection);
}

void MprisService::raise() {
    // Bringing up the window sends nothing to the receiver, so neither the link nor an open dialog
    // is checked.
    QMetaObject::invokeMethod(
        this, [this] { window_.raise(); }, Qt::QueuedConnection);
}

void MprisService::quit() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested when the queued call runs, so a dialog opened after the request still keeps
            // the program from closing.
            if (!QApplication::activeModalWidget()) {
                window_.quit();
            }
        },
        Qt::QueuedConnection);
}

// The transport calls do what a click does: nothing while the button is disabled.
void MprisService::pressPlay() {
    if (state_.transportPossible()) {
        session_.play(ReceiverSession::Caller::Desktop);
    }
}

void MprisService::pressStop() {
    if (state_.transportPossible()) {
        session_.stop(ReceiverSession::Caller::Desktop);
    }
}

// An Unknown state counts as no real state even while heosUp() holds; playbackStatus() and
// playPause() then go by state_.playing(), and pause() becomes a stop.
bool MprisService::realPlayState() const {
    return session_.heosUp() && nowPlaying_.playState() != NowPlaying::PlayState::Unknown;
}

void MprisService::play() {
    runLater(QStringLiteral("Play"), [this] {
        // The button's way is the fallback, taken when sendPlayState() returns false. stop() works
        // alike.
        if (!session_.sendPlayState(NowPlaying::PlayState::Play)) {
            pressPlay();
        }
    });
}

void MprisService::playPause() {
    runLater(QStringLiteral("PlayPause"), [this] {
        if (realPlayState()) {
            session_.nowPlayingPlayPause(ReceiverSession::Caller::Desktop);
        } else {
            // Without a real play state the direction is chosen here: a playing source is stopped,
            // otherwise play is pressed.
            state_.playing() ? pressStop() : pressPlay();
        }
    });
}

// The port-1255 interface pauses; the older receivers have no pause for their disc and network
// sources: Pause stops there.
void MprisService::pause() {
    runLater(QStringLiteral("Pause"), [this] {
        // Either miss ends in a stop: without a real play state sendPlayState() is not even tried,
        // and with one a false result still leads to pressStop().
        if (!realPlayState() || !session_.sendPlayState(NowPlaying::PlayState::Pause)) {
            pressStop();
        }
    });
}

void MprisService::stop() {
    runLater(QStringLiteral("Stop"), [this] {
        if (!session_.sendPlayState(NowPlaying::PlayState::Stop)) {
            pressStop();
        }
    });
}

void MprisService::next() {
    runLater(QStringLiteral("Next"), [this] {
        // If neither way is open the call does nothing and logs nothing, since refused() looks at
        // the link alone. previous() follows the same pattern.
        if (session_.heosUp() && nowPlaying_.canNext()) {
            session_.nowPlayingNext(ReceiverSession::Caller::Desktop);
        } else if (state_.transportPossible()) {
            session_.next(ReceiverSession::Caller::Desktop);
        }
    });
}

void MprisService::previous() {
    runLater(QStringLiteral("Previous"), [this] {
        if (session_.heosUp() && nowPlaying_.canPrevious()) {
            session_.nowPlayingPrevious(ReceiverSession::Caller::Desktop);
        } else if (state_.transportPossible()) {
            session_.previous(ReceiverSession::Caller::Desktop);
        }
    });
}

// Takes the MPRIS scale of 0.0 to 1.0: 0.5 gives level 49, 0.25 gives 24.5 and rounds to 25, and
// 1.5 is clamped to 98.
void MprisService::setVolume(double volume) {
    // This call does not go through runLater(), so it makes the dialog and link checks itself. NaN
    // is turned away first because clamping cannot bring it into range.
    if (std::isnan(volume) || QApplication::activeModalWidget() ||
        refused(QStringLiteral("Volume"))) {
        return;
    }
    // The receiver's absolute volume takes two digits, 00 to 98; full volume is 98. A slider
    // sends many levels: the session sends the newest of those not yet on their way.
    session_.setMasterVolume(qRound(qBound(0.0, volume * MaxLevel, MaxLevel)),
                             ReceiverSession::Caller::Desktop);
}

QString MprisService::playbackStatus() const {
    if (realPlayState()) {
        switch (nowPlaying_.playState()) {
            case NowPlaying::PlayState::Play:
                return QStringLiteral("Playing");
            case NowPlaying::PlayState::Pause:
                return QStringLiteral("Paused");
            // Stop lands here; Unknown cannot, as realPlayState() has ruled it out.
            default:
                return QStringLiteral("Stopped");
        }
    }
    return state_.playing() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisService::metadata() const {
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId))}};
    // Needs both an origin and a title; otherwise the status bar texts further down are used.
    // Empty fields are left out of the map in this branch.
    if (nowPlaying_.origin() != NowPlaying::Origin::None && !nowPlaying_.title().isEmpty()) {
        // What the receiver says it plays.
        metadata.insert(QStringLiteral("xesam:title"), nowPlaying_.title());
        if (!nowPlaying_.artist().isEmpty()) {
            // MPRIS defines the artist as a list of strings, even for a single name.
            metadata.insert(QStringLiteral("xesam:artist"), QStringList{nowPlaying_.artist()});
        }
        if (!nowPlaying_.albumOrStation().isEmpty()) {
            metadata.insert(QStringLiteral("xesam:album"), nowPlaying_.albumOrStation());
        }
        if (!coverPath_.isEmpty()) {
            metadata.insert(QStringLiteral("mpris:artUrl"),
                            QUrl::fromLocalFile(coverPath_).toString());
        }
        if (const std::optional<qint64> duration = nowPlaying_.durationMs()) {
            // MPRIS counts in microseconds: 245000 ms (4:05) becomes 245000000.
            metadata.insert(QStringLiteral("mpris:length"), qlonglong(*duration * 1000));
        }
        return metadata;
    }
    // The status bar's input word, by the name the user gave the input on the receiver; a band
    // ("FM") stays as it is.
    const QString source = state_.inputName(state_.statusText(0).toLatin1());
    const QString title = state_.statusText(2);
    // With no title text the source stands in, so "FM" can appear as both title and album.
    metadata.insert(QStringLiteral("xesam:title"), title.isEmpty() ? source : title);
    metadata.insert(QStringLiteral("xesam:album"), source);
    return metadata;
}

void MprisService::writeCover() {
    const QByteArray cover = nowPlaying_.cover();
    if (cover == coverBytes_) {
        return;
    }
    // Remembered before the write is tried, so after a failure the same picture is not written
    // again at each refresh; a different one gets a new attempt.
    coverBytes_ = cover;
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/merido";
    const QString path = folder + QStringLiteral("/cover");
    if (cover.isEmpty()) {
        if (!coverPath_.isEmpty()) {
            QFile::remove(coverPath_);
        }
        coverPath_.clear();
        return;
    }
    // One file, replaced whole on each change: a reader never sees half a picture.
    QSaveFile file(path);
    // The folder must exist before open() can create the temporary file. The old cover stays in
    // place until commit(); on an earlier failure the temporary file is discarded, and the cleared
    // coverPath_ keeps the cover out of metadata().
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(cover) != cover.size() || !file.commit()) {
        coverPath_.clear();
        return;
    }
    coverPath_ = path;
}

// The receiver's last level, half steps included: "MV445" is 44.5 of 98.
double MprisService::volume() const {
    const std::optional<ReceiverLevel> level = state_.masterVolume();
    // A level of 44.5 gives about 0.454; while no level is known the volume reads as 0.0.
    return level ? level->scaleValue() / MaxLevel : 0.0;
}

// The transport buttons' rule: a source that plays, on a live link; with the port-1255
// interface, what it can do.
bool MprisService::canPlay() const {
    // A no from this interface is not final: the transport rule below can still allow playing.
    if (state_.linkUp() && session_.heosUp() && nowPlaying_.canPlayPause()) {
        return true;
    }
    return state_.linkUp() && state_.transportPossible();
}

bool MprisService::canPause() const {
    // The same answer serves because pause() falls back to a stop where there is no real pause.
    return canPlay();
}

bool MprisService::canGoNext() const {
    // While heosUp() holds, its answer is final, even a no, unlike in canPlay(). canGoPrevious()
    // decides the same way.
    if (state_.linkUp() && session_.heosUp()) {
        return nowPlaying_.canNext();
    }
    return canPlay();
}

bool MprisService::canGoPrevious() const {
    if (state_.linkUp() && session_.heosUp()) {
        return nowPlaying_.canPrevious();
    }
    return canPlay();
}

MprisService::Snapshot MprisService::snapshot() const {
    return {canPlay(), canPause(),       canGoNext(), canGoPrevious(),
            volume(),  playbackStatus(), metadata()};
}

void MprisService::scheduleRefresh() {
    // Many changes in one handler make one signal.
    if (!registered_ || refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refresh(), so a change that arrives during it queues another round
            // instead of being lost.
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void MprisService::refresh() {
    // Comes before the snapshot, because metadata() reads the coverPath_ set here.
    writeCover();
    const Snapshot now = snapshot();
    // Collects what differs from shown_: if just the level moves from 44.5 to 45, the map holds
    // Volume alone.
    QVariantMap changed;
    if (now.canPlay != shown_.canPlay) {
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
    }
    if (now.canPause != shown_.canPause) {
        changed.insert(QStringLiteral("CanPause"), now.canPause);
    }
    if (now.canGoNext != shown_.canGoNext) {
        changed.insert(QStringLiteral("CanGoNext"), now.canGoNext);
    }
    if (now.canGoPrevious != shown_.canGoPrevious) {
        changed.insert(QStringLiteral("CanGoPrevious"), now.canGoPrevious);
    }
    if (now.volume != shown_.volume) {
        changed.insert(QStringLiteral("Volume"), volume());
    }
    if (now.status != shown_.status) {
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    }
    if (now.metadata != shown_.metadata) {
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    }
    shown_ = now;
    if (changed.isEmpty()) {
        return;
    }
    // Built by hand, because Qt does not send PropertiesChanged for adaptor properties by itself.
    // Its last argument names properties whose new value is not included; it is empty because each
    // change carries its value.
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << PlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

#include "mprisservice.moc"
