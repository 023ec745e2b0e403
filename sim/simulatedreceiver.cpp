/*
 * Plays a receiver's text protocol: handle() takes one line, tries it as a query, then as a
 * command, and collects the lines the receiver would send back. What it knows is in state_, apart
 * from the network lists, which display_ keeps. Nothing here ticks: disc time and sleep minutes
 * are worked out from clock_ and the moment each count began, so code that changes one must
 * restart its clock too. The sleep timer runs out only when the owner calls timedReports(), and
 * msUntilNextReport() says when that is due.
 */
#include "simulatedreceiver.h"

#include "inputprofile.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace {

// Both bands count in hundredths, of a MHz for FM and of a kHz for AM, so 161100 is 1611 kHz. Each
// range is a whole number of steps, so stepping up from the lowest value meets the highest
// exactly.
constexpr int FmLowest = 8750;    // 87.50 MHz
constexpr int FmHighest = 10800;  // 108.00 MHz
constexpr int FmStep = 5;         // 50 kHz
constexpr int AmLowest = 52200;   // 522 kHz
constexpr int AmHighest = 161100;
constexpr int AmStep = 900;  // 9 kHz
// Six-digit frequencies up to this value are FM, larger ones AM, as the receiver reports them.
constexpr int HighestFmValue = 50000;

// nullopt means the source has no network list, and applySource() then leaves the display's list
// alone.
std::optional<NetworkList> networkListOf(const QByteArray& source) {
    if (source == "IRADIO") {
        return NetworkList::InternetRadio;
    }
    if (source == "SERVER") {
        return NetworkList::MediaServer;
    }
    if (source == "USB") {
        return NetworkList::Usb;
    }
    return std::nullopt;
}

// Empty text, signs and spaces are refused, so a later toInt() cannot give a negative number.
bool isDigits(const QByteArray& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pads but never cuts: 7 gives "07", 100 gives "100".
QByteArray twoDigits(int value) {
    return QByteArray::number(value).rightJustified(2, '0');
}

// A level in the receiver's digits: two for the whole value, a third digit 5 for the half step.
QByteArray levelDigits(int halfSteps) {
    // 60 half steps give "30", 61 give "305", and 3 give "015".
    return twoDigits(halfSteps / 2) + (halfSteps % 2 != 0 ? "5" : "");
}

// The reverse; nullopt for any other form and for levels above the top of the scale.
std::optional<int> halfStepsOf(const QByteArray& digits) {
    // The size is tested before the third character is read.
    const bool wellFormed =
        (digits.size() == 2 || (digits.size() == 3 && digits[2] == '5')) && isDigits(digits);
    if (!wellFormed) {
        return std::nullopt;
    }
    // "305" gives 30 * 2 + 1 = 61; "05" gives 10, not 5.
    const int halfSteps = digits.left(2).toInt() * 2 + (digits.size() == 3 ? 1 : 0);
    if (halfSteps > MaxVolumeHalfSteps) {
        return std::nullopt;
    }
    return halfSteps;
}

// What the receiver runs after a sound mode command: a surround mode for the kinds of content,
// the named mode for the others.
QByteArray resolvedSoundMode(const QByteArray& word) {
    static const QHash<QByteArray, QByteArray> resolved{
        {"MOVIE", "DOLBY DIGITAL"}, {"MUSIC", "MULTI CH STEREO"}, {"GAME", "DTS SURROUND"},
        {"AUTO", "DOLBY DIGITAL"},  {"DIRECT", "DIRECT"},         {"PURE DIRECT", "PURE DIRECT"},
        {"STEREO", "STEREO"},
    };
    // An unknown word gives an empty array, which applySoundMode() takes as a refusal.
    return resolved.value(word);
}

// The modes "MSLEFT" and "MSRIGHT" step through.
const QList<QByteArray>& soundModeCycle() {
    // Holds every mode resolvedSoundMode() can give, so LEFT and RIGHT go on from wherever a mode
    // command led. The order is the stepping order.
    static const QList<QByteArray> modes{"STEREO",        "DIRECT",       "PURE DIRECT",
                                         "DOLBY DIGITAL", "DTS SURROUND", "MULTI CH STEREO"};
    return modes;
}

constexpr qint64 MsPerMinute = 60'000;
constexpr int LongestSleepMinutes = 120;

// Passing one end lands on the other, however far the value went: FM 10798 + 5 = 10803 gives 8750.
int wrapped(int value, int lowest, int highest) {
    if (value > highest) {
        return lowest;
    }
    if (value < lowest) {
        return highest;
    }
    return value;
}

}  // namespace

