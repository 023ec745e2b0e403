#include "inistore.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringView>

#include "numberformat.h"

namespace {

QStringView stripControlsAndBlanks(QStringView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line[begin].unicode() <= 32) {
        ++begin;
    }
    while (end > begin && line[end - 1].unicode() <= 32) {
        --end;
    }
    return line.sliced(begin, end - begin);
}

QString decodeText(QByteArray bytes) {
    static const QByteArray kUtf8Bom("\xEF\xBB\xBF");
    if (bytes.startsWith(kUtf8Bom)) {
        bytes.remove(0, kUtf8Bom.size());
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    // A file saved by a hand editor in a legacy code page keeps its characters this way instead
    // of turning them into replacement characters at the next save.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// A line break inside a name or value would split it into lines of a different meaning.
QString asSingleLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

IniStore IniStore::fromBytes(const QByteArray& bytes) {
    IniStore store;
    const QString text = decodeText(bytes);
    qsizetype lineStart = 0;
    for (qsizetype pos = 0; pos <= text.size(); ++pos) {
        if (pos < text.size() && text[pos] != u'\r' && text[pos] != u'\n') {
            continue;
        }
        const QStringView line =
            stripControlsAndBlanks(QStringView(text).sliced(lineStart, pos - lineStart));
        lineStart = pos + 1;
        if (line.isEmpty()) {
            continue;
        }
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            store.sections_.append(Section{line.sliced(1, line.size() - 2).toString(), {}});
            continue;
        }
        const bool isComment = line.front() == u';';
        if (store.sections_.isEmpty()) {
            if (isComment) {
                store.leadingComments_.append(line.toString());
            }
            continue;
        }
        const qsizetype equals = isComment ? -1 : line.indexOf(u'=');
        Line parsed;
        if (equals < 0) {
            parsed.value = line.toString();
        } else {
            parsed.isEntry = true;
            parsed.key = stripControlsAndBlanks(line.first(equals)).toString();
            parsed.value = stripControlsAndBlanks(line.sliced(equals + 1)).toString();
        }
        store.sections_.last().lines.append(parsed);
    }
    return store;
}

bool IniStore::load(const QString& path) {
    *this = IniStore();
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    *this = fromBytes(bytes);
    return true;
}

bool IniStore::save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = toBytes();
    // commit() alone lets a short write (disk full) through and renames a truncated file into
    // place; flushing here reports it while the temporary file can still be thrown away.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray IniStore::toBytes() const {
    QString text;
    for (const QString& comment : leadingComments_) {
        text += comment;
        text += u'\n';
    }
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        if (i > 0) {
            text += u'\n';
        }
        text += u'[';
        text += sections_[i].name;
        text += QStringLiteral("]\n");
        for (const Line& line : sections_[i].lines) {
            if (line.isEntry) {
                text += line.key;
                text += u'=';
            }
            text += line.value;
            text += u'\n';
        }
    }
    return text.toUtf8();
}

qsizetype IniStore::sectionIndex(const QString& name) const {
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        if (sameName(sections_[i].name, name)) {
            return i;
        }
    }
    return -1;
}

qsizetype IniStore::entryIndex(const Section& section, const QString& key) {
    for (qsizetype i = 0; i < section.lines.size(); ++i) {
        if (section.lines[i].isEntry && sameName(section.lines[i].key, key)) {
            return i;
        }
    }
    return -1;
}

const IniStore::Line* IniStore::findEntry(const QString& section, const QString& key) const {
    const qsizetype s = sectionIndex(section);
    if (s < 0) {
        return nullptr;
    }
    const qsizetype e = entryIndex(sections_[s], key);
    return e < 0 ? nullptr : &sections_[s].lines[e];
}

QString IniStore::readString(const QString& section, const QString& key, const QString& def) const {
    const Line* entry = findEntry(section, key);
    return entry != nullptr ? entry->value : def;
}

qint32 IniStore::readInteger(const QString& section, const QString& key, qint32 def) const {
    const Line* entry = findEntry(section, key);
    if (entry == nullptr) {
        return def;
    }
    return numfmt::parseInt(entry->value).value_or(def);
}

bool IniStore::readBool(const QString& section, const QString& key, bool def) const {
    const Line* entry = findEntry(section, key);
    if (entry == nullptr || entry->value.isEmpty()) {
        return def;
    }
    return entry->value.front() == u'1';
}

void IniStore::writeString(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = asSingleLine(section);
    const QString keyName = asSingleLine(key);
    const QString text = asSingleLine(value);

    qsizetype s = sectionIndex(sectionName);
    if (s < 0) {
        sections_.append(Section{sectionName, {}});
        s = sections_.size() - 1;
        modified_ = true;
    }
    Section& target = sections_[s];
    const qsizetype e = entryIndex(target, keyName);
    if (e < 0) {
        target.lines.append(Line{true, keyName, text});
        modified_ = true;
    } else if (target.lines[e].value != text) {
        target.lines[e].value = text;
        modified_ = true;
    }
}

void IniStore::writeInteger(const QString& section, const QString& key, qint32 value) {
    writeString(section, key, QString::number(value));
}

void IniStore::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
