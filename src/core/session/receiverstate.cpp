/*
 * Turns the lines a receiver sends into fields that views can read, and tells them what changed.
 * HandleResponse passes each line by its prefix to a handler, which checks it, stores the value
 * through update and marks the matching flag in a pending set; announce then emits that set as one
 * changed signal. Values the receiver has not reported are kept empty, and the reported_ and
 * unanswered_ tables record which queries got an answer. linkEstablished throws away what belonged
 * to the previous connection, so it has to run before the new link's lines are handled.
 */
#include "receiverstate.h"

#include "responseparse.h"
#include "sourcewords.h"

#include <algorithm>

using namespace response;

ReceiverState::ReceiverState(QObject* parent) : QObject(parent) {}

// Only a real difference is marked, so a receiver repeating the same value causes no signal. The
// caller still has to call announce, which allows several fields to share one signal.
template <typename T>
void ReceiverState::update(T& field, const T& value, Change change) {
    if (!(field == value)) {
        field = value;
        note(change);
    }
}

// Does nothing while a line is being handled or when nothing is marked.
void ReceiverState::announce() {
    if (batch_ > 0 || !pending_) {
        return;
    }
    const Changes what = pending_;
    // Emptied before the signal goes out: a slot that changes the state again starts a new set,
    // and its flags are neither lost nor sent twice.
    pending_ = {};
    emit changed(what);
}

// Prefixes are compared in upper case, while the line as received is kept for texts that are
// shown, such as display rows and names. The tests are separate ifs, and handleExtras sees every
// line as well.
void ReceiverState::HandleResponse(const QByteArray& received) {
    const QByteArray line = cutAtNul(received);
    const QByteArray upper = upperAscii(line);
    // While batch_ is above 0 the handlers' own announce calls do nothing. The guard's destructor
    // lowers it and announces once, whichever way the function is left, so one line gives at most
    // one signal from here.
    ++batch_;
    struct AnnounceOnExit {
        ReceiverState* state;
        ~AnnounceOnExit() {
            --state->batch_;
            state->announce();
        }
    } announceOnExit{this};
    if (upper.startsWith("BDSTATUS ")) {
        HandleBDStatus(upper);
    }
    if (upper.startsWith("SI")) {
        HandleSI(upper);
    }
    if (upper.startsWith("TM")) {
        HandleTM(upper);
    }
    if (upper.startsWith("TF")) {
        HandleTF(upper);
    }
    // A bare "NSE" has no fourth character, so it is excluded before upper[3] is read.
    if (upper != "NSE" && upper.startsWith("NSE")) {
        const char row = upper[3];
        if (row >= '0' && row <= '8') {
            // Rows keep the case they arrived in.
            NSELines[row - '0'] = toText(trimControl(line));
            // Row 8 is the last of the page's nine rows, so its arrival is taken as the page being
            // complete.
            if (row == '8') {
                ShowNSEPage();
            }
        }
    }
    if (upper.startsWith("MV")) {
        HandleMV(upper);
    }
    if (upper.startsWith("MU")) {
        HandleMU(upper);
    }
    handleExtras(upper, line);
}

void ReceiverState::HandleSI(const QByteArray& upper) {
    sourceLineSinceConnect_ = true;
    // Noted before the early return, so the reported input follows every SI line even when
    // CurrentSource is already settled.
    noteReportedInput(upper.mid(2));
    // A source already named is not replaced by a later SI line; forgetSource has to clear it
    // first.
    if (CurrentSource != srcUndefined) {
        return;
    }
    const QByteArray word = upper.mid(2);
    setSource(sourceForSiWord(word));
    // For the tuner the first status text is left to HandleTM, which writes the band's name there.
    if (CurrentSource != srcTuner) {
        setStatusText(0, toText(word));
    }
    if (CurrentSource == srcCD) {
        // Stays set until HandleBDStatus has read a disc status line it understands.
        NeedBDStatus = true;
    }
    const bool transport = CurrentSource == srcCD || CurrentSource == srcUSB ||
                           CurrentSource == srcIRadio || CurrentSource == srcMServer;
    setTransport(transport, CurrentSource == srcTuner);
    announce();
}

// Unlike HandleSI this replaces a source already set, which is how the general srcTuner becomes a
// particular band. The controls stay as HandleSI left them.
void ReceiverState::HandleTM(const QByteArray& upper) {
    if (const std::optional<TSource> band = bandForTmLine(upper)) {
        setSource(*band);
        setStatusText(0, QString::fromLatin1(TSourceName[*band]));
    }
    announce();
}