// display_ and discClockStartMs_ are built from clock_, so the class must declare clock_ before
// them, as members are initialised in that order.
SimulatedReceiver::SimulatedReceiver(MsecClock clock)
    : clock_(std::move(clock)), display_(clock_), discClockStartMs_(clock_()) {}

const QList<QByteArray>& SimulatedReceiver::sourceWords() {
    static const QList<QByteArray> words{
        "CD",      "USB",   "SERVER", "IRADIO", "TUNER", "PHONO", "DVD", "BD",        "TV",
        "SAT/CBL", "MPLAY", "GAME",   "AUX1",   "AUX2",  "NET",   "BT",  "FAVORITES",
    };
    return words;
}

const QList<QByteArray>& SimulatedReceiver::dabStations() {
    // stepDabStation() moves through this order. The tuner may also be on a station that is not
    // listed, since "TMDA" with a name takes any name.
    static const QList<QByteArray> stations{"Classic Radio", "Jazz DAB", "News Now", "Pop Hits",
                                            "Rock Station"};
    return stations;
}

SimulatedState SimulatedReceiver::state() const {
    // state_ keeps the values from when their clocks started; the copy gets those of this moment.
    // Passed to setState(), it carries on from the same second and minute.
    SimulatedState snapshot = state_;
    snapshot.discElapsedSeconds = discSeconds();
    snapshot.sleepMinutes = sleepMinutesLeft();
    return snapshot;
}

// Reports the sleep minutes when they differ from the last ones told. If several minutes went by
// between calls, only the present number is reported. At zero it switches the power off, ends the
// timer and reports both.
QList<QByteArray> SimulatedReceiver::timedReports() {
    if (state_.sleepMinutes == 0) {
        return {};
    }
    const int left = sleepMinutesLeft();
    if (left == sleepMinutesReported_) {
        return {};
    }
    sleepMinutesReported_ = left;
    if (left > 0) {
        return {sleepLine()};
    }
    state_.sleepMinutes = 0;
    state_.powerOn = false;
    return {"SLPOFF", "PWSTANDBY"};
}

// nullopt without a timer, 0 when a report is already due, otherwise the time to the next full
// minute: 200,000 ms into the timer, 200,000 % 60,000 = 20,000, so 40,000 ms remain.
std::optional<qint64> SimulatedReceiver::msUntilNextReport() const {
    if (state_.sleepMinutes == 0) {
        return std::nullopt;
    }
    if (sleepMinutesLeft() != sleepMinutesReported_) {
        return 0;
    }
    const qint64 elapsed = clock_() - sleepClockStartMs_;
    return MsPerMinute - elapsed % MsPerMinute;
}

void SimulatedReceiver::setState(const SimulatedState& state) {
    state_ = state;
    // Volumes and sleep minutes are brought into range here, because the line builders and timers
    // work with them unchecked.
    state_.volumeHalfSteps = std::clamp(state_.volumeHalfSteps, 0, MaxVolumeHalfSteps);
    for (SimulatedZone* zone : {&state_.zone2, &state_.zone3}) {
        zone->volumeHalfSteps = std::clamp(zone->volumeHalfSteps, 0, MaxVolumeHalfSteps);
    }
    state_.sleepMinutes = std::clamp(state_.sleepMinutes, 0, LongestSleepMinutes);
    // Both clocks restart, so the given disc seconds and sleep minutes count from now. Marking the
    // minutes as reported keeps timedReports() quiet until the first one has passed.
    discClockStartMs_ = clock_();
    sleepClockStartMs_ = clock_();
    sleepMinutesReported_ = state_.sleepMinutes;
    display_.setMake(state_.make);
}

