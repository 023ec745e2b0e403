#include "firstlineonly.h"

#include <QLineEdit>

QValidator::State FirstLineOnly::validate(QString& input, int& pos) const {
    qsizetype lineBreak = 0;
    while (lineBreak < input.size() && input[lineBreak] != u'\r' && input[lineBreak] != u'\n') {
        ++lineBreak;
    }
    if (lineBreak == input.size()) {
        return Acceptable;
    }
    // The box never holds a line break, so this one came with the text that was just put in,
    // which ends at the cursor: drop from the break to there.
    const qsizetype insertionEnd = qMax<qsizetype>(pos, lineBreak);
    input.remove(lineBreak, insertionEnd - lineBreak);
    if (const qsizetype rest = input.indexOf(u'\n', lineBreak); rest >= 0) {
        input.truncate(rest);  // a cursor that was not after the insertion: keep the first line
    }
    if (const qsizetype rest = input.indexOf(u'\r', lineBreak); rest >= 0) {
        input.truncate(rest);
    }
    pos = int(lineBreak);
    return Acceptable;
}

void FirstLineOnly::install(std::initializer_list<QLineEdit*> edits) {
    for (QLineEdit* edit : edits) {
        edit->setValidator(new FirstLineOnly(edit));
    }
}
