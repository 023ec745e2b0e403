#include "settingspath.h"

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