ReceiverReply SimulatedReceiver::handle(const QByteArray& line) {
    ReceiverReply reply;
    if (state_.model == ReceiverModel::Receiver2020 && line.startsWith("NS")) {
        return reply;  // its network display moved to the port-1255 interface
    }
    // Queries go first, since the prefix tests in applyCommand() would otherwise treat a line such
    // as "SLP?" as a command with a bad argument. A line that neither takes is not understood.
    reply.understood = answerQuery(line, reply.lines) || applyCommand(line, reply.lines);
    return reply;
}

// Matches whole lines and returns false for those it does not know, without adding to `out`.
// Queries for the 2020 model or for a zone that is not present fall through to the audio queries
// on other receivers.
bool SimulatedReceiver::answerQuery(const QByteArray& line, QList<QByteArray>& out) {
    if (line == "PW?") {
        out.append(state_.powerOn ? "PWON" : "PWSTANDBY");
    } else if (line == "MV?") {
        out.append(volumeLines());
    } else if (line == "MU?") {
        out.append(state_.muted ? "MUON" : "MUOFF");
    } else if (line == "SI?") {
        out.append("SI" + state_.source);
    } else if (line == "TM?") {
        out.append(bandLine());
    } else if (line == "TFAN?") {
        out.append(frequencyLine());
    } else if (line == "TFDA?") {
        out.append("TFDA" + state_.dabStation);
    } else if (line == "BDSTATUS?") {
        out.append(discLine());
    } else if (line == "NSE") {
        out.append(display_.rows());
    } else if (line == "MS?") {
        out.append("MS" + state_.soundMode);
    } else if (line == "SLP?") {
        // The minutes told here count as reported, so timedReports() does not repeat them.
        sleepMinutesReported_ = sleepMinutesLeft();
        out.append(sleepLine());
    } else if (line == "SSFUN ?" && state_.model == ReceiverModel::Receiver2020) {
        out.append(InputProfile::nameLines());
    } else if (line == "SSSOD ?" && state_.model == ReceiverModel::Receiver2020) {
        out.append(InputProfile::useLines());
    } else if ((line == "Z2?" || line == "Z3?") && zone(line[1] - '0').present) {
        out.append(zoneStatusLines(line[1] - '0'));
    } else if ((line == "Z2MU?" || line == "Z3MU?") && zone(line[1] - '0').present) {
        out.append(line.left(2) + (zone(line[1] - '0').muted ? "MUON" : "MUOFF"));
    } else if (!answerAudioQuery(line, out)) {
        return false;
    }
    return true;
}

