#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent)
    : QObject(parent), serviceName_(serviceNameFor(settingsFile)) {}

SingleInstance::~SingleInstance() {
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
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Claim::NoBus;
    }
    // The object first: a copy started a moment later may call Raise as soon as the name is ours.
    if (!bus.registerObject(QString::fromLatin1(ObjectPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
        return Claim::NoBus;
    }
    if (bus.registerService(serviceName_)) {
        registered_ = true;
        return Claim::First;
    }
    bus.unregisterObject(QString::fromLatin1(ObjectPath));
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName_, QString::fromLatin1(ObjectPath),
                                       QString::fromLatin1(Interface), QStringLiteral("Raise"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, RaiseTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage ? Claim::OtherRaised : Claim::OtherSilent;
}

void SingleInstance::Raise() {
    emit raiseRequested();
}
