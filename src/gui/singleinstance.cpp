#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

SingleInstance::SingleInstance(const QString& settingsFile, const QString& lockFolder,
                               QObject* parent)
    : QObject(parent), serviceName_(serviceNameFor(settingsFile)) {
    if (!lockFolder.isEmpty()) {
        lockPath_ = lockFolder + QStringLiteral("/merido-") + serviceName_.section(u'_', -1) +
                    QStringLiteral(".lock");
    }
}

SingleInstance::~SingleInstance() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(serviceName_);
        bus.unregisterObject(QString::fromLatin1(ObjectPath));
    }
}

QString SingleInstance::serviceNameFor(const QString& settingsFile) {
    // Bus names allow only letters, digits and "_" in an element; a path has more, so its hash
    // stands for it. The session bus is the user's own, so the user is part of the name already.
    const QByteArray path = QFileInfo(settingsFile).absoluteFilePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("org.merido.merido.instance_") + QString::fromLatin1(hash.left(32));
}

SingleInstance::Claim SingleInstance::claim() {
    if (!lockPath_.isEmpty()) {
        lockFd_ =
            ::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(std::exchange(lockFd_, -1));
        return raiseOther();
    }
    // Held, or no lock can be made here: this copy runs.
    first_ = true;
    return Claim::First;
}

SingleInstance::Claim SingleInstance::raiseOther() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Claim::NoBus;
    }
    // The other copy puts its name on the bus once its window is on screen: until then the call
    // finds no one, and is made again.
    QElapsedTimer clock;
    clock.start();
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName_, QString::fromLatin1(ObjectPath),
                                       QString::fromLatin1(Interface), QStringLiteral("Raise"));
    for (;;) {
        const int left = RaiseTimeoutMs - int(clock.elapsed());
        if (left <= 0) {
            return Claim::OtherSilent;
        }
        const QDBusMessage reply = bus.call(call, QDBus::Block, left);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return Claim::OtherRaised;
        }
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
            return Claim::OtherSilent;
        }
        QThread::msleep(RaiseRetryMs);
    }
}

void SingleInstance::publish() {
    if (!first_ || registered_) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object first: a copy waiting for the name calls Raise as soon as it is ours.
    if (!bus.isConnected() || !bus.registerObject(QString::fromLatin1(ObjectPath), this,
                                                  QDBusConnection::ExportScriptableSlots)) {
        return;
    }
    if (bus.registerService(serviceName_)) {
        registered_ = true;
    } else {
        bus.unregisterObject(QString::fromLatin1(ObjectPath));
    }
}

void SingleInstance::Raise() {
    emit raiseRequested();
}
