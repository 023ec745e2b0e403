#pragma once

#include "simulatedstate.h"

#include <QByteArray>
#include <QList>

// One input of the receiver: the code after "SI", the name the user gave it on the receiver,
// and whether it is in use (inputs the user deleted are still listed, marked "DEL").
struct SimulatedInput {
    QByteArray code;
    QByteArray name;
    bool inUse = true;
};

// The inputs of a receiver of 2020 as a user has set it up: a few renamed, one deleted. The
// receiver of 2010 keeps no such list.
class InputProfile {
public:
    static const QList<SimulatedInput>& currentInputs();
    static bool accepts(ReceiverModel model, const QByteArray& code);
    // The user's name of an input of the current list; the code itself when it has none.
    static QByteArray nameOf(const QByteArray& code);

    // The answers to "SSFUN ?" and "SSSOD ?" on a receiver of 2020, closing lines included.
    static QList<QByteArray> nameLines();
    static QList<QByteArray> useLines();
};
