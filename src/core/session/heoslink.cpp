/*
 * Runs one non-blocking socket through the event loop and carries bytes between it and the
 * conversation. open() leads to startConnect(), which ends in connected() or connectFailed(),
 * either directly or by way of the write notifier and checkConnect(). Once up, readNow() hands
 * received bytes to the conversation and sends the commands it returns. Every way down goes
 * through closeSocket(), up_ gates all sending, and wasUp_ decides whether a failed attempt is
 * repeated.
 */
#include "heoslink.h"

#include "commands.h"
#include "receiversocket.h"

#include <QSocketNotifier>

#include <cerrno>

HeosLink::HeosLink(heos::Conversation& conversation, QObject* parent)
    : QObject(parent), conversation_(conversation) {
    connectLimit_.setSingleShot(true);
    retry_.setSingleShot(true);
    heartBeat_.setInterval(HeartBeatMs);
    connect(&connectLimit_, &QTimer::timeout, this, [this] { connectFailed(ETIMEDOUT); });
    connect(&retry_, &QTimer::timeout, this, &HeosLink::startConnect);
    connect(&heartBeat_, &QTimer::timeout, this,
            [this] { send(QByteArray(cmd::heos::HeartBeat.data(), cmd::heos::HeartBeat.size())); });
}

// Calls closeSocket() rather than close(), so no upChanged goes out while the object is being
// destroyed.
HeosLink::~HeosLink() {
    closeSocket();
}

void HeosLink::open(const QString& address, quint16 port) {
    close();
    address_ = address;
    port_ = port;
    // Cleared for the new address: left true, a receiver without this interface would be asked
    // again every five seconds.
    wasUp_ = false;
    startConnect();
}

void HeosLink::close() {
    retry_.stop();
    const bool wasUp = up_;
    closeSocket();
    if (wasUp) {
        emit upChanged(false);
    }
}

// Works in any state, as absent notifiers are null and an absent socket is -1. It emits nothing
// and does not touch retry_; telling listeners and planning the next attempt is left to the
// callers.
void HeosLink::closeSocket() {
    connectLimit_.stop();
    heartBeat_.stop();
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    delete readNotifier_;
    readNotifier_ = nullptr;
    if (sock_ >= 0) {
        rsock::closeSocket(sock_);
        sock_ = -1;
    }
    up_ = false;
}

void HeosLink::startConnect() {
    closeSocket();
    sock_ = rsock::createReceiverSocket();
    switch (rsock::startConnect(sock_, address_, port_)) {
        case rsock::ConnectProgress::Connected:
            connected();
            return;
        case rsock::ConnectProgress::Failed:
            // Reported from the event loop, as a refusal seen later would be.
            QTimer::singleShot(0, this,
                               [this, error = rsock::lastError()] { connectFailed(error); });
            return;
        case rsock::ConnectProgress::InProgress:
            break;
    }
    writeNotifier_ = new QSocketNotifier(qintptr(sock_), QSocketNotifier::Write, this);
    // The socket turns writable once the attempt has succeeded or failed; finishConnect() then
    // tells which.
    connect(writeNotifier_, &QSocketNotifier::activated, this, &HeosLink::checkConnect);
    connectLimit_.start(ConnectLimitMs);
}

void HeosLink::checkConnect() {
    switch (rsock::finishConnect(sock_)) {
        case rsock::ConnectProgress::InProgress:
            return;
        case rsock::ConnectProgress::Failed:
            connectFailed(rsock::lastError());
            return;
        case rsock::ConnectProgress::Connected:
            connected();
            return;
    }
}

void HeosLink::connectFailed(int error) {
    closeSocket();
    const QString where = QStringLiteral("%1:%2").arg(address_).arg(port_);
    if (wasUp_) {
        emit logLine(QStringLiteral("Port 1255 interface at %1 not back (%2), trying again in %3 s")
                         .arg(where, rsock::errorText(error))
                         .arg(RetryPauseMs / 1000));
        retry_.start(RetryPauseMs);
        return;
    }
    // An older receiver: now playing comes from its network display.
    emit logLine(
        QStringLiteral("No port 1255 interface at %1 (%2)").arg(where, rsock::errorText(error)));
}

void HeosLink::connected() {
    connectLimit_.stop();
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    // Set before the opening commands go out, because send() drops everything while up_ is false.
    up_ = true;
    wasUp_ = true;
    readNotifier_ = new QSocketNotifier(qintptr(sock_), QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &HeosLink::readNow);
    emit logLine(QStringLiteral("Port 1255 interface connected at %1:%2").arg(address_).arg(port_));
    emit upChanged(true);
    sendAll(conversation_.start(address_));
}

void HeosLink::readNow() {
    QByteArray buffer(ReadChunk, Qt::Uninitialized);
    // Takes at most ReadChunk bytes; if more are waiting, the notifier fires again for the rest.
    const qint64 count = rsock::receive(sock_, buffer.data(), buffer.size());
    const int error = count < 0 ? rsock::lastError() : 0;
    if (count < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) {
        return;
    }
    if (rsock::readEndsLink(count, error)) {
        lost(error);
        return;
    }
    if (count > 0) {
        sendAll(conversation_.receive(QByteArrayView(buffer.constData(), count)));
    }
}

void HeosLink::sendAll(const QList<QByteArray>& commands) {
    for (const QByteArray& command : commands) {
        // If one send loses the link, up_ turns false and send() ignores the commands that remain.
        send(command);
    }
}

void HeosLink::send(const QByteArray& command) {
    if (!up_ || command.isEmpty()) {
        return;
    }
    const qint64 sent = rsock::sendAll(sock_, command + "\r\n");
    if (sent < 0) {
        const int error = rsock::lastError();
        if (rsock::sendEndsLink(sent, error)) {
            lost(error);
        }
        return;
    }
    heartBeat_.start();  // the beat is for an idle connection
}

void HeosLink::lost(int error) {
    closeSocket();
    emit logLine(
        QStringLiteral("Port 1255 connection lost (%1), trying again in %2 s")
            .arg(error == 0 ? QStringLiteral("closed by the receiver") : rsock::errorText(error))
            .arg(RetryPauseMs / 1000));
    // Emitted after closeSocket(), so a listener that asks isUp() already gets false.
    emit upChanged(false);
    retry_.start(RetryPauseMs);
}
