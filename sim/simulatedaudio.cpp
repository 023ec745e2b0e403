// The simulated receiver's quick (smart) select, tone, dialogue, dynamic EQ and volume, ECO and
// on-screen setup menu.
#include "simulatedreceiver.h"

#include <algorithm>
#include <optional>

namespace {

// Levels are coded as the dB value plus 50, so 50 is 0 dB and 56 is +6 dB.
constexpr int LowestTone = 44;  // -6 dB
constexpr int HighestTone = 56;
constexpr int LowestDialogue = 38;  // -12 dB
constexpr int HighestDialogue = 62;

QByteArray onOff(bool on) {
    return on ? "ON" : "OFF";
}

// "UP", "DOWN" or two digits from `lowest` to `highest`, applied to `value`.
bool applyLevel(const QByteArray& argument, int lowest, int highest, int& value) {
    // A step at the limit still succeeds: "UP" at 56 with highest 56 leaves 56 and returns true,
    // so the caller reports the unchanged level.
    if (argument == "UP") {
        value = std::min(value + 1, highest);
    } else if (argument == "DOWN") {
        value = std::max(value - 1, lowest);
    } else {
        bool isNumber = false;
        const int set = argument.toInt(&isNumber);
        // toInt() alone would also read "050" as 50, hence the size test. A refused argument
        // leaves `value` as it was.
        if (argument.size() != 2 || !isNumber || set < lowest || set > highest) {
            return false;
        }
        value = set;
    }
    return true;
}

QByteArray twoDigits(int value) {
    return QByteArray::number(value).rightJustified(2, '0');
}

}  // namespace

QByteArray SimulatedReceiver::quickSelectWord() const {
    return state_.make == ReceiverMake::Marantz ? "SMART" : "QUICK";
}

// Appends the report lines for a query it knows. False means that the line is none of these
// queries, and `out` is then untouched.
bool SimulatedReceiver::answerAudioQuery(const QByteArray& line, QList<QByteArray>& out) const {
    const SimulatedState& s = state_;
    if (line == "MS" + quickSelectWord() + " ?") {
        out.append("MS" + quickSelectWord() + QByteArray::number(s.quickSelect));
    } else if (line == "PSBAS ?") {
        out.append("PSBAS " + twoDigits(s.bass));
    } else if (line == "PSTRE ?") {
        out.append("PSTRE " + twoDigits(s.treble));
    } else if (line == "PSTONE CTRL ?") {
        out.append("PSTONE CTRL " + onOff(s.toneControl));
    } else if (line == "PSDIL ?" && !s.dialogueEnhancer) {
        // The dialogue level has two independent parts, so one query gives two lines, such as
        // "PSDIL ON" and "PSDIL 50". PSDIL and PSDEH exclude each other through dialogueEnhancer:
        // the query of the one not fitted falls through to false.
        out.append({"PSDIL " + onOff(s.dialogueLevelOn), "PSDIL " + twoDigits(s.dialogueLevel)});
    } else if (line == "PSDEH ?" && s.dialogueEnhancer) {
        out.append("PSDEH " + s.dialogueEnhancerLevel);
    } else if (line == "PSDYNEQ ?") {
        out.append("PSDYNEQ " + onOff(s.dynamicEq));
    } else if (line == "PSDYNVOL ?") {
        out.append("PSDYNVOL " + s.dynamicVolume);
    } else if (line == "ECO?") {
        out.append("ECO" + s.eco);
    } else if (line == "MNMEN?") {
        out.append("MNMEN " + onOff(s.setupMenuOn));
    } else {
        return false;
    }
    return true;
}

