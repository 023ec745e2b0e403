/*
 * Turns the bytes of an INI file into ordered sections and lines, answers look-ups from them and
 * writes them back. load() gets the bytes from readFile() and hands them to fromBytes(), which
 * trims and sorts each line and adds it through appendSection() and appendLine(). Those two keep
 * the hashes of folded names in step with the lists, which findEntry() and writeString() rely on.
 * The hashes hold positions, and these stay right because sections and lines are only added at the
 * end. toBytes() walks the lists alone, so repeated names survive a save.
 */
#include "inistore.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringView>

#include "numberformat.h"

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// One reader for the whole process, shared by every store. It starts empty, which makes readFile()
// use the real file.
IniStore::FileReader& fileReaderSlot() {
    static IniStore::FileReader reader;
    return reader;
}

// Cuts every character up to code 32 from both ends, so tabs and other control characters go as
// well as blanks. A no-break space (code 160) stays.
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

// A line break inside a name or value would split it into lines of a different meaning.
QString asSingleLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// The key under which a name is looked up: each character simply case folded, which is how
// QString compares without regard to case (a whole-string fold would turn "ß" into "ss").
QString folded(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (c < 0x80) {
            // ASCII letters are folded without a table look-up: 'Q' is 81, plus 32 gives 113, 'q'.
            out += QChar(char16_t(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
            continue;
        }
        // The two halves of a surrogate pair are joined first, since a half has no case of its
        // own. An unpaired half is passed on as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            out += QChar(QChar::highSurrogate(f));
            out += QChar(QChar::lowSurrogate(f));
        } else {
            out += QChar(char16_t(f));
        }
    }
    return out;
}

void appendEncoded(QByteArray& out, const QString& text, bool latin1) {
    out += latin1 ? text.toLatin1() : text.toUtf8();
}

}  // namespace

void IniStore::setFileReader(FileReader reader) {
    fileReaderSlot() = std::move(reader);
}

IniStore::FileRead IniStore::readFile(const QString& path, QByteArray& bytes) {
    if (fileReaderSlot()) {
        return fileReaderSlot()(path, bytes);
    }
    QFile file(path);
    if (!file.exists()) {
        return FileRead::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return FileRead::Failed;
    }
    bytes = file.readAll();
    // readAll() returns what it got even when reading broke off, so only error() tells a whole
    // file from a part of one.
    return file.error() == QFileDevice::NoError ? FileRead::Read : FileRead::Failed;
}

// The position is taken before the line is added, so size() is the index the line will get. A
// repeated key is added to the list but not to the hash, so look-ups keep finding the first one.
void IniStore::appendLine(Section& section, Line line) {
    if (line.isEntry) {
        const QString key = folded(line.key);
        if (!section.entries.contains(key)) {
            section.entries.insert(key, section.lines.size());
        }
    }
    section.lines.append(std::move(line));
}

// Like appendLine(): a second section of the same name is kept for writing, while the index goes
// on pointing at the first.
void IniStore::appendSection(Section section) {
    const QString name = folded(section.name);
    if (!sectionIndex_.contains(name)) {
        sectionIndex_.insert(name, sections_.size());
    }
    sections_.append(std::move(section));
}

IniStore IniStore::fromBytes(const QByteArray& bytes) {
    IniStore store;
    QByteArrayView rest(bytes);
    // Editors that add a mark to a file that has one already leave several; none of them is
    // text, and one is written back.
    while (rest.startsWith(kUtf8Bom)) {
        store.byteOrderMark_ = true;
        rest = rest.sliced(kUtf8Bom.size());
    }
    const auto addLine = [&store](QStringView text, bool latin1) {
        const QStringView line = stripControlsAndBlanks(text);
        if (line.isEmpty()) {
            return;
        }
        // The size check keeps a lone "[" from passing as both brackets, which would ask sliced()
        // for a length of -1. "[]" is a section with an empty name.
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            store.appendSection(
                Section{line.sliced(1, line.size() - 2).toString(), latin1, {}, {}});
            return;
        }
        const bool isComment = line.front() == u';';
        // Above the first section only comments have a place to be kept; other text there is
        // dropped and will not be written back.
        if (store.sections_.isEmpty()) {
            if (isComment) {
                store.leadingComments_.append(Line{false, latin1, {}, line.toString()});
            }
            return;
        }
        // The first '=' divides the line: "a = b = c" has the key "a" and the value "b = c". A
        // comment is never divided, so "; a=1" cannot be found as an entry.
        const qsizetype equals = isComment ? -1 : line.indexOf(u'=');
        Line parsed;
        parsed.latin1 = latin1;
        if (equals < 0) {
            parsed.value = line.toString();
        } else {
            parsed.isEntry = true;
            parsed.key = stripControlsAndBlanks(line.first(equals)).toString();
            parsed.value = stripControlsAndBlanks(line.sliced(equals + 1)).toString();
        }
        appendLine(store.sections_.last(), std::move(parsed));
    };

    // Stateless makes a sequence cut off at the end count as an error instead of being held for
    // the next call. ConvertInitialBom keeps a byte order mark as text; the ones at the start of
    // the file are already gone here.
    const auto flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder utf8(QStringConverter::Utf8, flags);
    const QString text = utf8(rest);
    if (!utf8.hasError()) {
        // All of it is UTF-8, so is every line (a line break is never part of a longer sequence).
        qsizetype lineStart = 0;
        // Going one past the last character ends a final line that has no line break. CRLF yields
        // an empty line between its two characters, which addLine drops.
        for (qsizetype pos = 0; pos <= text.size(); ++pos) {
            if (pos == text.size() || text[pos] == u'\r' || text[pos] == u'\n') {
                addLine(QStringView(text).sliced(lineStart, pos - lineStart), false);
                lineStart = pos + 1;
            }
        }
        return store;
    }
    // Each line on its own: a hand editor's legacy code page on one line must not turn the
    // program's own UTF-8 lines into something else.
    qsizetype lineStart = 0;
    for (qsizetype pos = 0; pos <= rest.size(); ++pos) {
        if (pos < rest.size() && rest[pos] != '\r' && rest[pos] != '\n') {
            continue;
        }
        const QByteArrayView raw = rest.sliced(lineStart, pos - lineStart);
        lineStart = pos + 1;
        // Clears the error left by an earlier line; otherwise one bad line would make all later
        // ones read as Latin-1.
        utf8.resetState();
        const QString line = utf8(raw);
        if (utf8.hasError()) {
            addLine(QString::fromLatin1(raw), true);
        } else {
            addLine(line, false);
        }
    }
    return store;
}

