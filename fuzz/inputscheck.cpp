/*
 * Cuts the input into lines and tests it at two levels: first each line alone through the line
 * parser, then all lines together through a receiver state and the inputs it offers. The line
 * parser's results are only checked, not passed on, since the state gets the raw lines. The first
 * broken rule is returned as text.
 */
#include "inputscheck.h"

#include "devicedescription.h"
#include "inputlist.h"
#include "receiverstate.h"

#include <QList>

namespace {

// Builds a new state on each call, so two calls with the same lines share nothing and must give
// equal lists.
QList<ReceiverInput> readAll(const QList<QByteArray>& lines) {
    ReceiverState state;
    for (const QByteArray& line : lines) {
        state.HandleResponse(line);
    }
    return state.inputs();
}

QString nameProblem(const QString& name) {
    if (name.isEmpty() || name.size() > DeviceFieldMaxChars) {
        return QStringLiteral("name empty or longer than the limit");
    }
    if (name != name.trimmed() || name.contains(QStringLiteral("  "))) {
        return QStringLiteral("name not trimmed to single blanks: \"%1\"").arg(name);
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // Format characters beyond U+FFFF take two units, and neither unit alone has that
        // category. U+E0001 is stored as DB40 DC01 and is recognised only once the two are joined.
        const char32_t code = c.isHighSurrogate() && i + 1 < name.size()
                                  ? QChar::surrogateToUcs4(c, name[i + 1])
                                  : c.unicode();
        if (c.category() == QChar::Other_Control || (c.isSpace() && c != u' ') ||
            QChar::category(code) == QChar::Other_Format) {
            return QStringLiteral("name holds a control or format character");
        }
    }
    return {};
}

}  // namespace

QString checkInputsInput(QByteArrayView input) {
    const QList<QByteArray> lines = input.toByteArray().split('\r');
    // Codes are compared in upper case, so the input is raised too; a code that arrived in lower
    // case still counts as named.
    const QByteArray upperInput = input.toByteArray().toUpper();
    for (const QByteArray& line : lines) {
        const InputListLine read = parseInputListLine(line);
        if (read.kind == InputListLine::Kind::None) {
            continue;
        }
        // The prefix may arrive in either case, but the code read from the line must already be in
        // upper case.
        const QByteArray prefix = line.left(5).toUpper();
        if (prefix != "SSFUN" && prefix != "SSSOD") {
            return QStringLiteral("a line of neither list was read as one");
        }
        const bool end =
            read.kind == InputListLine::Kind::NamesEnd || read.kind == InputListLine::Kind::UseEnd;
        // The lines that end a list carry no code to check, so they are let through here.
        if (!end && (!isInputCode(read.code) || read.code != read.code.toUpper())) {
            return QStringLiteral("list line read with a bad code");
        }
    }

    const QList<ReceiverInput> inputs = readAll(lines);
    // Returning here also keeps the duplicate search below short, as it compares each code with
    // all earlier ones.
    if (inputs.size() > InputList::MaxInputs) {
        return QStringLiteral("%1 inputs offered").arg(inputs.size());
    }
    static const QList<QByteArray> windowSources{"CD", "TUNER", "USB", "IRADIO", "SERVER"};
    QList<QByteArray> codes;
    for (const ReceiverInput& offered : inputs) {
        if (!isInputCode(offered.code)) {
            return QStringLiteral("an input offered with a bad code");
        }
        if (codes.contains(offered.code)) {
            return QStringLiteral("an input offered twice");
        }
        codes << offered.code;
        // These five may be offered without appearing in the input; any other code must occur
        // somewhere in it.
        if (!windowSources.contains(offered.code) && !upperInput.contains(offered.code)) {
            return QStringLiteral("an input offered that the receiver never named");
        }
        const QString problem = nameProblem(offered.name);
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    if (readAll(lines) != inputs) {
        return QStringLiteral("inputs read differently the second time");
    }
    return {};
}
