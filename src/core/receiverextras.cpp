/*
 * Turns received text lines into receiver state and decides which status question goes out next.
 * handleLine picks a parser by prefix, the parser stores its value through update, and changed()
 * goes out at most once per line, when a stored value really differs. The same parsers mark
 * queries as answered, and takeExtraQuery reads those marks together with its send counts, so
 * reading and asking share one state. reset has to run for a new connection, or old answers would
 * keep the queries from being asked again.
 */
#include "receiverextras.h"

#include "numberformat.h"
#include "responseparse.h"

#include <algorithm>

namespace {

// An empty text passes as well, so callers check the size too, as fromDigits and handleSleep do.
bool allDigits(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<ReceiverLevel> ReceiverLevel::fromDigits(const QByteArray& digits) {
    if ((digits.size() != 2 && digits.size() != 3) || !allDigits(digits)) {
        return std::nullopt;
    }
    ReceiverLevel level;
    // "445" gives 44 * 10 + 5 = 445 and "80" gives 80 * 10 + 0 = 800, so both forms share one unit
    // and compare directly.
    level.tenths = digits.left(2).toInt() * 10 + (digits.size() == 3 ? digits[2] - '0' : 0);
    // The flag has to be tested before the number is used: "99" still stores 990 tenths, which
    // would read as +19.0 dB.
    level.minimum = digits == "00" || digits == "99";
    return level;
}

QString ReceiverLevel::decibelText() const {
    if (minimum) {
        return QStringLiteral("---");
    }
    // 800 tenths is 0 dB, so 445 becomes -355 and is shown as -35.5 dB.
    const int decibelTenths = tenths - 800;
    const QString number = numfmt::formatFixed(decibelTenths / 10.0, 1);
    return (decibelTenths > 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" dB");
}

double ReceiverLevel::scaleValue() const {
    return minimum ? 0.0 : tenths / 10.0;
}

ReceiverExtras::ReceiverExtras(QObject* parent) : QObject(parent) {}

// An unset optional differs from every value, so a first report counts as a change even when it
// says 0 or false. A repeated report returns no flag, which keeps handleLine from emitting.
template <typename T>
ReceiverExtras::Changes ReceiverExtras::update(T& field, const T& value, Change change) {
    if (field == value) {
        return {};
    }
    field = value;
    return change;
}

ReceiverExtras::Changes ReceiverExtras::handleLine(const QByteArray& line) {
    // Prefixes and keywords are matched in upper case, while the sound mode and source names are
    // taken from the line as it was received.
    const QByteArray upper = response::upperAscii(line);
    Changes changes;
    if (upper.startsWith("SI")) {
        sourceLineSinceConnect_ = true;
    } else if (upper.startsWith("MV")) {
        changes = handleVolume(upper);
    } else if (upper.startsWith("MS")) {
        changes = handleSoundMode(upper, line);
    } else if (upper.startsWith("SLP")) {
        changes = handleSleep(upper);
    } else if (upper.startsWith("Z2")) {
        changes = handleZone2(upper, line);
    }
    if (changes) {
        emit changed(changes);
    }
    return changes;
}

ReceiverExtras::Changes ReceiverExtras::handleVolume(const QByteArray& upper) {
    // "MVMAX 98" is no level: it is the highest level the user lets the receiver go to.
    if (upper.startsWith("MVMAX")) {
        // "MVMAX 98" leaves " 98", then "98", which is 980 tenths or +18.0 dB. Text that is no
        // level leaves the old limit in place.
        QByteArray digits = upper.mid(5);
        while (digits.startsWith(' ')) {
            digits.remove(0, 1);
        }
        if (const auto limit = ReceiverLevel::fromDigits(digits)) {
            return update(volumeLimit_, limit, VolumeLimit);
        }
        return {};
    }
    if (const auto level = ReceiverLevel::fromDigits(upper.mid(2))) {
        return update(masterVolume_, level, MasterVolume);
    }
    return {};
}

ReceiverExtras::Changes ReceiverExtras::handleSoundMode(const QByteArray& upper,
                                                        const QByteArray& line) {
    // Quick-select presets share the prefix but are no sound mode.
    if (upper.size() == 2 || upper.startsWith("MSQUICK")) {
        return {};
    }
    // Marked apart from update, because a report that changes nothing still answers the query.
    answered(SoundModeQuery);
    return update(soundMode_, response::toText(line.mid(2)), SoundMode);
}

ReceiverExtras::Changes ReceiverExtras::handleSleep(const QByteArray& upper) {
    std::optional<int> minutes;
    if (upper == "SLPOFF") {
        minutes = 0;
    } else if (const QByteArray digits = upper.mid(3); digits.size() == 3 && allDigits(digits)) {
        // "SLP045" gives 45. Any other length or a non-digit leaves both the stored timer and the
        // open query as they were.
        minutes = digits.toInt();
    } else {
        return {};
    }
    answered(SleepQuery);
    return update(sleepMinutes_, minutes, SleepTimer);
}

// Digits after "Z2" are its volume, ON and OFF its power, MU its mute, SLP its sleep timer,
// QUICK a quick select; any other word is its source.
ReceiverExtras::Changes ReceiverExtras::handleZone2(const QByteArray& upper,
                                                    const QByteArray& line) {
    const QByteArray rest = upper.mid(2);
    if (rest.isEmpty() || rest.startsWith("SLP") || rest.startsWith("QUICK")) {
        return {};
    }
    if (rest.startsWith("MU")) {
        if (rest != "MUON" && rest != "MUOFF") {
            return {};
        }
        answered(Zone2MuteQuery);
        return update(zone2Muted_, std::optional<bool>(rest == "MUON"), Zone2Mute);
    }
    // front() needs a non-empty text, which the first check of this method ensures.
    if (rest.front() >= '0' && rest.front() <= '9') {
        const auto level = ReceiverLevel::fromDigits(rest);
        if (!level) {
            return {};
        }
        answered(Zone2Query);
        return update(zone2Volume_, level, Zone2Volume);
    }
    // Power, volume and source all answer "Z2?", so whichever arrives first ends the asking; mute
    // has its own query.
    answered(Zone2Query);
    if (rest == "ON" || rest == "OFF") {
        return update(zone2On_, std::optional<bool>(rest == "ON"), Zone2Power);
    }
    return update(zone2Source_, response::toText(line.mid(2)), Zone2Source);
}

void ReceiverExtras::reset() {
    volumeLimit_.reset();
    soundMode_.clear();
    sleepMinutes_.reset();
    zone2On_.reset();
    zone2Volume_.reset();
    zone2Muted_.reset();
    zone2Source_.clear();
    sourceLineSinceConnect_ = false;
    answered_.fill(false);
    sent_.fill(0);
    // The search starts one past this index: (3 + 1) % 4 = 0, so "MS?" is asked first again.
    lastQuery_ = QueryCount - 1;
    // Emitted even if nothing had been stored. The master volume is neither cleared above nor
    // named in these flags.
    emit changed(ForgottenOnConnect);
}

QByteArray ReceiverExtras::takeExtraQuery(bool sourceKnown, bool volumeKnown, bool muteKnown) {
    if (!(sourceKnown || sourceLineSinceConnect_) || !volumeKnown || !muteKnown) {
        return {};
    }
    // Round robin from the query after the last one sent. If "SLP?" (1) went last and "Z2?" (2) is
    // answered, step 2 picks "Z2MU?" (3). The final step comes back to the last query itself, so a
    // single open one is still repeated until its send count reaches the limit.
    for (int step = 1; step <= QueryCount; ++step) {
        const int query = (lastQuery_ + step) % QueryCount;
        if (!answered_[query] && sent_[query] < MaxUnanswered) {
            lastQuery_ = query;
            ++sent_[query];
            // ExtraQueries is indexed by the Query values, so the two lists must keep the same
            // order.
            return QByteArray(ExtraQueries[query]) + '\r';
        }
    }
    return {};
}

QString ReceiverExtras::masterVolumeText() const {
    return masterVolume_ ? masterVolume_->decibelText() : QString();
}

QString ReceiverExtras::volumeLimitText() const {
    return volumeLimit_ ? QStringLiteral("Volume limit: ") + volumeLimit_->decibelText()
                        : QString();
}

QString ReceiverExtras::soundModeText() const {
    return soundMode_;
}

QString ReceiverExtras::sleepTimerText() const {
    // Unset means not reported and shows nothing, whereas a stored 0 means the timer is off.
    if (!sleepMinutes_) {
        return {};
    }
    return *sleepMinutes_ == 0 ? QStringLiteral("Sleep: off")
                               : QStringLiteral("Sleep: %1 min").arg(*sleepMinutes_);
}

QString ReceiverExtras::zone2PowerText() const {
    if (!zone2On_) {
        return {};
    }
    return *zone2On_ ? QStringLiteral("ZONE 2 ON") : QStringLiteral("ZONE 2 OFF");
}

QString ReceiverExtras::zone2VolumeText() const {
    return zone2Volume_ ? zone2Volume_->decibelText() : QString();
}

QString ReceiverExtras::zone2SourceText() const {
    if (zone2Source_.compare(QLatin1String("SOURCE"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("Main zone source");
    }
    return zone2Source_;
}
