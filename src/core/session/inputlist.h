#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One input of the receiver: the code its SI line and command use ("SAT/CBL") and the name the
// user sees ("Sky Q" where the receiver gave one, else the code).
struct ReceiverInput {
    QByteArray code;
    QString name;
    bool operator==(const ReceiverInput&) const = default;
};

// The inputs the receiver has in use, in the receiver's order. A receiver that never lists its
// inputs gets the sources the window has buttons for, plus every input it has reported with an
// SI line since the connect.
class InputList {
public:
    static constexpr int MaxInputs = 64;

    // A new connection: nothing reported yet.
    void clear();
    // The receiver reported this input (the word after "SI", in upper case). Returns whether
    // the list changed.
    bool noteReported(const QByteArray& code);

    QList<ReceiverInput> inputs() const;
    // The name for a code, or the code itself when the receiver gave none.
    QString nameOf(const QByteArray& code) const;

private:
    QList<QByteArray> reported_;  // codes beyond the window's sources, in the order they came
};