void ReceiverState::HandleTF(const QByteArray& upper) {
    // A frequency or station is shown only once a band is known, so the TM line has to be handled
    // before the TF line.
    if (CurrentSource != srcAM && CurrentSource != srcFM && CurrentSource != srcDAB) {
        return;
    }
    if (upper.startsWith("TFAN")) {
        if (const std::optional<QString> frequency = tunerFrequencyText(upper)) {
            setStatusText(1, *frequency);
        }
    } else if (upper.startsWith("TFDA")) {
        setStatusText(1, toText(upper.mid(4)));
    }
    announce();
}

void ReceiverState::HandleBDStatus(const QByteArray& upper) {
    if (const std::optional<DiscStatus> status = discStatus(upper)) {
        setStatusText(1, status->time);
        setStatusText(2, status->track);
        NeedBDStatus = false;
    }
    announce();
}

void ReceiverState::HandleMV(const QByteArray& upper) {
    // One line may carry a position, a level or a limit; each is stored only if the parser found
    // it, and the others keep their values. Only a position satisfies NeedVolume.
    const MasterVolumeLine volume = masterVolumeLine(upper);
    if (volume.position) {
        update(volumeBarPosition_, qBound(0, *volume.position, 100), Volume);
        NeedVolume = false;
    }
    if (volume.level) {
        update(masterVolume_, volume.level, Volume);
    }
    if (volume.limit) {
        update(volumeLimit_, volume.limit, VolumeLimit);
    }
    announce();
}

void ReceiverState::HandleMU(const QByteArray& upper) {
    update(MuteState, qint32(muteStateFromMu(upper, MuteState)), Mute);
    announce();
}

void ReceiverState::ShowNSEPage() {
    // Rows 1 and 5 go to the status texts only for USB and the media server, and only under this
    // exact title; other pages are just stored for display.
    const bool nowPlaying = (CurrentSource == srcUSB || CurrentSource == srcMServer) &&
                            NSELines[0] == QLatin1String("NSE0Now Playing");
    QStringList page;
    for (int row = 0; row < 9; ++row) {
        const QString& slot = NSELines[row];
        // The stored row still has its "NSE" and row digit, four characters in all, which the page
        // leaves out. A row not yet received gives an empty text.
        const QString text = slot.mid(4);
        page << text;
        // A title row beginning with one of these makes names the model, so the whole row also
        // becomes the connect caption.
        if (row == 0 && (text.startsWith(QLatin1String("Marantz")) ||
                         text.startsWith(QLatin1String("Denon")))) {
            update(modelName_, text, ConnectStatus);
            setConnectCaption(text);
        }
        if (nowPlaying && slot.startsWith(QLatin1String("NSE5"))) {
            setStatusText(1, slot.mid(4, 9));
        }
        if (nowPlaying && slot.startsWith(QLatin1String("NSE1"))) {
            setStatusText(2, slot.mid(5));
        }
    }
    // Every row 8 redraws the page, also when nothing in it changed.
    displayPage_ = page;
    // Marked directly instead of through update, which would stay silent for an unchanged page.
    note(DisplayPage);
    announce();
}

void ReceiverState::setSource(TSource source) {
    update(CurrentSource, source, Source);
    // Returning here keeps lastKnownSource_ through a forgotten source. CD, undefined, CD leaves
    // playing_ alone; CD, undefined, USB clears it.
    if (source == srcUndefined) {
        return;
    }
    // Another source than the one named before ends what was playing.
    if (lastKnownSource_ != srcUndefined && source != lastKnownSource_) {
        update(playing_, false, Playing);
    }
    lastKnownSource_ = source;
}

void ReceiverState::setTransport(bool transport, bool tuning) {
    update(transportPossible_, transport, Controls);
    update(tuningPossible_, tuning, Controls);
}

// Lets the next SI line name the source again, since HandleSI accepts one only while the source is
// undefined.
void ReceiverState::forgetSource() {
    setSource(srcUndefined);
    announce();
}

void ReceiverState::clearStatusTexts() {
    statusTexts_.fill(QString());
    note(StatusText);
    announce();
}

void ReceiverState::setStatusText(int index, const QString& text) {
    // Each write is a write, also of the same text: a screen reader announces it again.
    statusTexts_[index] = text;
    // Marked without a comparison, so do not replace this with update.
    note(StatusText);
    announce();
}

