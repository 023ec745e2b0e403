/*
 * Replays stored datagrams over UDP to whoever writes to the listening socket. Each answer is
 * paired, when it is added, with the socket it will leave from, and the listener's readyRead
 * signal later drives the recording and sending. Until start() succeeds port() is 0, and replies
 * need a running event loop.
 */
#include "scriptedresponder.h"

#include <QNetworkDatagram>
#include <QTimer>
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

bool ScriptedResponder::addAnswer(const QHostAddress& from, const QByteArray& datagram,
                                  int delayMs) {
    QUdpSocket* socket = socketFor(from);
    if (!socket) {
        return false;
    }
    answers_.append({socket, datagram, delayMs});
    return true;
}

void ScriptedResponder::answer() {
    while (listener_->hasPendingDatagrams()) {
        const QNetworkDatagram request = listener_->receiveDatagram();
        requests_.append(request.data());
        // The request is already recorded here, so the first one sees a size of 1 and passes;
        // later ones are still read and stored.
        if (firstOnly_ && requests_.size() > 1) {
            continue;
        }
        const QHostAddress to = request.senderAddress();
        const quint16 port = quint16(request.senderPort());
        for (const Answer& answer : std::as_const(answers_)) {
            if (answer.delayMs == 0) {
                answer.socket->writeDatagram(answer.datagram, to, port);
                continue;
            }
            // Address, port and bytes are captured by value because the request is gone when the
            // timer fires. The socket as context cancels the send if it is destroyed first.
            QTimer::singleShot(answer.delayMs, answer.socket,
                               [socket = answer.socket, datagram = answer.datagram, to, port] {
                                   socket->writeDatagram(datagram, to, port);
                               });
        }
    }
}
