/*
 * Keeps the play state, queue index and position of a simulated player that plays either its queue
 * or a physical input. Position is not counted by a timer: it is a stored start value plus the
 * clock time since then, and each change of state or entry stores a new pair. The caller therefore
 * has to call advanceIfFinished() for the queue to move on at the end of an entry. The bool
 * results of the changing methods tell whether anything changed.
 */
#include "simulatedheosplayer.h"

#include <algorithm>

// The last initialiser calls clock_, so clock_ must be declared before clockStartMs_ in the class.
SimulatedHeosPlayer::SimulatedHeosPlayer(qint64 pid, QList<HeosMedia> queue, MsecClock clock)
    : pid_(pid), queue_(std::move(queue)), clock_(std::move(clock)), clockStartMs_(clock_()) {}

QByteArray SimulatedHeosPlayer::stateWord(HeosPlayState state) {
    switch (state) {
        case HeosPlayState::Play:
            return "play";
        case HeosPlayState::Pause:
            return "pause";
        case HeosPlayState::Stop:
            return "stop";
    }
    return {};
}

bool SimulatedHeosPlayer::setState(HeosPlayState state) {
    if (state == state_) {
        return false;
    }
    // Must be read before state_ changes, as positionMs() adds running time only in the Play
    // state. Pausing 30 s into an entry thus stores 30000.
    const qint64 position = state == HeosPlayState::Stop ? 0 : positionMs();
    state_ = state;
    restartClock(position);
    return true;
}

bool SimulatedHeosPlayer::skip(int direction) {
    if (playsInput() || queue_.isEmpty()) {
        return false;
    }
    const int count = int(queue_.size());
    // The second addition of count handles a negative remainder: from index 0 of 3, direction -1
    // gives -1, then 2. The queue wraps at both ends.
    index_ = ((index_ + direction) % count + count) % count;
    // A skip starts playback even from pause or stop.
    state_ = HeosPlayState::Play;
    restartClock(0);
    return true;
}

bool SimulatedHeosPlayer::advanceIfFinished() {
    // A duration of 0 means no known end, so inputs and such entries never finish.
    if (state_ != HeosPlayState::Play || durationMs() == 0 || positionMs() < durationMs()) {
        return false;
    }
    return skip(1);
}

qint64 SimulatedHeosPlayer::positionMs() const {
    if (state_ != HeosPlayState::Play) {
        return positionAtStartMs_;
    }
    const qint64 position = positionAtStartMs_ + (clock_() - clockStartMs_);
    // Capped at the duration, however late the caller asks.
    return durationMs() > 0 ? std::min<qint64>(position, durationMs()) : position;
}

int SimulatedHeosPlayer::durationMs() const {
    return playsInput() || queue_.isEmpty() ? 0 : queue_[index_].durationMs;
}

void SimulatedHeosPlayer::restartClock(qint64 positionMs) {
    positionAtStartMs_ = positionMs;
    clockStartMs_ = clock_();
}

bool SimulatedHeosPlayer::followInput(const QByteArray& code, const QByteArray& name) {
    if (code == input_ && name == inputName_) {
        return false;
    }
    // Taken before input_ is overwritten, so that leaving an input is reported as a change as well
    // as entering one.
    const bool playedInput = playsInput();
    input_ = code;
    inputName_ = name;
    if (playsInput()) {
        restartClock(0);
    }
    return playedInput || playsInput();
}

QJsonObject SimulatedHeosPlayer::mediaPayload(const QString& coverBaseUrl) const {
    if (playsInput() || queue_.isEmpty()) {
        // A physical input: the input's name in place of a title, no picture.
        const QString name = QString::fromUtf8(playsInput() ? inputName_ : QByteArray());
        return {{"type", "station"},
                {"song", name},
                {"station", name},
                {"album", ""},
                {"artist", ""},
                {"image_url", ""},
                {"mid", "inputs/" + QString::fromLatin1(input_.toLower())},
                {"qid", 1},
                {"sid", 1027}};
    }
    // The queue id sent is index_ + 1, so the first entry has qid 1. A cover number of 0 or less
    // gives an empty picture address, while 3 gives the base address followed by "3.png".
    const HeosMedia& media = queue_[index_];
    QJsonObject payload{
        {"type", media.type},
        {"song", media.song},
        {"album", media.album},
        {"artist", media.artist},
        {"image_url",
         media.cover > 0 ? coverBaseUrl + QString::number(media.cover) + ".png" : QString()},
        {"mid", media.mid},
        {"qid", index_ + 1},
        {"sid", media.type == "station" ? 3 : 1024},
    };
    if (media.type == "station") {
        payload.insert("station", media.station);
    }
    return payload;
}
