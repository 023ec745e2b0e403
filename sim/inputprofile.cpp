/*
 * Holds the input list of the 2020 receiver as one static table and answers from it which codes
 * are accepted, what an input is called and what the two list queries return. Only accepts() looks
 * at the model: for 2010 it asks SimulatedReceiver's word list instead of the table.
 */
#include "inputprofile.h"

#include "simulatedreceiver.h"

#include <algorithm>

const QList<SimulatedInput>& InputProfile::currentInputs() {
    static const QList<SimulatedInput> inputs{
        {"CD", "CD"},        {"BD", "Blu-ray"},          {"DVD", "DVD", false},
        {"TV", "TV Audio"},  {"SAT/CBL", "Sky Q"},       {"MPLAY", "Apple TV"},
        {"GAME", "Game"},    {"AUX1", "AUX1"},           {"NET", "HEOS Music"},
        {"BT", "Bluetooth"}, {"PHONO", "Record Player"}, {"TUNER", "Tuner"},
    };
    return inputs;
}

bool InputProfile::accepts(ReceiverModel model, const QByteArray& code) {
    if (model == ReceiverModel::Receiver2010) {
        return SimulatedReceiver::sourceWords().contains(code);
    }
    const QList<SimulatedInput>& inputs = currentInputs();
    return std::any_of(inputs.begin(), inputs.end(),
                       [&code](const SimulatedInput& input) { return input.code == code; });
}

QByteArray InputProfile::nameOf(const QByteArray& code) {
    for (const SimulatedInput& input : currentInputs()) {
        if (input.code == code) {
            return input.name;
        }
    }
    // Reached for codes outside the table, so "USB" comes back as "USB".
    return code;
}

QList<QByteArray> InputProfile::nameLines() {
    QList<QByteArray> lines;
    for (const SimulatedInput& input : currentInputs()) {
        lines.append("SSFUN" + input.code + ' ' + input.name);
    }
    lines.append("SSFUN END");
    return lines;
}

QList<QByteArray> InputProfile::useLines() {
    QList<QByteArray> lines;
    for (const SimulatedInput& input : currentInputs()) {
        // Gives, for example, "SSSODCD USE" and "SSSODDVD DEL"; the deleted input is listed, and
        // accepts() still takes it.
        lines.append("SSSOD" + input.code + (input.inUse ? " USE" : " DEL"));
    }
    lines.append("SSSOD END");
    return lines;
}
