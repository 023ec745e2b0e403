#include "settingspath.h"

#include <QDir>
#include <QFileInfo>

QString iniFileNameFor(const QString& programFilePath) {
    // Qt reports the program path with '/' on every platform.
    qsizetype nameStart = programFilePath.lastIndexOf(u'/') + 1;
    while (nameStart < programFilePath.size() && programFilePath[nameStart] == u'.') {
        ++nameStart;
    }
    const qsizetype dot = programFilePath.lastIndexOf(u'.');
    const qsizetype stemEnd = dot >= nameStart ? dot : programFilePath.size();
    return programFilePath.first(stemEnd) + QStringLiteral(".ini");
}

QString settingsFileFor(const QString& programFilePath, const QString& userConfigFolder,
                        FolderWritable isWritable) {
    const QFileInfo folder(QFileInfo(programFilePath).absolutePath());
    const bool writable = isWritable ? isWritable(folder.absoluteFilePath()) : folder.isWritable();
    if (folder.isDir() && !writable) {
        return QDir(userConfigFolder).filePath(QStringLiteral("merido.ini"));
    }
    // Beside the program, also when its folder is gone: saving there then fails and says so.
    return iniFileNameFor(programFilePath);
}
