#include "scriptedresponder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

ScriptedResponder::ScriptedResponder(QObject* parent)
    : QObject(parent), listener_(new QUdpSocket(this)) {
    connect(listener_, &QUdpSocket::readyRead, this, &ScriptedResponder::answer);
}

bool ScriptedResponder::start() {
    return listener_->bind(QHostAddress::LocalHost, 0);
}

quint16 ScriptedResponder::port() const {
    return listener_->localPort();
}

QUdpSocket* ScriptedResponder::socketFor(const QHostAddress& from) {
    if (from == QHostAddress(QHostAddress::LocalHost)) {
        return listener_;
    }
    for (QUdpSocket* sender : std::as_const(senders_)) {
        if (sender->localAddress() == from) {
            return sender;
        }
    }
    auto* sender = new QUdpSocket(this);
    if (!sender->bind(from, 0)) {
        delete sender;
        return nullptr;
    }
    senders_.append(sender);
    return sender;
}

bool ScriptedResponder::addAnswer(const QHostAddress& from, const QByteArray& datagram) {
    QUdpSocket* socket = socketFor(from);
    if (!socket) {
        return false;
    }
    answers_.append({socket, datagram});
    return true;
}

void ScriptedResponder::answer() {
    while (listener_->hasPendingDatagrams()) {
        const QNetworkDatagram request = listener_->receiveDatagram();
        requests_.append(request.data());
        if (firstOnly_ && requests_.size() > 1) {
            continue;
        }
        for (const auto& [socket, datagram] : std::as_const(answers_)) {
            socket->writeDatagram(datagram, request.senderAddress(), quint16(request.senderPort()));
        }
    }
}
