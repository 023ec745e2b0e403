/*
 * Turns the receiver's input list lines into the inputs offered to the user. parseInputListLine
 * reads a raw line into a typed result without keeping state, take passes that result to the names
 * listing or the use listing, and inputs merges what the two currently show. While neither shows
 * an entry, inputs falls back to the fixed window sources followed by the codes gathered by
 * noteReported. Listings and reported codes last until clear.
 */
#include "inputlist.h"

#include "devicedescription.h"

#include <algorithm>

namespace {

// The sources the window has buttons for, by the words their commands select.
const QList<QByteArray>& windowSources() {
    static const QList<QByteArray> codes{"CD", "TUNER", "USB", "IRADIO", "SERVER"};
    return codes;
}

constexpr int MaxCodeLength = 16;

// Shifts only a to z, so bytes of UTF-8 text pass through unchanged and the locale plays no part.
QByteArray upperAscii(QByteArrayView bytes) {
    QByteArray upper = bytes.toByteArray();
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return upper;
}

bool isEnd(QByteArrayView rest) {
    return upperAscii(rest.trimmed()) == "END";
}

// "<code> <rest>": the code (in upper case) and what follows the first blank.
std::pair<QByteArray, QByteArrayView> splitCode(QByteArrayView rest) {
    // Only the first blank splits, so "SAT/CBL Sky Q" gives the code "SAT/CBL" and the rest "Sky
    // Q".
    const qsizetype blank = rest.indexOf(' ');
    if (blank < 0) {
        return {upperAscii(rest), {}};
    }
    return {upperAscii(rest.first(blank)), rest.sliced(blank + 1)};
}

}  // namespace

// A lone "?" is the query word of "SSFUN ?" and so is no code. Bytes above 127 fail one of the two
// bounds whether char is signed or not.
bool isInputCode(QByteArrayView word) {
    return !word.isEmpty() && word.size() <= MaxCodeLength && word != "?" &&
           std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 127; });
}

InputListLine parseInputListLine(const QByteArray& line) {
    InputListLine read;
    // qMin keeps first() in range for lines under five bytes; once a prefix has matched, sliced(5)
    // below is in range too.
    const QByteArray prefix = upperAscii(QByteArrayView(line).first(qMin(line.size(), 5)));
    const bool names = prefix == "SSFUN";
    if (!names && prefix != "SSSOD") {
        return read;
    }
    const QByteArrayView rest = QByteArrayView(line).sliced(5);
    // Tested before the split: " END" starts with a blank, so splitCode would give it an empty
    // code and the line would be lost.
    if (isEnd(rest)) {
        read.kind = names ? InputListLine::Kind::NamesEnd : InputListLine::Kind::UseEnd;
        return read;
    }
    const auto [code, after] = splitCode(rest);
    if (!isInputCode(code)) {
        return read;
    }
    if (names) {
        // Names are shown: cleaned as every name from the network, and never read in full
        // when a hostile line is long.
        read.name = cleanedDeviceField(
            QString::fromUtf8(after.first(qMin(after.size(), qsizetype(4 * DeviceFieldMaxChars)))));
        read.kind = InputListLine::Kind::Name;
    } else {
        const QByteArray use = upperAscii(after.trimmed());
        // The kind is still None here, so take ignores a line with another word.
        if (use != "USE" && use != "DEL") {
            return read;
        }
        read.inUse = use == "USE";
        read.kind = InputListLine::Kind::Use;
    }
    read.code = code;
    return read;
}

// The first entry after an END starts a new list. Once MaxInputs codes are held, new ones are
// dropped, while a repeated code still updates its entry.
void InputList::Listing::add(const Entry& entry) {
    if (!open) {
        incoming.clear();
        open = true;
    }
    const auto same = std::find_if(incoming.begin(), incoming.end(),
                                   [&entry](const Entry& e) { return e.code == entry.code; });
    if (same != incoming.end()) {
        *same = entry;  // a code listed twice keeps its place and takes the later word
    } else if (incoming.size() < MaxInputs) {
        incoming.append(entry);
    }
    if (!complete) {
        shown = incoming;
    }
}