// The store is emptied before reading, so a failed load leaves neither old entries nor the old
// modified_ flag behind.
bool IniStore::load(const QString& path) {
    *this = IniStore();
    QByteArray bytes;
    switch (readFile(path, bytes)) {
        case FileRead::Missing:
            return true;
        case FileRead::Failed:
            return false;
        case FileRead::Read:
            break;
    }
    *this = fromBytes(bytes);
    return true;
}

// Being const, this leaves modified_ as it was: isModified() stays true after a successful save.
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
    QByteArray out;
    if (byteOrderMark_) {
        out += kUtf8Bom;
    }
    for (const Line& comment : leadingComments_) {
        appendEncoded(out, comment.value, comment.latin1);
        out += '\n';
    }
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        const Section& section = sections_[i];
        // Empty lines of the file were dropped on reading, so this one is made anew and does not
        // add up over repeated loads and saves.
        if (i > 0) {
            out += '\n';
        }
        out += '[';
        appendEncoded(out, section.name, section.latin1);
        out += "]\n";
        for (const Line& line : section.lines) {
            if (line.isEntry) {
                appendEncoded(out, line.key, line.latin1);
                out += '=';
            }
            appendEncoded(out, line.value, line.latin1);
            out += '\n';
        }
    }
    return out;
}

// Looks only in the first section of that name: a key that stands only in a second [A] is not
// found. The pointer leads into the section's list, so use it before the next write.
const IniStore::Line* IniStore::findEntry(const QString& section, const QString& key) const {
    const auto s = sectionIndex_.constFind(folded(section));
    if (s == sectionIndex_.cend()) {
        return nullptr;
    }
    const Section& target = sections_[*s];
    const auto e = target.entries.constFind(folded(key));
    return e == target.entries.cend() ? nullptr : &target.lines[*e];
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
    // A value that is not wholly a 32-bit integer gives the default: "12" reads as 12, "12px" and
    // an empty value as def.
    return numfmt::parseInt(entry->value).value_or(def);
}

bool IniStore::readBool(const QString& section, const QString& key, bool def) const {
    const Line* entry = findEntry(section, key);
    if (entry == nullptr || entry->value.isEmpty()) {
        return def;
    }
    return entry->value.front() == u'1';
}

// Changes the first matching entry, or adds what is missing. modified_ is set only when something
// differs, so writing the value already there leaves the store unmodified.
void IniStore::writeString(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = asSingleLine(section);
    const QString keyName = asSingleLine(key);
    const QString text = asSingleLine(value);

    auto s = sectionIndex_.constFind(folded(sectionName));
    if (s == sectionIndex_.cend()) {
        appendSection(Section{sectionName, false, {}, {}});
        // The first look-up ended at cend(), so the new section's position has to be looked up
        // again before it is used below.
        s = sectionIndex_.constFind(folded(sectionName));
        modified_ = true;
    }
    Section& target = sections_[*s];
    const auto e = target.entries.constFind(folded(keyName));
    if (e == target.entries.cend()) {
        // A new entry goes to the end of its section, after any comments that close it.
        appendLine(target, Line{true, false, keyName, text});
        modified_ = true;
        return;
    }
    Line& line = target.lines[*e];
    // An existing entry keeps its place and the key's spelling from the file. The encoding flag
    // covers the whole line, so a changed Latin-1 line has its key written as UTF-8 too; left as
    // Latin-1, a value with characters outside that set would lose them.
    if (line.value != text) {
        line.value = text;
        line.latin1 = false;  // what the program writes is UTF-8
        modified_ = true;
    }
}

void IniStore::writeInteger(const QString& section, const QString& key, qint32 value) {
    writeString(section, key, QString::number(value));
}

void IniStore::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
