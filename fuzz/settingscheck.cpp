#include "settingscheck.h"

#include "inistore.h"
#include "referencereading.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <optional>
#include <utility>

namespace {

using reference::printable;
using reference::trimmed;

using Name = std::pair<QString, QString>;  // section, key

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString singleLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A settings file as its rules describe it: comments above the first section, then sections of
// entries, comments and other lines, all in file order.
class SettingsModel {
public:
    static SettingsModel fromBytes(const QByteArray& bytes) {
        SettingsModel model;
        QByteArray body = bytes;
        // However many marks lead the file, one is written back.
        while (body.startsWith("\xEF\xBB\xBF")) {
            body.remove(0, 3);
            model.byteOrderMark_ = true;
        }
        // Every line on its own: UTF-8 when it is valid UTF-8, Latin-1 otherwise.
        for (const QByteArray& rawBytes : body.replace('\r', '\n').split('\n')) {
            QStringDecoder utf8(
                QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            QString raw = utf8(rawBytes);
            const bool latin1 = utf8.hasError();
            if (latin1) {
                raw = QString::fromLatin1(rawBytes);
            }
            const QString line = trimmed(raw);
            if (line.isEmpty()) {
                continue;
            }
            if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
                model.sections_.append({line.mid(1, line.size() - 2), latin1, {}});
            } else if (model.sections_.isEmpty()) {
                if (line.startsWith(u';')) {
                    model.leadingComments_.append({false, latin1, QString(), line});
                }
            } else if (line.startsWith(u';') || !line.contains(u'=')) {
                model.sections_.last().lines.append({false, latin1, QString(), line});
            } else {
                const qsizetype equals = line.indexOf(u'=');
                model.sections_.last().lines.append(
                    {true, latin1, trimmed(line.left(equals)), trimmed(line.mid(equals + 1))});
            }
        }
        return model;
    }

    // The whole file as it is written back: LF line ends, an empty line between sections, every
    // line in the encoding it was read in (what the program wrote in UTF-8), the byte order mark
    // kept.
    QByteArray expectedBytes() const {
        QByteArray out = byteOrderMark_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        const auto put = [&out](const QString& text, bool latin1) {
            out += (latin1 ? text.toLatin1() : text.toUtf8()) + '\n';
        };
        for (const Line& comment : leadingComments_) {
            put(comment.text, comment.latin1);
        }
        for (qsizetype i = 0; i < sections_.size(); ++i) {
            if (i > 0) {
                out += '\n';
            }
            put(u'[' + sections_[i].name + u']', sections_[i].latin1);
            for (const Line& line : sections_[i].lines) {
                put(line.isEntry ? line.key + u'=' + line.text : line.text, line.latin1);
            }
        }
        return out;
    }

