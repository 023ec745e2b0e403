#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// One input of the receiver: the code its SI line and command use ("SAT/CBL") and the name the
// user sees ("Sky Q" where the receiver gave one, else the code).
struct ReceiverInput {
    QByteArray code;
    QString name;
    bool operator==(const ReceiverInput&) const = default;
};

// Input codes are short words of printable ASCII ("SAT/CBL", "USB/IPOD"); anything else a
// receiver sends where a code belongs is no input to offer or to select.
bool isInputCode(QByteArrayView word);

// One received line read as part of the receiver's two input lists: "SSFUN<code> <name>" ...
// "SSFUN END" (the names the user gave the inputs) and "SSSOD<code> USE|DEL" ... "SSSOD END"
// (which inputs are in use).
struct InputListLine {
    enum class Kind { None, Name, NamesEnd, Use, UseEnd };
    Kind kind = Kind::None;  // None: no line of either list
    QByteArray code;         // in upper case
    QString name;            // Name: cleaned as names from the network are; empty for none
    bool inUse = false;      // Use: "USE" (true) or "DEL" (false)
};
InputListLine parseInputListLine(const QByteArray& line);

// The inputs the receiver has in use, in the receiver's order. Where the receiver lists its
// inputs ("SSFUN ?", "SSSOD ?"), those are the inputs, under the names the user gave them and
// without those marked DEL. A receiver that never lists its inputs gets the sources the window
// has buttons for, plus every input it has reported with an SI line since the connect.
class InputList {
public:
    static constexpr int MaxInputs = 64;

    // A new connection: nothing reported or listed yet.
    void clear();
    // The receiver reported this input (the word after "SI", in upper case). Returns whether
    // the inputs changed.
    bool noteReported(const QByteArray& code);
    // One line of the receiver's lists. Returns whether the inputs or their names changed.
    bool take(const InputListLine& line);

    QList<ReceiverInput> inputs() const;
    // The name for a code, or the code itself when the receiver gave none.
    QString nameOf(const QByteArray& code) const;
    // The receiver listed this code in either list (in use or not).
    bool isListed(const QByteArray& code) const;
    // The receiver has given a list with at least one input: the fallback is not used.
    bool receiverListed() const;

private:
    struct Entry {
        QByteArray code;
        QString name;  // the names list: the user's name; the use list: empty
        bool inUse = true;
        bool operator==(const Entry&) const = default;
    };
    // One of the receiver's lists. The first answer is used as it comes; a later one replaces
    // it at its END line, so that asking again never shows half a list.
    struct Listing {
        QList<Entry> shown;
        QList<Entry> incoming;
        bool open = false;      // lines came since the last END
        bool complete = false;  // an END has come: `shown` is a whole answer
        void add(const Entry& entry);
        void end();
    };

    QList<QByteArray> reported_;  // codes beyond the window's sources, in the order they came
    Listing names_;
    Listing use_;
};
