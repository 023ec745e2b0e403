#include "inputlist.h"

namespace {

// The sources the window has buttons for, by the words their commands select.
const QList<QByteArray>& windowSources() {
    static const QList<QByteArray> codes{"CD", "TUNER", "USB", "IRADIO", "SERVER"};
    return codes;
}

}  // namespace

void InputList::clear() {
    reported_.clear();
}

bool InputList::noteReported(const QByteArray& code) {
    if (code.isEmpty() || windowSources().contains(code) || reported_.contains(code) ||
        windowSources().size() + reported_.size() >= MaxInputs) {
        return false;
    }
    reported_.append(code);
    return true;
}

QList<ReceiverInput> InputList::inputs() const {
    QList<ReceiverInput> list;
    for (const QList<QByteArray>* codes : {&windowSources(), &reported_}) {
        for (const QByteArray& code : *codes) {
            list.append({code, nameOf(code)});
        }
    }
    return list;
}

QString InputList::nameOf(const QByteArray& code) const {
    return QString::fromLatin1(code);
}
