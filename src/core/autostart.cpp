#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace merido {

namespace {
// The Exec key's quoting: an argument with a reserved character is put in double quotes, in
// which '"', '`', '$' and '\' are escaped with a backslash; a literal '%' is written "%%". The
// file is read as a string of escapes first, so every backslash is doubled once more.
QString execArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    quoted.replace(u'%', QStringLiteral("%%"));
    bool needsQuotes = false;
    for (const QChar c : argument) {
        needsQuotes = needsQuotes || reserved.contains(c);
    }
    if (!needsQuotes) {
        return quoted;
    }
    QString out = QStringLiteral("\"");
    for (const QChar c : std::as_const(quoted)) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            out += u'\\';
        }
        out += c;
    }
    out += u'"';
    return out.replace(u'\\', QStringLiteral("\\\\"));
}
}  // namespace

QString autostartFilePath() {
    // Qt reads $XDG_CONFIG_HOME and falls back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/merido.desktop");
}

QByteArray autostartEntry(const QString& programPath) {
    const QString exec = execArgument(QFileInfo(programPath).absoluteFilePath());
    return QByteArrayLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=MERIDO\n"
               "Comment=Remote control for network AV receivers\n"
               "Exec=") +
           exec.toUtf8() +
           QByteArrayLiteral(
               " --hidden\n"
               "Icon=merido\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n");
}

bool enableAutostart(const QString& programPath) {
    const QString path = autostartFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    const QByteArray entry = autostartEntry(programPath);
    return file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size() && file.commit();
}

bool disableAutostart() {
    const QString path = autostartFilePath();
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool autostartEnabled() {
    return QFileInfo::exists(autostartFilePath());
}

bool autostartIsCurrent(const QString& programPath) {
    QFile file(autostartFilePath());
    // An entry is a few hundred bytes; a larger file is not ours.
    return file.open(QIODevice::ReadOnly) && file.size() < 4096 &&
           file.readAll() == autostartEntry(programPath);
}

}  // namespace merido
