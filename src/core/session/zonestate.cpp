/*
 * Sorts one line of an extra zone into mute, level, power or source, stores the value and tells
 * the caller which part changed and which query was answered. The tests run in a fixed order, and
 * a line that fits none leaves the state as it was.
 */
#include "zonestate.h"

#include "inputlist.h"
#include "responseparse.h"
#include "sourcewords.h"

namespace {

// Flags the part only when the value differs, so a repeated report still counts as an answer in
// handle() but not as a change.
template <typename T>
void update(T& field, const T& value, ZoneState::Parts& changed, ZoneState::Part part) {
    if (!(field == value)) {
        field = value;
        changed |= part;
    }
}

}  // namespace

ZoneState::Outcome ZoneState::handle(const QByteArray& upper, const QByteArray& line,
                                     const InputList& inputs) {
    Outcome outcome;
    const qsizetype prefixSize = 2;
    const QByteArray rest = upper.mid(prefixSize);
    if (rest.isEmpty()) {
        return outcome;
    }
    // Other words beginning with MU also end here, before the source test could take them.
    if (rest.startsWith("MU")) {
        if (rest == "MUON" || rest == "MUOFF") {
            outcome.muteAnswer = true;
            update(muted_, std::optional<bool>(rest == "MUON"), outcome.changed, Mute);
        }
        return outcome;
    }
    // "Z250" leaves "50" here. Digits that give no level end here too, and the stored volume
    // stays.
    if (rest.front() >= '0' && rest.front() <= '9') {
        if (const auto level = ReceiverLevel::fromDigits(rest)) {
            outcome.statusAnswer = true;
            update(volume_, level, outcome.changed, Volume);
        }
        return outcome;
    }
    if (rest == "ON" || rest == "OFF") {
        outcome.statusAnswer = true;
        update(on_, std::optional<bool>(rest == "ON"), outcome.changed, Power);
    } else if (isSourceWord(rest) || inputs.isListed(rest)) {
        outcome.statusAnswer = true;
        sourceCode_ = rest;
        // Cut from the line as received, so "Z2Tuner" shows "Tuner" while the stored code is
        // "TUNER".
        update(sourceText_, response::toText(line.mid(prefixSize)), outcome.changed, Source);
    }
    return outcome;
}

void ZoneState::clear() {
    on_.reset();
    volume_.reset();
    muted_.reset();
    sourceText_.clear();
    sourceCode_.clear();
}

QString ZoneState::powerText() const {
    if (!on_) {
        return {};
    }
    return QStringLiteral("ZONE %1 %2")
        .arg(number_)
        .arg(*on_ ? QLatin1String("ON") : QLatin1String("OFF"));
}

QString ZoneState::volumeText() const {
    return volume_ ? volume_->decibelText() : QString();
}

QString ZoneState::sourceText() const {
    if (sourceCode_ == "SOURCE") {
        return QStringLiteral("Main zone source");
    }
    return sourceText_;
}