void ReceiverState::setMuteState(qint32 state) {
    update(MuteState, state, Mute);
    announce();
}

void ReceiverState::setNeedVolume(bool need) {
    NeedVolume = need;
}

void ReceiverState::setNeedNSE(bool need) {
    NeedNSE = need;
}

void ReceiverState::setConnectStatus(const QString& caption, PanelColour colour) {
    update(connectCaption_, caption, ConnectStatus);
    update(connectColour_, colour, ConnectStatus);
    announce();
}

void ReceiverState::setConnectCaption(const QString& caption) {
    update(connectCaption_, caption, ConnectStatus);
    announce();
}

// Called for a new connection: the next receiver may lack what the last one had, so old answers
// must not pass for its own. Most fields are cleared directly and covered by the single
// ForgottenOnConnect flag; a view showing any of them has to react to that flag, because their own
// flags are not raised.
void ReceiverState::linkEstablished() {
    // The volume has to be asked for again; HandleMV clears this once a position arrives.
    NeedVolume = true;
    NeedBDStatus = false;
    update(MuteState, qint32(0), Mute);
    volumeLimit_.reset();
    soundMode_.clear();
    sleepMinutes_.reset();
    for (ZoneState& zone : zones_) {
        zone.clear();
    }
    quickSelect_.reset();
    smartSelect_ = false;
    bass_.reset();
    treble_.reset();
    toneControl_.reset();
    dialogueLevelOn_.reset();
    dialogueLevel_.reset();
    dialogueEnhancer_.clear();
    dynamicEq_.reset();
    dynamicVolume_.clear();
    eco_.clear();
    setupMenuOn_.reset();
    // Both tables start again, so a query counted as unanswered on the last link gets a new chance
    // on this one.
    reported_.fill(false);
    unanswered_.fill(false);
    sourceLineSinceConnect_ = false;
    inputs_.clear();
    reportedInput_.clear();
    note(ForgottenOnConnect);
    announce();
}

void ReceiverState::setLinkUp(bool up) {
    update(linkUp_, up, Link);
    // Nothing counts as playing without a link; setPlaying keeps the same rule by ignoring true
    // while the link is down.
    if (!up) {
        update(playing_, false, Playing);
    }
    announce();
}

void ReceiverState::setPlaying(bool playing) {
    update(playing_, playing && linkUp_, Playing);
    announce();
}

// --- The receiver's state beyond the designed window's ---

void ReceiverState::noteReportedInput(const QByteArray& word) {
    // Words that are no input code are dropped, so they reach neither the reported input nor the
    // input list.
    if (!isInputCode(word)) {
        return;
    }
    update(reportedInput_, word, ReportedInput);
    if (inputs_.noteReported(word)) {
        note(Inputs);
    }
}

void ReceiverState::handleExtras(const QByteArray& upper, const QByteArray& line) {
    // The quick-select prefixes begin with "MS" too, so they have to be tested before the sound
    // mode or "MSQUICK3" would be stored as one.
    if (upper.startsWith("MSQUICK") || upper.startsWith("MSSMART")) {
        handleQuickSelect(upper);
    } else if (upper.startsWith("MS")) {
        handleSoundMode(upper, line);
    } else if (upper.startsWith("PS")) {
        handleAudio(upper);
    } else if (upper.startsWith("ECO")) {
        handleEco(upper);
    } else if (upper.startsWith("MNMEN")) {
        handleSetupMenu(upper);
    } else if (upper.startsWith("SLP")) {
        handleSleep(upper);
    } else if (upper.startsWith("SS")) {
        handleInputList(line);
    } else {
        for (ZoneState& zone : zones_) {
            if (upper.startsWith(zone.prefix())) {
                handleZone(zone, upper, line);
            }
        }
    }
}

void ReceiverState::handleInputList(const QByteArray& line) {
    const InputListLine read = parseInputListLine(line);
    // Only the end line of a list marks its report as answered, so a list cut off halfway does not
    // count as received.
    if (read.kind == InputListLine::Kind::NamesEnd) {
        reported_[InputNamesReport] = true;
    } else if (read.kind == InputListLine::Kind::UseEnd) {
        reported_[InputUseReport] = true;
    }
    if (inputs_.take(read)) {
        note(Inputs);
    }
}

