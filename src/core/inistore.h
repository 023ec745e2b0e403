#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// The settings file held in memory as an ordered list of sections, each an ordered list of lines.
// Writing rewrites the whole file from that list; lines the program does not use (comments,
// unknown sections and keys, repeated names) are kept in place, and nothing is ever deleted.
// Names are matched without regard to letter case; of repeated names the first one counts.
class IniStore {
public:
    IniStore() = default;

    // Lines may end in LF, CRLF or CR. Each line is read as UTF-8 unless it is not valid UTF-8;
    // then that line alone is read as Latin-1, and it is written back that way. UTF-8 byte order
    // marks at the start, however many, are not part of the first line.
    static IniStore fromBytes(const QByteArray& bytes);

    // A missing file reads as empty (true); a file that exists but cannot be read leaves the
    // store empty and gives false.
    bool load(const QString& path);

    // Writes toBytes() to a temporary file beside `path` and renames it into place, so a failed
    // save leaves the previous file as it was.
    bool save(const QString& path) const;

    // Every line ended by LF, one empty line between two sections. Lines the program did not
    // change keep the bytes they were read with; lines it wrote are UTF-8. A file read with
    // byte order marks at the start is written with one.
    QByteArray toBytes() const;

    // True after any write since the store was read that changed its content.
    bool isModified() const { return modified_; }

    QString readString(const QString& section, const QString& key, const QString& def) const;
    qint32 readInteger(const QString& section, const QString& key, qint32 def) const;
    // True exactly when the value begins with '1'; a missing or empty value gives `def`.
    bool readBool(const QString& section, const QString& key, bool def) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, qint32 value);
    void writeBool(const QString& section, const QString& key, bool value);

    // How load() reads a file. Tests replace it to make a read fail where file modes cannot
    // (root reads everything); an empty function restores the real file access.
    enum class FileRead { Missing, Read, Failed };
    using FileReader = std::function<FileRead(const QString& path, QByteArray& bytes)>;
    static void setFileReader(FileReader reader);

private:
    struct Line {
        bool isEntry = false;
        bool latin1 = false;  // read from the file as Latin-1; written back the same way
        QString key;          // entries only
        QString value;        // an entry's value, or the whole text of a kept comment or other line
    };
    struct Section {
        QString name;
        bool latin1 = false;
        QList<Line> lines;
        QHash<QString, qsizetype> entries;  // folded key -> its first entry in `lines`
    };

    static FileRead readFile(const QString& path, QByteArray& bytes);
    static void appendLine(Section& section, Line line);
    void appendSection(Section section);
    const Line* findEntry(const QString& section, const QString& key) const;

    bool byteOrderMark_ = false;
    QList<Line> leadingComments_;  // comments above the first section
    QList<Section> sections_;
    QHash<QString, qsizetype> sectionIndex_;  // folded name -> its first section
    bool modified_ = false;
};