void InputList::Listing::end() {
    // Two END lines in a row therefore empty the list: the first publishes the entries and resets
    // open, the second finds nothing gathered.
    if (open) {
        shown = incoming;
    } else {
        shown.clear();  // an END alone: a list without inputs
    }
    incoming.clear();
    open = false;
    complete = true;
}

void InputList::clear() {
    reported_.clear();
    names_ = {};
    use_ = {};
}

// The five window sources count towards MaxInputs, which leaves room for 59 reported codes. A code
// is kept even while the receiver's own lists are in force, but then the result is false because
// inputs does not use it.
bool InputList::noteReported(const QByteArray& code) {
    if (code.isEmpty() || windowSources().contains(code) || reported_.contains(code) ||
        windowSources().size() + reported_.size() >= MaxInputs) {
        return false;
    }
    reported_.append(code);
    return !receiverListed();
}

bool InputList::take(const InputListLine& line) {
    // Copies to compare with afterwards. Only shown counts: entries gathered for a later answer
    // change nothing until its END.
    const Listing names = names_;
    const Listing use = use_;
    switch (line.kind) {
        case InputListLine::Kind::None:
            return false;
        case InputListLine::Kind::Name:
            // Entries of the names list are stored as in use; only the use list can mark a code as
            // deleted.
            names_.add({line.code, line.name, true});
            break;
        case InputListLine::Kind::NamesEnd:
            names_.end();
            break;
        case InputListLine::Kind::Use:
            use_.add({line.code, QString(), line.inUse});
            break;
        case InputListLine::Kind::UseEnd:
            use_.end();
            break;
    }
    return names_.shown != names.shown || use_.shown != use.shown;
}

bool InputList::receiverListed() const {
    return !names_.shown.isEmpty() || !use_.shown.isEmpty();
}

QList<ReceiverInput> InputList::inputs() const {
    QList<ReceiverInput> list;
    if (receiverListed()) {
        // The names list's order, then inputs only the use list names; none marked DEL.
        QList<QByteArray> codes;
        for (const QList<Entry>* entries : {&names_.shown, &use_.shown}) {
            for (const Entry& entry : *entries) {
                if (!codes.contains(entry.code)) {
                    codes.append(entry.code);
                }
            }
        }
        for (const QByteArray& code : codes) {
            // A code missing from the use list counts as in use. With names CD and TUNER, and use
            // lines TUNER DEL and DVD USE, the result is CD, DVD.
            const bool deleted =
                std::any_of(use_.shown.begin(), use_.shown.end(),
                            [&code](const Entry& e) { return e.code == code && !e.inUse; });
            // Each list may hold MaxInputs codes of its own, so the merged list needs the limit
            // again.
            if (!deleted && list.size() < MaxInputs) {
                list.append({code, nameOf(code)});
            }
        }
        // Can be empty when every listed code is marked DEL; the fallback is not used then.
        return list;
    }
    // No duplicate or limit check is needed here, as noteReported has made both before storing a
    // code.
    for (const QList<QByteArray>* codes : {&windowSources(), &reported_}) {
        for (const QByteArray& code : *codes) {
            list.append({code, nameOf(code)});
        }
    }
    return list;
}

QString InputList::nameOf(const QByteArray& code) const {
    for (const Entry& entry : names_.shown) {
        if (entry.code == code && !entry.name.isEmpty()) {
            return entry.name;
        }
    }
    return QString::fromLatin1(code);
}

bool InputList::isListed(const QByteArray& code) const {
    for (const QList<Entry>* entries : {&names_.shown, &use_.shown}) {
        if (std::any_of(entries->begin(), entries->end(),
                        [&code](const Entry& e) { return e.code == code; })) {
            return true;
        }
    }
    return false;
}