void ReceiverState::handleSoundMode(const QByteArray& upper, const QByteArray& line) {
    // Quick-select presets (Marantz: smart select) share the prefix but are no sound mode; they
    // never come here.
    if (upper.size() == 2) {
        // "MS" with nothing after it names no mode and must not wipe the one known.
        return;
    }
    reported_[SoundModeReport] = true;
    update(soundMode_, toText(line.mid(2)), SoundMode);
}

void ReceiverState::handleSleep(const QByteArray& upper) {
    std::optional<int> minutes;
    const QByteArray digits = upper.mid(3);
    if (upper == "SLPOFF") {
        // Off is stored as 0, which differs from the empty value meaning the receiver has not
        // said.
        minutes = 0;
    } else if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; })) {
        // Exactly three digits are accepted: "SLP030" gives 30 and "SLP30" is ignored.
        minutes = digits.toInt();
    } else {
        return;
    }
    reported_[SleepReport] = true;
    update(sleepMinutes_, minutes, SleepTimer);
}

ReceiverState::Change ReceiverState::zoneChange(int zone, ZoneState::Part part) {
    // Any number other than 3 is treated as zone 2.
    const bool third = zone == 3;
    switch (part) {
        case ZoneState::Power:
            return third ? Zone3Power : Zone2Power;
        case ZoneState::Volume:
            return third ? Zone3Volume : Zone2Volume;
        case ZoneState::Mute:
            return third ? Zone3Mute : Zone2Mute;
        case ZoneState::Source:
            break;
    }
    return third ? Zone3Source : Zone2Source;
}

ReceiverState::Changes ReceiverState::zoneChanges(int zone) {
    return zoneChange(zone, ZoneState::Power) | zoneChange(zone, ZoneState::Volume) |
           zoneChange(zone, ZoneState::Mute) | zoneChange(zone, ZoneState::Source);
}

void ReceiverState::handleZone(ZoneState& zone, const QByteArray& upper, const QByteArray& line) {
    const ZoneState::Outcome outcome = zone.handle(upper, line, inputs_);
    // Or-ed in, so a later line that is no answer does not take back an answer already recorded.
    reported_[zoneReport(zone.number())] |= outcome.statusAnswer;
    reported_[zoneMuteReport(zone.number())] |= outcome.muteAnswer;
    for (const ZoneState::Part part :
         {ZoneState::Power, ZoneState::Volume, ZoneState::Mute, ZoneState::Source}) {
        // The outcome's parts are bits, so one line can mark several changes of the zone.
        if (outcome.changed & part) {
            note(zoneChange(zone.number(), part));
        }
    }
}