    // Of repeated names the first section, and in it the first entry, counts.
    std::optional<QString> value(const QString& section, const QString& key) const {
        for (const Section& s : sections_) {
            if (sameName(s.name, section)) {
                for (const Line& line : s.lines) {
                    if (line.isEntry && sameName(line.key, key)) {
                        return line.text;
                    }
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A known key takes the value in place, a new key goes to the end of its section, a new
    // section to the end of the file. True when the content changed.
    bool write(const QString& section, const QString& key, const QString& text) {
        Section* target = nullptr;
        for (Section& s : sections_) {
            if (sameName(s.name, section)) {
                target = &s;
                break;
            }
        }
        bool changed = false;
        if (target == nullptr) {
            sections_.append({section, false, {}});
            target = &sections_.last();
            changed = true;
        }
        for (Line& line : target->lines) {
            if (line.isEntry && sameName(line.key, key)) {
                if (line.text != text) {
                    line.text = text;
                    line.latin1 = false;
                    changed = true;
                }
                return changed;
            }
        }
        target->lines.append({true, false, key, text});
        return true;
    }

    QList<Name> names() const {
        QList<Name> all;
        for (const Section& s : sections_) {
            for (const Line& line : s.lines) {
                if (line.isEntry) {
                    all.append({s.name, line.key});
                }
            }
        }
        return all;
    }

private:
    struct Line {
        bool isEntry = false;
        bool latin1 = false;
        QString key;
        QString text;  // an entry's value, or the whole line
    };
    struct Section {
        QString name;
        bool latin1 = false;
        QList<Line> lines;
    };
    bool byteOrderMark_ = false;
    QList<Line> leadingComments_;
    QList<Section> sections_;
};

// The names the program itself reads, asked of every file.
QList<Name> programNames() {
    QList<Name> names{{"Device", "IP_Address"},
                      {"Stations", "Count"},
                      {"Options", "No_Update_Check"},
                      {"Options", "Auto_Connect"},
                      {"device", "ip_address"}};
    for (int n = 1; n <= 3; ++n) {
        for (const char* prefix : {"Band_", "Frequency_", "Name_"}) {
            names.append({QStringLiteral("Stations"), QLatin1String(prefix) + QString::number(n)});
        }
    }
    return names;
}

struct WriteRequest {
    QString section;
    QString key;
    QString value;
};

// The input's file part, and up to eight write requests after the first two NUL bytes.
std::pair<QByteArray, QList<WriteRequest>> splitInput(const QByteArray& input) {
    const qsizetype end = input.indexOf(QByteArrayView("\0\0", 2));
    if (end < 0) {
        return {input, {}};
    }
    QList<WriteRequest> requests;
    const QList<QByteArray> fields = input.mid(end + 2).split('\0');
    for (qsizetype i = 0; i + 1 < fields.size() && requests.size() < 8; i += 3) {
        requests.append({QString::fromUtf8(fields[i]), QString::fromUtf8(fields[i + 1]),
                         i + 2 < fields.size() ? QString::fromUtf8(fields[i + 2]) : QString()});
    }
    return {input.left(end), requests};
}

// The program writes only its own key names. A key that the file cannot hold as it is (blanks
// around it, a "=" in it, or a first character that makes the line a comment or a section) is
// bent into one it can, so that every write is expected to read back.
QString storableKey(const QString& key) {
    QString name = trimmed(singleLine(key).remove(u'='));
    if (name.startsWith(u';') || name.startsWith(u'[')) {
        name.prepend(u'k');
    }
    return name;
}

class SettingsCheck {
public:
    QStringList problems;

    void fail(const QString& stage, const QString& what) {
        problems << stage + QStringLiteral(": ") + what;
    }

    // Every value, integer and boolean reading of `names` agrees with the model.
    void compareReads(const QString& stage, const IniStore& store, const SettingsModel& model,
                      const QList<Name>& names) {
        static const QString missing = QStringLiteral("\n(missing)");  // no value holds a LF
        for (const auto& [section, key] : names) {
            const std::optional<QString> want = model.value(section, key);
            const QString got = store.readString(section, key, missing);
            const QString where = QStringLiteral("[%1] %2").arg(printable(section), printable(key));
            if (got != want.value_or(missing)) {
                fail(stage, QStringLiteral("%1 reads %2, expected %3")
                                .arg(where, printable(got), printable(want.value_or(missing))));
                continue;
            }
            for (const qint32 def : {-7, 13}) {
                const qint32 wantInteger =
                    want ? reference::integerField(*want).value_or(def) : def;
                if (store.readInteger(section, key, def) != wantInteger) {
                    fail(stage, QStringLiteral("%1 reads as the integer %2, expected %3")
                                    .arg(where)
                                    .arg(store.readInteger(section, key, def))
                                    .arg(wantInteger));
                }
            }
            for (const bool def : {false, true}) {
                const bool wantBool = want && !want->isEmpty() ? want->startsWith(u'1') : def;
                if (store.readBool(section, key, def) != wantBool) {
                    fail(stage,
                         QStringLiteral("%1 reads as the boolean %2").arg(where).arg(!wantBool));
                }
            }
        }
    }

    // Writing what was read and reading it again changes nothing.
    void compareRoundTrip(const QString& stage, const QByteArray& written,
                          const SettingsModel& model, const QList<Name>& names) {
        const IniStore again = IniStore::fromBytes(written);
        compareReads(stage + QStringLiteral(" read back"), again, model, names);
        if (again.toBytes() != written) {
            fail(stage, QStringLiteral("writing the file read back gives %1, first time %2")
                            .arg(printable(QString::fromUtf8(again.toBytes())),
                                 printable(QString::fromUtf8(written))));
        }
    }
};

}  // namespace

QString checkSettingsInput(QByteArrayView input) {
    const auto [fileBytes, requests] = splitInput(input.toByteArray());
    SettingsCheck check;

    IniStore store = IniStore::fromBytes(fileBytes);
    SettingsModel model = SettingsModel::fromBytes(fileBytes);
    QList<Name> names = model.names() + programNames();

    if (store.isModified()) {
        check.fail(QStringLiteral("read"), QStringLiteral("a store just read claims a change"));
    }
    const QByteArray written = store.toBytes();
    if (written != model.expectedBytes()) {
        check.fail(QStringLiteral("read"),
                   QStringLiteral("written back as %1, expected %2")
                       .arg(printable(QString::fromUtf8(written)),
                            printable(QString::fromUtf8(model.expectedBytes()))));
    }
    check.compareReads(QStringLiteral("read"), store, model, names);
    check.compareRoundTrip(QStringLiteral("read"), written, model, names);

    if (requests.isEmpty()) {
        return check.problems.join(u'\n');
    }
    bool changed = false;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const WriteRequest& request = requests[i];
        const QString key = storableKey(request.key);
        QString text = request.value;
        switch (i % 3) {
            case 0:
                store.writeString(request.section, key, text);
                break;
            case 1: {
                const qint32 number =
                    reference::integerField(text).value_or(qint32(text.size()) - 5);
                store.writeInteger(request.section, key, number);
                text = QString::number(number);
                break;
            }
            default:
                store.writeBool(request.section, key, text.startsWith(u'1'));
                text = text.startsWith(u'1') ? QStringLiteral("1") : QStringLiteral("0");
                break;
        }
        const Name name{singleLine(request.section), key};
        changed = model.write(name.first, name.second, singleLine(text)) || changed;
        names.append(name);
        if (store.isModified() != changed) {
            check.fail(QStringLiteral("write %1").arg(i),
                       QStringLiteral("modified is %1 after writing %2 to [%3] %4")
                           .arg(store.isModified())
                           .arg(printable(text), printable(request.section), printable(key)));
        }
    }
    const QString stage = QStringLiteral("after writes");
    check.compareReads(stage, store, model, names);
    const QByteArray rewritten = store.toBytes();
    if (rewritten != model.expectedBytes()) {
        check.fail(stage, QStringLiteral("written as %1, expected %2")
                              .arg(printable(QString::fromUtf8(rewritten)),
                                   printable(QString::fromUtf8(model.expectedBytes()))));
    }
    // Blanks and control characters around a value are not kept by the file, everything else is.
    const SettingsModel reread = SettingsModel::fromBytes(rewritten);
    for (const auto& [section, key] : names) {
        const std::optional<QString> before = model.value(section, key);
        const std::optional<QString> after = reread.value(section, key);
        if ((before ? std::optional<QString>(trimmed(*before)) : std::nullopt) != after) {
            check.fail(stage, QStringLiteral("[%1] %2 = %3 reads back as %4")
                                  .arg(printable(section), printable(key),
                                       printable(before.value_or(QString())),
                                       printable(after.value_or(QStringLiteral("(missing)")))));
        }
    }
    const IniStore again = IniStore::fromBytes(rewritten);
    check.compareReads(stage + QStringLiteral(" read back"), again, reread, names);
    const QByteArray settled = again.toBytes();
    if (IniStore::fromBytes(settled).toBytes() != settled) {
        check.fail(stage, QStringLiteral("the file changes again at the second rewrite"));
    }
    return check.problems.join(u'\n');
}
