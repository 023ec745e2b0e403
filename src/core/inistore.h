#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The settings file held in memory as an ordered list of sections, each an ordered list of lines.
// Writing rewrites the whole file from that list; lines the program does not use (comments,
// unknown sections and keys, repeated names) are kept in place, and nothing is ever deleted.
// Names are matched without regard to letter case; of repeated names the first one counts.
class IniStore {
public:
    IniStore() = default;

    // Lines may end in LF, CRLF or CR. Text that is not valid UTF-8 is read as Latin-1.
    static IniStore fromBytes(const QByteArray& bytes);

    // A missing file reads as empty (true); a file that exists but cannot be read leaves the
    // store empty and gives false.
    bool load(const QString& path);

    // Writes toBytes() to a temporary file beside `path` and renames it into place, so a failed
    // save leaves the previous file as it was.
    bool save(const QString& path) const;

    // UTF-8, every line ended by LF, one empty line between two sections.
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

private:
    struct Line {
        bool isEntry = false;
        QString key;    // entries only
        QString value;  // an entry's value, or the whole text of a kept comment or other line
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };

    // Index of the first section or entry of that name, or -1.
    qsizetype sectionIndex(const QString& name) const;
    static qsizetype entryIndex(const Section& section, const QString& key);
    const Line* findEntry(const QString& section, const QString& key) const;

    QStringList leadingComments_;  // comments above the first section
    QList<Section> sections_;
    bool modified_ = false;
};