// The order of the tests matters: whole lines come before the prefixes they share, so "TMDA" alone
// selects the band instead of a station without a name, and "TFANUP" is not read as digits. Once a
// prefix matches, its handler decides alone; false means the line is not understood.
bool SimulatedReceiver::applyCommand(const QByteArray& line, QList<QByteArray>& out) {
    if (line == "PWON" || line == "PWSTANDBY") {
        state_.powerOn = line == "PWON";
        out.append(line);
        return true;
    }
    if (line == "MUON" || line == "MUOFF") {
        state_.muted = line == "MUON";
        out.append(line);
        return true;
    }
    if (line == "TMANAM" || line == "TMANFM" || line == "TMDA") {
        selectBand(line == "TMANAM"   ? TunerBand::AM
                   : line == "TMANFM" ? TunerBand::FM
                                      : TunerBand::DAB);
        out.append(bandLine());
        return true;
    }
    if (line == "TMANMANUAL" || line == "TMANAUTO") {
        state_.tuningMode = line == "TMANMANUAL" ? TuningMode::Manual : TuningMode::Auto;
        out.append(line);
        return true;
    }
    if (line == "TFANUP" || line == "TFANDOWN") {
        // Understood even on DAB, where nothing is stepped and no line is sent.
        stepFrequency(line == "TFANUP" ? 1 : -1, out);
        return true;
    }
    if (line == "TFDAUP" || line == "TFDADOWN") {
        stepDabStation(line == "TFDAUP" ? 1 : -1, out);
        return true;
    }
    if (line == "BDPLAY" || line == "BDSTOP" || line == "BDSKIP +" || line == "BDSKIP -") {
        applyDisc(line, out);
        return true;
    }
    if (line.startsWith("TMDA")) {  // "TMDA" and a station name selects that DAB station
        // The band is reported only if it changed, and before the station, so a listener knows the
        // band when the station arrives.
        if (selectBand(TunerBand::DAB)) {
            out.append(bandLine());
        }
        state_.dabStation = line.mid(4);
        out.append("TFDA" + state_.dabStation);
        return true;
    }
    if (line.startsWith("TFAN")) {
        return applyFrequency(line.mid(4), out);
    }
    if (line.startsWith("SI")) {
        return applySource(line.mid(2), out);
    }
    // Must stand before the general "MS" test, which would take the quick select word for a sound
    // mode.
    if (line.startsWith("MS" + quickSelectWord())) {
        return applyQuickSelect(line.mid(2), out);
    }
    if (line.startsWith("MS")) {
        return applySoundMode(line.mid(2), out);
    }
    if (line.startsWith("PS") || line.startsWith("ECO") || line.startsWith("MN")) {
        return applyAudio(line, out);
    }
    if (line.startsWith("SLP")) {
        return applySleep(line.mid(3), out);
    }
    if (line.startsWith("Z2") || line.startsWith("Z3")) {
        return applyZone(line[1] - '0', line.mid(2), out);
    }
    if (line.startsWith("MV")) {
        return applyVolume(line, out);
    }
    return applyNavigation(line);
}

// Maps the key codes to methods of the display. No lines are sent back; the result shows in the
// rows that "NSE" asks for.
bool SimulatedReceiver::applyNavigation(const QByteArray& line) {
    static const QHash<QByteArray, void (SimulatedDisplay::*)()> actions{
        {"NS90", &SimulatedDisplay::cursorUp}, {"NS91", &SimulatedDisplay::cursorDown},
        {"NS9X", &SimulatedDisplay::pageUp},   {"NS9Y", &SimulatedDisplay::pageDown},
        {"NS94", &SimulatedDisplay::enter},    {"NS97", &SimulatedDisplay::cycleRepeat},
        {"NS9A", &SimulatedDisplay::play},     {"NS9C", &SimulatedDisplay::stop},
        {"NS9D", &SimulatedDisplay::next},     {"NS9E", &SimulatedDisplay::previous},
        {"NS9M", &SimulatedDisplay::back},     {"NS9K", &SimulatedDisplay::toggleRandom},
    };
    const auto action = actions.constFind(line);
    if (action == actions.constEnd()) {
        return false;
    }
    (display_.*action.value())();
    return true;
}

// "MVUP" and "MVDOWN" move by half a step; "MV" with two digits, and a third digit 5 for the
// half step, sets the volume.
bool SimulatedReceiver::applyVolume(const QByteArray& line, QList<QByteArray>& out) {
    // Worked out on a copy, so a refused line leaves the volume alone. At either end of the scale
    // UP or DOWN changes nothing but is still answered.
    int halfSteps = state_.volumeHalfSteps;
    if (line == "MVUP") {
        halfSteps = std::min(halfSteps + 1, MaxVolumeHalfSteps);
    } else if (line == "MVDOWN") {
        halfSteps = std::max(halfSteps - 1, 0);
    } else if (const std::optional<int> level = halfStepsOf(line.mid(2))) {
        halfSteps = *level;
    } else {
        return false;
    }
    state_.volumeHalfSteps = halfSteps;
    out.append(volumeLines());
    return true;
}

