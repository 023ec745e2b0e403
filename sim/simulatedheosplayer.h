#pragma once

#include "simulatedstate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One entry of a player's queue, as the port-1255 interface describes what plays.
struct HeosMedia {
    QString type;  // "song" or "station"
    QString song;
    QString artist;
    QString album;
    QString station;  // stations only
    int durationMs = 0;
    int cover = 0;  // the number of its picture on the receiver's web server; 0 for none
    QString mid;
};

enum class HeosPlayState { Play, Pause, Stop };

// A player of the streaming platform: a queue it plays through with a position that runs while
// it plays, and what plays when the receiver is switched to one of its physical inputs.
class SimulatedHeosPlayer {
public:
    SimulatedHeosPlayer(qint64 pid, QList<HeosMedia> queue, MsecClock clock);

    qint64 pid() const { return pid_; }
    HeosPlayState state() const { return state_; }
    static QByteArray stateWord(HeosPlayState state);
    bool setState(HeosPlayState state);  // true when it changed
    // To the next (direction 1) or previous (-1) queue entry, wrapping, from its start, playing.
    // Ignored while a physical input plays: false then.
    bool skip(int direction);
    // True when the entry ran out and the next one started from the beginning.
    bool advanceIfFinished();
    qint64 positionMs() const;
    int durationMs() const;
    int queueIndex() const { return index_; }

    // The receiver's input: "NET" plays the queue, any other code the input itself, named
    // `name`. True when what plays changed.
    bool followInput(const QByteArray& code, const QByteArray& name);
    bool playsInput() const { return !input_.isEmpty() && input_ != "NET"; }

    // The payload of get_now_playing_media; pictures are at coverBaseUrl + number + ".png".
    QJsonObject mediaPayload(const QString& coverBaseUrl) const;

private:
    void restartClock(qint64 positionMs);

    qint64 pid_;
    QList<HeosMedia> queue_;
    MsecClock clock_;
    int index_ = 0;
    HeosPlayState state_ = HeosPlayState::Play;
    qint64 positionAtStartMs_ = 0;  // the position when clockStartMs_ was read
    qint64 clockStartMs_ = 0;
    QByteArray input_;
    QByteArray inputName_;
};
