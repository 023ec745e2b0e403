#include "networkmodule.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <arpa/inet.h>
#include <dlfcn.h>

const NetworkModule* loadNetworkModule(const char* fileName, QString* error) {
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error) {
            *error = QString::fromLocal8Bit(dlerror());
        }
        return nullptr;
    }
    using Entry = const NetworkModule* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, "merido_network_module"));
    const NetworkModule* module = entry ? entry() : nullptr;
    if (module == nullptr || module->version != NetworkModuleVersion) {
        if (error) {
            *error = QStringLiteral("%1 is not this program's network module")
                         .arg(QString::fromLocal8Bit(fileName));
        }
        dlclose(handle);
        return nullptr;
    }
    return module;  // stays loaded for the rest of the run
}

namespace {

const NetworkModule* loadProgramsModule(QString* error) {
    // Beside the program (the build tree, a copy in a folder of its own), in the program's
    // library folder once installed, then wherever the system looks for libraries.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(NetworkModuleFile);
    const QStringList candidates{
        programDir + u'/' + name,
        programDir + QStringLiteral("/" MERIDO_NETWORK_MODULE_DIR_FROM_PROGRAM "/") + name, name};
    QStringList reasons;
    for (const QString& candidate : candidates) {
        if (candidate.contains(u'/') && !QFileInfo::exists(candidate)) {
            continue;
        }
        QString reason;
        if (const NetworkModule* module =
                loadNetworkModule(QFile::encodeName(candidate), &reason)) {
            return module;
        }
        reasons << reason;
    }
    *error = reasons.join(QStringLiteral("; "));
    return nullptr;
}

}  // namespace

const NetworkModule* networkModule(QString* error) {
    static QString loadError;
    static const NetworkModule* const module = loadProgramsModule(&loadError);
    if (module == nullptr && error) {
        *error = loadError;
    }
    return module;
}

FetchResult fetchPageThroughModule(const QUrl& url, int timeoutMs, qint64 maxBytes) {
    QString error;
    if (const NetworkModule* module = networkModule(&error)) {
        return module->fetchPage(url, timeoutMs, maxBytes);
    }
    FetchResult failed;
    failed.error = error;
    return failed;
}

bool isDottedIpv4Address(const QString& text) {
    const QByteArray latin1 = text.toLatin1();  // other characters become '?', refused below
    in_addr parsed{};
    return !latin1.contains('\0') && inet_pton(AF_INET, latin1.constData(), &parsed) == 1;
}