bool SimulatedReceiver::applySource(const QByteArray& word, QList<QByteArray>& out) {
    if (!InputProfile::accepts(state_.model, word)) {
        return false;
    }
    // Playback ends only on a real change; choosing the present source again lets it go on, though
    // its network list is still shown anew and the source reported.
    if (word != state_.source) {
        display_.endPlayback();
    }
    state_.source = word;
    if (const auto list = networkListOf(word)) {
        display_.showList(*list);
    }
    out.append("SI" + word);
    return true;
}

bool SimulatedReceiver::applyFrequency(const QByteArray& digits, QList<QByteArray>& out) {
    if (digits.size() != 6 || !isDigits(digits)) {
        return false;
    }
    // "009850" gives 9850, so FM at 98.50 MHz; "105300" lies above 50000, so AM at 1053 kHz.
    // Leading zeros are needed, as only six digits are accepted.
    const int value = digits.toInt();
    const TunerBand band = value > HighestFmValue ? TunerBand::AM : TunerBand::FM;
    if (selectBand(band)) {
        out.append(bandLine());
    }
    (band == TunerBand::AM ? state_.amFrequency : state_.fmFrequency) = value;
    out.append(frequencyLine());
    return true;
}

// Tells the caller whether the band changed, which decides if a band line goes out before the
// frequency or station.
bool SimulatedReceiver::selectBand(TunerBand band) {
    const bool changed = band != state_.band;
    state_.band = band;
    return changed;
}

void SimulatedReceiver::stepFrequency(int direction, QList<QByteArray>& out) {
    if (state_.band == TunerBand::AM) {
        state_.amFrequency = wrapped(state_.amFrequency + direction * AmStep, AmLowest, AmHighest);
    } else if (state_.band == TunerBand::FM) {
        state_.fmFrequency = wrapped(state_.fmFrequency + direction * FmStep, FmLowest, FmHighest);
    } else {
        return;  // the analogue tuner is not on: nothing to step
    }
    out.append(frequencyLine());
}

void SimulatedReceiver::stepDabStation(int direction, QList<QByteArray>& out) {
    if (state_.band != TunerBand::DAB) {
        return;
    }
    const QList<QByteArray>& stations = dabStations();
    const int current = int(stations.indexOf(state_.dabStation));
    int next = current + direction;
    // A station that is not in the list has no neighbours: up starts at the first entry, down at
    // the last.
    if (current < 0) {
        next = direction > 0 ? 0 : int(stations.size()) - 1;
    }
    // Adding the size keeps the index from going negative: down from entry 0 of 5 gives (-1 + 5) %
    // 5 = 4.
    state_.dabStation = stations[(next + stations.size()) % stations.size()];
    out.append("TFDA" + state_.dabStation);
}

void SimulatedReceiver::applyDisc(const QByteArray& line, QList<QByteArray>& out) {
    if (line == "BDPLAY") {
        // PLAY on a playing disc leaves the clock alone, so the position runs on; from stop the
        // track starts at 0.
        if (!state_.discPlaying) {
            state_.discPlaying = true;
            state_.discElapsedSeconds = 0;
            discClockStartMs_ = clock_();
        }
    } else if (line == "BDSTOP") {
        state_.discPlaying = false;
        state_.discElapsedSeconds = 0;
    } else {
        const int step = line == "BDSKIP +" ? 1 : -1;
        // The track stays within the disc, which needs a track count of at least 1 for std::clamp.
        // The time restarts even when the track cannot move, so "BDSKIP -" on track 1 starts it
        // again. Skipping does not start a stopped disc.
        state_.discTrack = std::clamp(state_.discTrack + step, 1, state_.discTrackCount);
        state_.discElapsedSeconds = 0;
        discClockStartMs_ = clock_();
    }
    out.append(discLine());
}