namespace {

// Two ASCII digits from `lowest` to `highest`: "44" for a bass of -6 dB.
std::optional<int> twoDigitValue(const QByteArray& digits, int lowest, int highest) {
    if (digits.size() != 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Both characters are known to be digits here, so the conversion cannot fail. With limits 44
    // and 56, "56" is returned and "57" gives no value.
    const int value = digits.toInt();
    if (value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// The receiver's tone and dialogue levels: 50 is 0 dB, one step a decibel.
QString stepDecibelText(std::optional<int> value) {
    if (!value) {
        return {};
    }
    // 44 gives "-6 dB", 50 gives "0 dB" and 53 gives "+3 dB"; the minus sign comes from the number
    // itself.
    const int decibels = *value - 50;
    return (decibels > 0 ? QStringLiteral("+") : QString()) + QString::number(decibels) +
           QStringLiteral(" dB");
}

std::optional<bool> onOff(const QByteArray& word) {
    if (word == "ON") {
        return true;
    }
    if (word == "OFF") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

// "MSQUICK3" (or "MSSMART3"): preset 3 is the current one; "MSQUICK0": none. The family of the
// last such line names the buttons. A preset stored ("MSQUICK3 MEMORY") changes neither.
void ReceiverState::handleQuickSelect(const QByteArray& upper) {
    // Both family prefixes are seven characters long. "MSQUICK3 MEMORY" leaves "3 MEMORY", which
    // is more than one character and is turned away below.
    const QByteArray digit = upper.mid(7);
    if (digit.size() != 1 || digit[0] < '0' || digit[0] > '5') {
        return;
    }
    reported_[QuickSelectReport] = true;
    update(quickSelect_, std::optional<int>(digit[0] - '0'), QuickSelect);
    update(smartSelect_, upper.startsWith("MSSMART"), QuickSelect);
}

// Tone and level lines are documented from -6 to +6 dB (44 to 56); dialogue levels only by
// their middle, 50.
void ReceiverState::handleAudio(const QByteArray& upper) {
    // Cuts off the prefix just matched. The prefixes include their trailing space, so the value
    // starts right after it.
    const auto after = [&upper](const char* prefix) { return upper.mid(qstrlen(prefix)); };
    if (upper.startsWith("PSBAS ")) {
        if (const auto value = twoDigitValue(after("PSBAS "), 44, 56)) {
            reported_[BassReport] = true;
            update(bass_, value, Tone);
        }
    } else if (upper.startsWith("PSTRE ")) {
        if (const auto value = twoDigitValue(after("PSTRE "), 44, 56)) {
            reported_[TrebleReport] = true;
            update(treble_, value, Tone);
        }
    } else if (upper.startsWith("PSTONE CTRL ")) {
        if (const auto on = onOff(after("PSTONE CTRL "))) {
            reported_[ToneControlReport] = true;
            update(toneControl_, on, Tone);
        }
    } else if (upper.startsWith("PSDIL ")) {
        const QByteArray word = after("PSDIL ");
        // The switch and the level arrive under the same prefix. The word is tried as ON or OFF
        // first, then as two digits; either one answers the dialogue report, and each leaves the
        // other's field alone.
        if (const auto on = onOff(word)) {
            reported_[DialogueReport] = true;
            update(dialogueLevelOn_, on, Dialogue);
        } else if (const auto value = twoDigitValue(word, 0, 99)) {
            reported_[DialogueReport] = true;
            update(dialogueLevel_, value, Dialogue);
        }
    } else if (upper.startsWith("PSDEH ")) {
        const QByteArray word = after("PSDEH ");
        // Only the listed words are stored, so an unknown one neither changes the setting nor
        // counts as an answer.
        if (word == "OFF" || word == "LOW" || word == "MED" || word == "HIGH") {
            reported_[DialogueReport] = true;
            update(dialogueEnhancer_, word, Dialogue);
        }
    } else if (upper.startsWith("PSDYNEQ ")) {
        if (const auto on = onOff(after("PSDYNEQ "))) {
            reported_[DynamicEqReport] = true;
            update(dynamicEq_, on, DynamicAudio);
        }
    } else if (upper.startsWith("PSDYNVOL ")) {
        const QByteArray word = after("PSDYNVOL ");
        if (word == "OFF" || word == "LIT" || word == "MED" || word == "HEV") {
            reported_[DynamicVolumeReport] = true;
            update(dynamicVolume_, word, DynamicAudio);
        }
    }
}

void ReceiverState::handleEco(const QByteArray& upper) {
    const QByteArray word = upper.mid(3);
    if (word == "ON" || word == "AUTO" || word == "OFF") {
        reported_[EcoReport] = true;
        update(eco_, word, DynamicAudio);
    }
}

void ReceiverState::handleSetupMenu(const QByteArray& upper) {
    // The word after position 6 is read first: once it is ON or OFF the line has at least eight
    // characters, so at(5) is within range. The space test turns away a line with another
    // character before the word.
    if (const auto on = onOff(upper.mid(6)); on && upper.at(5) == ' ') {
        reported_[SetupMenuReport] = true;
        update(setupMenuOn_, on, SetupMenu);
    }
}

// Marked and announced only the first time; the mark stays until linkEstablished clears the table.
void ReceiverState::setUnanswered(Report report) {
    if (!unanswered_[report]) {
        unanswered_[report] = true;
        note(Unanswered);
        announce();
    }
}

QString ReceiverState::bassText() const {
    return stepDecibelText(bass_);
}

QString ReceiverState::trebleText() const {
    return stepDecibelText(treble_);
}

QString ReceiverState::dialogueLevelText() const {
    return stepDecibelText(dialogueLevel_);
}

// Empty until a level has been reported, so a view can tell unknown from a real level.
QString ReceiverState::masterVolumeText() const {
    return masterVolume_ ? masterVolume_->decibelText() : QString();
}

QString ReceiverState::volumeLimitText() const {
    return volumeLimit_ ? QStringLiteral("Volume limit: ") + volumeLimit_->decibelText()
                        : QString();
}

QString ReceiverState::sleepTimerText() const {
    if (!sleepMinutes_) {
        return {};
    }
    // Zero reads "Sleep: off" and 30 reads "Sleep: 30 min"; an unreported timer gave an empty text
    // above.
    return *sleepMinutes_ == 0 ? QStringLiteral("Sleep: off")
                               : QStringLiteral("Sleep: %1 min").arg(*sleepMinutes_);
}
