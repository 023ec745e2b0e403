/*
 * Keeps the state of what is playing and tells views when it changes. Setters write through
 * update, which marks the object dirty only on a real difference, and then call announce, so one
 * call that changes several fields emits changed once. Covers arrive later than their media:
 * setMedia advances a generation number, and setCover accepts bytes only with the current one.
 */
#include "nowplaying.h"

NowPlaying::NowPlaying(QObject* parent) : QObject(parent) {}

template <typename T>
void NowPlaying::update(T& field, const T& value) {
    if (!(field == value)) {
        field = value;
        dirty_ = true;
    }
}

// The flag is cleared before the signal, so a slot that calls a setter gets its own change
// announced.
void NowPlaying::announce() {
    if (dirty_) {
        dirty_ = false;
        emit changed();
    }
}

QString NowPlaying::albumOrStation() const {
    return media_.album.isEmpty() ? media_.station : media_.album;
}

QString NowPlaying::positionText() const {
    // A missing position is shown as 0:00, but a missing or zero length gives no text at all.
    if (!durationMs_ || *durationMs_ <= 0) {
        return {};
    }
    // Minutes do not roll over into hours: 3725000 ms reads "62:05".
    const auto clock = [](qint64 ms) {
        const qint64 seconds = ms / 1000;
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    return clock(positionMs_.value_or(0)) + QStringLiteral(" / ") + clock(*durationMs_);
}

void NowPlaying::setMedia(Origin origin, const Media& media, const QUrl& coverUrl) {
    const QString scheme = coverUrl.scheme().toLower();
    const QUrl cover =
        coverUrl.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            ? coverUrl
            : QUrl();
    // Must run before the updates below overwrite the old title and origin. A change of artist or
    // album alone keeps the cover.
    if (media.title != media_.title || cover != coverUrl_ || origin != origin_) {
        // A new title has a new cover, fetched once.
        ++coverGeneration_;
        cover_.clear();
        coverUrl_ = cover;
        dirty_ = true;
    }
    update(origin_, origin);
    update(media_, media);
    announce();
}

void NowPlaying::setPlayState(PlayState state) {
    update(playState_, state);
    announce();
}

void NowPlaying::setProgress(std::optional<qint64> positionMs, std::optional<qint64> durationMs) {
    update(positionMs_, positionMs);
    update(durationMs_, durationMs);
    announce();
}

void NowPlaying::setPlayer(const QString& name, const QString& model) {
    update(playerName_, name);
    update(playerModel_, model);
    announce();
}

void NowPlaying::setControls(bool previous, bool playPause, bool stop, bool next) {
    update(canPrevious_, previous);
    update(canPlayPause_, playPause);
    update(canStop_, stop);
    update(canNext_, next);
    announce();
}

void NowPlaying::setCover(quint64 generation, const QByteArray& bytes) {
    if (generation != coverGeneration_) {
        return;
    }
    update(cover_, bytes);
    announce();
}

void NowPlaying::clear() {
    // Goes first so that dropping a known title, address or origin advances the generation, and a
    // cover still on its way is refused.
    setMedia(Origin::None, {}, {});
    positionMs_.reset();
    durationMs_.reset();
    playState_ = PlayState::Unknown;
    canPrevious_ = canPlayPause_ = canStop_ = canNext_ = false;
    playerName_.clear();
    playerModel_.clear();
    // The fields above were set without update, so the flag is raised by hand and changed is
    // emitted even if nothing differed.
    dirty_ = true;
    announce();
}