// A mode change is reported as the present mode once more, then the new one.
bool SimulatedReceiver::applySoundMode(const QByteArray& word, QList<QByteArray>& out) {
    QByteArray mode;
    if (word == "LEFT" || word == "RIGHT") {
        const QList<QByteArray>& cycle = soundModeCycle();
        // A mode outside the cycle counts as the first one, so RIGHT from there gives "DIRECT".
        const int current = std::max(0, int(cycle.indexOf(state_.soundMode)));
        const int step = word == "RIGHT" ? 1 : -1;
        // LEFT from "STEREO" gives (0 - 1 + 6) % 6 = 5, "MULTI CH STEREO".
        mode = cycle[(current + step + cycle.size()) % cycle.size()];
    } else {
        mode = resolvedSoundMode(word);
    }
    if (mode.isEmpty()) {
        return false;
    }
    // "MSMOVIE" in stereo answers "MSSTEREO", then "MSDOLBY DIGITAL"; sent again, it answers with
    // the present mode alone.
    out.append("MS" + state_.soundMode);
    if (mode != state_.soundMode) {
        state_.soundMode = mode;
        out.append("MS" + mode);
    }
    return true;
}

// "SLPOFF", or "SLP" with three digits from 001 to 120.
bool SimulatedReceiver::applySleep(const QByteArray& argument, QList<QByteArray>& out) {
    // 0 stands for "no timer" throughout, which is why "SLP000" is refused and only "OFF" gives
    // it.
    int minutes = 0;
    if (argument != "OFF") {
        if (argument.size() != 3 || !isDigits(argument)) {
            return false;
        }
        minutes = argument.toInt();
        if (minutes < 1 || minutes > LongestSleepMinutes) {
            return false;
        }
    }
    state_.sleepMinutes = minutes;
    // Each accepted command starts the count anew, even with the same minutes, and its own answer
    // counts as the first report.
    sleepClockStartMs_ = clock_();
    sleepMinutesReported_ = minutes;
    out.append(sleepLine());
    return true;
}

// Handles what follows "Z2" or "Z3". Power and mute share the echo at the end; source and volume
// return earlier because their answers differ from the command. A zone that is not present
// understands nothing.
bool SimulatedReceiver::applyZone(int number, const QByteArray& rest, QList<QByteArray>& out) {
    SimulatedZone& z = zone(number);
    if (!z.present) {
        return false;
    }
    const QByteArray prefix = "Z" + QByteArray::number(number);
    if (rest == "ON" || rest == "OFF") {
        z.on = rest == "ON";
    } else if (rest == "MUON" || rest == "MUOFF") {
        z.muted = rest == "MUON";
    } else if (rest == "SOURCE" || InputProfile::accepts(state_.model, rest)) {
        // "SOURCE" is kept as the word itself, so the zone's status reports it like any other
        // source.
        z.source = rest;
        // Receivers follow a zone's new source with the zone's tone, channel level and
        // high-pass lines; none of them is a source.
        out.append(prefix + rest);
        out.append({prefix + "PSBAS 50", prefix + "CVFL 50", prefix + "HPFOFF"});
        return true;
    } else {
        if (rest == "UP") {
            z.volumeHalfSteps = std::min(z.volumeHalfSteps + 1, MaxVolumeHalfSteps);
        } else if (rest == "DOWN") {
            z.volumeHalfSteps = std::max(z.volumeHalfSteps - 1, 0);
        } else if (const std::optional<int> level = halfStepsOf(rest)) {
            z.volumeHalfSteps = *level;
        } else {
            return false;
        }
        // Reports the level reached, not the command: zone 2 at 60 half steps answers "Z2UP" with
        // "Z2305".
        out.append(prefix + levelDigits(z.volumeHalfSteps));
        return true;
    }
    out.append(prefix + rest);
    return true;
}

