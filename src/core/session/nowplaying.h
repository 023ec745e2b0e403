#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// What the receiver plays, for the "Now Playing" page and the desktop's media controls: the
// title, artist and album with their cover, the position, whether it plays, what can be done
// about it and the receiver's own player's name. It comes from the network display's rows on
// older receivers and from the port-1255 interface on current ones. Writers: the session (and
// its port-1255 conversation) and the cover art loader; views only read.
class NowPlaying : public QObject {
    Q_OBJECT
public:
    enum class PlayState { Unknown, Play, Pause, Stop };
    // Where the media came from: nothing yet, the network display's rows, the port-1255
    // interface.
    enum class Origin { None, Display, Interface };

    struct Media {
        QString title;
        QString artist;
        QString album;
        QString station;
        bool operator==(const Media&) const = default;
    };

    explicit NowPlaying(QObject* parent = nullptr);

    Origin origin() const { return origin_; }
    const Media& media() const { return media_; }
    QString title() const { return media_.title; }
    QString artist() const { return media_.artist; }
    // The album, or the station for a station without one.
    QString albumOrStation() const;
    std::optional<qint64> positionMs() const { return positionMs_; }
    std::optional<qint64> durationMs() const { return durationMs_; }
    // "1:23 / 4:05"; empty without a length.
    QString positionText() const;
    PlayState playState() const { return playState_; }
    bool canPrevious() const { return canPrevious_; }
    bool canPlayPause() const { return canPlayPause_; }
    bool canStop() const { return canStop_; }
    bool canNext() const { return canNext_; }
    // The receiver's player as the port-1255 interface names it; empty otherwise.
    QString playerName() const { return playerName_; }
    QString playerModel() const { return playerModel_; }

    // Where the current title's cover comes from (empty: it has none), and a number that
    // changes whenever a new cover is due: a new title, or a new address for it.
    QUrl coverUrl() const { return coverUrl_; }
    quint64 coverGeneration() const { return coverGeneration_; }
    // The current title's picture as fetched (JPEG or PNG bytes); empty while there is none.
    QByteArray cover() const { return cover_; }

    // --- Writers ---
    // The media and where its cover is; the cover is forgotten when the title or the address
    // changes. A cover address other than http or https is ignored.
    void setMedia(Origin origin, const Media& media, const QUrl& coverUrl);
    void setPlayState(PlayState state);
    void setProgress(std::optional<qint64> positionMs, std::optional<qint64> durationMs);
    void setPlayer(const QString& name, const QString& model);
    void setControls(bool previous, bool playPause, bool stop, bool next);
    // The picture fetched for a cover generation; one for an older generation is dropped.
    void setCover(quint64 generation, const QByteArray& bytes);
    // Nothing known any more (the port-1255 connection ended, a new receiver).
    void clear();

signals:
    void changed();

private:
    template <typename T>
    void update(T& field, const T& value);
    void announce();

    Origin origin_ = Origin::None;
    Media media_;
    std::optional<qint64> positionMs_;
    std::optional<qint64> durationMs_;
    PlayState playState_ = PlayState::Unknown;
    bool canPrevious_ = false;
    bool canPlayPause_ = false;
    bool canStop_ = false;
    bool canNext_ = false;
    QString playerName_;
    QString playerModel_;
    QUrl coverUrl_;
    quint64 coverGeneration_ = 0;
    QByteArray cover_;
    bool dirty_ = false;
};
