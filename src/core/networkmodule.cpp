/*
 * Finds the network module on disk, loads it on the first networkModule() call and keeps the
 * outcome for the rest of the run. loadModule() tries the places from modulePaths() in order and
 * collects a reason for each file that is there but unusable. If none works, networkModule()
 * reports those reasons in one line and returns null from then on, so callers must be ready for
 * null.
 */
#include "networkmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <QtDebug>

namespace {

std::function<void(const QString&)>& logFunction() {
    static std::function<void(const QString&)> log;
    return log;
}

// Only these places, fixed when the program was built; nothing from outside chooses another.
QStringList modulePaths() {
    const QString file = QStringLiteral(MERIDO_NETWORK_MODULE_FILE);
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString libraryFolder = QStringLiteral(MERIDO_INSTALL_LIBDIR);
    // A relative library folder is taken from beside the program's own: with "lib", a program in
    // /usr/bin gets /usr/bin/../lib/merido/, which cleanPath() shortens to /usr/lib/merido/.
    const QString installed = QDir::isAbsolutePath(libraryFolder)
                                  ? libraryFolder
                                  : programFolder + QStringLiteral("/../") + libraryFolder;
    return {programFolder + u'/' + file,
            QDir::cleanPath(installed + QStringLiteral("/merido/") + file),
            // Tests and the benchmark run a copy of the program alone in a folder of its own.
            QStringLiteral(MERIDO_NETWORK_MODULE_BUILT)};
}

NetworkModule* loadModule(QString& problem) {
    QStringList problems;
    for (const QString& path : modulePaths()) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        // Never unloaded: what it made lives as long as the program.
        QLibrary library(path);
        const auto entry =
            reinterpret_cast<NetworkModuleEntry>(library.resolve(MERIDO_NETWORK_ENTRY));
        // resolve() loads the library first, so null means that either loading or finding the
        // symbol failed. The next place still gets its turn.
        if (!entry) {
            problems << library.errorString();
            continue;
        }
        if (NetworkModule* module = entry(NetworkModule::InterfaceVersion)) {
            return module;
        }
        problems << path + QStringLiteral(" is of another build");
    }
    problem = problems.isEmpty() ? QStringLiteral(MERIDO_NETWORK_MODULE_FILE " not found")
                                 : problems.join(QStringLiteral("; "));
    return nullptr;
}

}  // namespace

NetworkModule* networkModule() {
    static bool tried = false;
    static NetworkModule* module = nullptr;
    // The flag is set before the attempt, so a failed load is neither repeated nor reported again.
    if (std::exchange(tried, true)) {
        return module;
    }
    QString problem;
    module = loadModule(problem);
    if (!module) {
        const QString line = QStringLiteral("No network functions (") + problem +
                             QStringLiteral(
                                 "): no update check, no cover art, receivers "
                                 "found by mDNS only");
        if (logFunction()) {
            logFunction()(line);
        } else {
            qWarning().noquote() << line;
        }
    }
    return module;
}

// Has to be called before the first networkModule() call; a failure reported earlier has already
// gone to qWarning().
void setNetworkModuleLog(std::function<void(const QString&)> log) {
    logFunction() = std::move(log);
}