// "QUICKn" recalls preset n: its source, volume and sound mode, reported as they change, then
// the preset; "QUICKn MEMORY" stores the present ones in it.
bool SimulatedReceiver::applyQuickSelect(const QByteArray& word, QList<QByteArray>& out) {
    // Only the length of the prefix is used here, so the caller must have matched the word itself
    // and passed it without its leading "MS".
    const QByteArray prefix = quickSelectWord();
    QByteArray rest = word.mid(prefix.size());
    const bool memory = rest.endsWith(" MEMORY");
    if (memory) {
        // 7 is the length of " MEMORY": "QUICK3 MEMORY" leaves "3".
        rest.chop(7);
    }
    // Exactly one digit from 1 to 5 may remain, which also keeps the index into quickPresets in
    // range.
    if (rest.size() != 1 || rest[0] < '1' || rest[0] > '5') {
        return false;
    }
    const int preset = rest[0] - '0';
    // A reference, so that the assignment in the memory branch writes into the state itself.
    // Preset 3 is at index 2.
    SimulatedState::QuickPreset& stored = state_.quickPresets[preset - 1];
    if (memory) {
        // Storing leaves quickSelect alone; only a recall makes a preset the current one.
        stored = {state_.source, state_.volumeHalfSteps, state_.soundMode};
        out.append("MS" + word);
        return true;
    }
    // The source goes first: volume and sound mode are then compared with the state that the
    // source change leaves, so the preset's own values win.
    if (stored.source != state_.source) {
        applySource(stored.source, out);
    }
    if (stored.volumeHalfSteps != state_.volumeHalfSteps) {
        state_.volumeHalfSteps = std::clamp(stored.volumeHalfSteps, 0, MaxVolumeHalfSteps);
        out.append(volumeLines());
    }
    if (stored.soundMode != state_.soundMode) {
        state_.soundMode = stored.soundMode;
        out.append("MS" + state_.soundMode);
    }
    state_.quickSelect = preset;
    // Sent even when nothing differed, so a recall gets at least this one line.
    out.append("MS" + word);
    return true;
}

// Changes the state and appends the report of the change. Switches and word settings echo the
// command, while levels report the resulting number, because "UP" and "DOWN" do not carry it. On
// false neither the state nor `out` has changed.
bool SimulatedReceiver::applyAudio(const QByteArray& line, QList<QByteArray>& out) {
    SimulatedState& s = state_;
    const auto argument = [&line](const char* prefix) { return line.mid(qstrlen(prefix)); };
    // Compares whole words, so a longer word that merely begins with an allowed one is refused.
    const auto oneOf = [](const QByteArray& word, std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&word](const char* allowed) { return word == allowed; });
    };
    if (line.startsWith("PSBAS ")) {
        if (!applyLevel(argument("PSBAS "), LowestTone, HighestTone, s.bass)) {
            return false;
        }
        out.append("PSBAS " + twoDigits(s.bass));
    } else if (line.startsWith("PSTRE ")) {
        if (!applyLevel(argument("PSTRE "), LowestTone, HighestTone, s.treble)) {
            return false;
        }
        out.append("PSTRE " + twoDigits(s.treble));
    } else if (line == "PSTONE CTRL ON" || line == "PSTONE CTRL OFF") {
        // The condition above admits just two spellings, so the ending is enough to tell them
        // apart.
        s.toneControl = line.endsWith(" ON");
        out.append(line);
    } else if (line.startsWith("PSDIL ") && !s.dialogueEnhancer) {
        // ON and OFF are tested before the level and leave the number alone; likewise a new level
        // does not switch the setting on.
        const QByteArray word = argument("PSDIL ");
        if (word == "ON" || word == "OFF") {
            s.dialogueLevelOn = word == "ON";
            out.append(line);
        } else if (applyLevel(word, LowestDialogue, HighestDialogue, s.dialogueLevel)) {
            out.append("PSDIL " + twoDigits(s.dialogueLevel));
        } else {
            return false;
        }
    } else if (line.startsWith("PSDEH ") && s.dialogueEnhancer &&
               oneOf(argument("PSDEH "), {"OFF", "LOW", "MED", "HIGH"})) {
        s.dialogueEnhancerLevel = argument("PSDEH ");
        out.append(line);
    } else if (line == "PSDYNEQ ON" || line == "PSDYNEQ OFF") {
        s.dynamicEq = line.endsWith(" ON");
        out.append(line);
    } else if (line.startsWith("PSDYNVOL ") &&
               oneOf(argument("PSDYNVOL "), {"OFF", "LIT", "MED", "HEV"})) {
        s.dynamicVolume = argument("PSDYNVOL ");
        out.append(line);
    } else if (line.startsWith("ECO") && oneOf(argument("ECO"), {"ON", "AUTO", "OFF"})) {
        s.eco = argument("ECO");
        out.append(line);
    } else if (line == "MNMEN ON" || line == "MNMEN OFF") {
        s.setupMenuOn = line.endsWith(" ON");
        out.append(line);
    } else if (oneOf(line,
                     {"MNCUP", "MNCDN", "MNCLT", "MNCRT", "MNENT", "MNRTN", "MNOPT", "MNINF"})) {
        // The menu moves on the TV; the receiver answers nothing.
    } else {
        return false;
    }
    return true;
}
