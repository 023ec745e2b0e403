#pragma once

#include <QByteArray>
#include <QFlags>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

// A level in the receiver's volume digits, as MV and Z2 lines carry it: two digits are the
// whole value (80 is 0.0 dB), a third digit is tenths ("445" is 44.5, -35.5 dB). "00" and "99"
// stand for the minimum.
struct ReceiverLevel {
    int tenths = 0;  // 445 for "445", 800 for "80"
    bool minimum = false;

    // Two or three ASCII digits; anything else is no level.
    static std::optional<ReceiverLevel> fromDigits(const QByteArray& digits);
    // "-35.5 dB", "0.0 dB", "+0.5 dB"; "---" for the minimum.
    QString decibelText() const;
    // On the receiver's 0 to 98 scale, half steps included; the minimum is 0.
    double scaleValue() const;

    friend bool operator==(const ReceiverLevel&, const ReceiverLevel&) = default;
};

// What the program knows about the receiver beyond the main window's own state: the master
// volume in dB and the user's ceiling, the sound mode, the sleep timer and zone 2. It reads every
// received line and says what changed; it also picks the one status query a query tick adds once
// the receiver has answered the window's first queries, until each has been answered once (from
// then on the receiver's own lines keep the state current) or asked in vain too often.
class ReceiverExtras : public QObject {
    Q_OBJECT
public:
    enum Change {
        MasterVolume = 0x01,
        VolumeLimit = 0x02,
        SoundMode = 0x04,
        SleepTimer = 0x08,
        Zone2Power = 0x10,
        Zone2Volume = 0x20,
        Zone2Mute = 0x40,
        Zone2Source = 0x80,
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)
    static constexpr Changes ForgottenOnConnect{VolumeLimit | SoundMode | SleepTimer | Zone2Power |
                                                Zone2Volume | Zone2Mute | Zone2Source};

    // Asked in turn, in this order; each is given up after this many sends without an answer.
    static constexpr std::array<const char*, 4> ExtraQueries{"MS?", "SLP?", "Z2?", "Z2MU?"};
    static constexpr int MaxUnanswered = 5;

    explicit ReceiverExtras(QObject* parent = nullptr);

    // One received line (cut at a NUL, in the case it arrived in). Emits changed() when it
    // changed something, and returns the same.
    Changes handleLine(const QByteArray& line);

    // A new connection: all but the master volume is forgotten until the receiver reports it
    // again, and the extra queries start over.
    void reset();

    // The extra query of a query tick, with its carriage return, or empty. Nothing is due until
    // the source (or an SI line since the connect), the volume and the mute state are known.
    // A query returned here counts as sent.
    QByteArray takeExtraQuery(bool sourceKnown, bool volumeKnown, bool muteKnown);

    std::optional<ReceiverLevel> masterVolume() const { return masterVolume_; }
    std::optional<ReceiverLevel> volumeLimit() const { return volumeLimit_; }
    std::optional<bool> zone2Muted() const { return zone2Muted_; }

    // What the windows show; empty while the receiver has not reported it.
    QString masterVolumeText() const;  // "-35.5 dB"
    QString volumeLimitText() const;   // "Volume limit: +18.0 dB"
    QString soundModeText() const;     // "DOLBY DIGITAL", as the receiver reports it
    QString sleepTimerText() const;    // "Sleep: off", "Sleep: 45 min"
    QString zone2PowerText() const;    // "ZONE 2 ON", "ZONE 2 OFF"
    QString zone2VolumeText() const;   // "-25.0 dB"
    QString zone2SourceText() const;   // "CD", "Main zone source"

signals:
    void changed(ReceiverExtras::Changes what);

private:
    enum Query { SoundModeQuery, SleepQuery, Zone2Query, Zone2MuteQuery, QueryCount };

    Changes handleVolume(const QByteArray& upper);
    Changes handleSoundMode(const QByteArray& upper, const QByteArray& line);
    Changes handleSleep(const QByteArray& upper);
    Changes handleZone2(const QByteArray& upper, const QByteArray& line);
    void answered(Query query) { answered_[query] = true; }
    template <typename T>
    static Changes update(T& field, const T& value, Change change);

    std::optional<ReceiverLevel> masterVolume_;
    std::optional<ReceiverLevel> volumeLimit_;
    QString soundMode_;
    std::optional<int> sleepMinutes_;  // 0: off
    std::optional<bool> zone2On_;
    std::optional<ReceiverLevel> zone2Volume_;
    std::optional<bool> zone2Muted_;
    QString zone2Source_;  // the word after "Z2"

    bool sourceLineSinceConnect_ = false;
    std::array<bool, QueryCount> answered_{};
    std::array<int, QueryCount> sent_{};
    int lastQuery_ = QueryCount - 1;  // the first query asked is the first in the list
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ReceiverExtras::Changes)