// The top of the scale follows every volume, in whole units and without the half-step digit.
QList<QByteArray> SimulatedReceiver::volumeLines() const {
    return {"MV" + levelDigits(state_.volumeHalfSteps),
            "MVMAX " + QByteArray::number(MaxVolumeHalfSteps / 2)};
}

// 7 minutes left give "SLP007". Once the time has run out this says "SLPOFF", even before
// timedReports() has switched the power off.
QByteArray SimulatedReceiver::sleepLine() const {
    const int left = sleepMinutesLeft();
    return left == 0 ? QByteArray("SLPOFF")
                     : "SLP" + QByteArray::number(left).rightJustified(3, '0');
}

int SimulatedReceiver::sleepMinutesLeft() const {
    if (state_.sleepMinutes == 0) {
        return 0;
    }
    // Only full minutes count: a timer of 10 still shows 10 after 59 seconds and 9 after 60. A
    // late call stops at 0 instead of going negative.
    const qint64 elapsedMinutes = (clock_() - sleepClockStartMs_) / MsPerMinute;
    return int(std::max<qint64>(0, state_.sleepMinutes - elapsedMinutes));
}

// The answer to "Z2?" or "Z3?": power, source, volume.
QList<QByteArray> SimulatedReceiver::zoneStatusLines(int number) {
    const SimulatedZone& z = zone(number);
    const QByteArray prefix = "Z" + QByteArray::number(number);
    return {prefix + (z.on ? "ON" : "OFF"), prefix + z.source,
            prefix + levelDigits(z.volumeHalfSteps)};
}

QByteArray SimulatedReceiver::bandLine() const {
    switch (state_.band) {
        case TunerBand::AM:
            return "TMANAM";
        case TunerBand::FM:
            return "TMANFM";
        case TunerBand::DAB:
            return "TMDA";
    }
    return {};
}

// On DAB the analogue tuner keeps its FM frequency, and that is what the receiver reports.
QByteArray SimulatedReceiver::frequencyLine() const {
    const int value = state_.band == TunerBand::AM ? state_.amFrequency : state_.fmFrequency;
    // Padded to the six digits applyFrequency() expects, so FM 9850 gives "TFAN009850".
    return "TFAN" + QByteArray::number(value).rightJustified(6, '0');
}

// The record after "BDSTATUS ": characters 1-11 disc kind, play state and track count,
// 12-15 the track, 16-18 spare, 19-22 minutes and seconds into the track.
QByteArray SimulatedReceiver::discLine() const {
    // A record set in the state is sent as it is, in place of the one built from track and time.
    if (!state_.discRecord.isEmpty()) {
        return "BDSTATUS " + state_.discRecord;
    }
    const int seconds = discSeconds();
    // Fixed widths keep each field in its place: 12 tracks, track 3 and 125 seconds while playing
    // give "CDPLAYT001200030000205". Minutes stop at 99, so a long track cannot widen the record.
    const QByteArray record = QByteArray("CD") + (state_.discPlaying ? "PLAY" : "STOP") + "T" +
                              QByteArray::number(state_.discTrackCount).rightJustified(4, '0') +
                              QByteArray::number(state_.discTrack).rightJustified(4, '0') + "000" +
                              twoDigits(std::min(seconds / 60, 99)) + twoDigits(seconds % 60);
    return "BDSTATUS " + record;
}

// While the disc plays, the stored seconds are those at the clock's start: 30 stored and 5 seconds
// gone give 35. When it is stopped, the stored value is the answer.
int SimulatedReceiver::discSeconds() const {
    if (!state_.discPlaying) {
        return state_.discElapsedSeconds;
    }
    return state_.discElapsedSeconds + int((clock_() - discClockStartMs_) / 1000);
}
