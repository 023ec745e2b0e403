#pragma once

#include "receiverlevel.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

#include <optional>

class InputList;

// One extra zone of the receiver (zone 2 or zone 3) as its lines report it. Every line of the
// zone begins with the zone's prefix ("Z2", "Z3"); after it, digits are the level, ON and OFF the
// power, MUON and MUOFF the mute, and only an input's word is the source. The zone's other lines
// (sleep timer, quick select, channel levels, tone, standby...) change nothing.
class ZoneState {
public:
    enum Part { Power = 1, Volume = 2, Mute = 4, Source = 8 };
    Q_DECLARE_FLAGS(Parts, Part)

    // What one line did: the parts it changed, and which of the zone's two queries it answers
    // (the status query is answered by any power, level or source line).
    struct Outcome {
        Parts changed;
        bool statusAnswer = false;
        bool muteAnswer = false;
    };

    explicit ZoneState(int number) : number_(number) {}

    int number() const { return number_; }
    // "Z2"
    QByteArray prefix() const { return "Z" + QByteArray::number(number_); }

    // A line that begins with the zone's prefix, as received and in upper case. Besides the
    // documented input words, the codes the receiver listed as its inputs are sources.
    Outcome handle(const QByteArray& upper, const QByteArray& line, const InputList& inputs);
    // A new connection: nothing reported yet.
    void clear();

    // Empty while not reported.
    QString powerText() const;   // "ZONE 2 ON", "ZONE 3 OFF"
    QString volumeText() const;  // "-25.0 dB"
    std::optional<bool> muted() const { return muted_; }
    QString sourceText() const;  // as it came ("CD", "Tuner"), "Main zone source"
    // The reported source's word in upper case ("SAT/CBL", "SOURCE" when it follows the main
    // zone), the code its command takes.
    QByteArray source() const { return sourceCode_; }

private:
    int number_;
    std::optional<bool> on_;
    std::optional<ReceiverLevel> volume_;
    std::optional<bool> muted_;
    QString sourceText_;
    QByteArray sourceCode_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZoneState::Parts)
