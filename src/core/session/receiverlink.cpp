#include "receiverlink.h"

#include "receiversocket.h"

ReceiverLink::ReceiverLink(QObject* parent)
    : QObject(parent), RxBuffer(ReadBufferSize, '\0'), reconnect_(this) {
    connect(&reconnect_, &AutoReconnect::connected, this, [this](int sock, int attempt) {
        adopt(sock);
        emit reconnected(attempt);
    });
    connect(&reconnect_, &AutoReconnect::attemptFailed, this, &ReceiverLink::attemptFailed);
}

ReceiverLink::~ReceiverLink() {
    close();
}

int ReceiverLink::open(const QString& address, quint16 port) {
    // Receivers take one control connection at a time: let the old one go before the new one.
    close();
    adopt(rsock::createReceiverSocket());
    return rsock::connectTo(Sock, address, port) < 0 ? rsock::lastError() : 0;
}

void ReceiverLink::adopt(int sock) {
    close();
    Sock = sock;
    // Bytes of a line the previous link never finished belong to no line of this one.
    RxLine = LineFramer();
}

void ReceiverLink::close() {
    if (Sock >= 0) {
        rsock::shutdownReceive(Sock);
        rsock::closeSocket(Sock);
        Sock = -1;
    }
}

ReceiverLink::Outcome ReceiverLink::send(const QByteArray& line) {
    Outcome outcome;
    outcome.count = rsock::sendAll(Sock, line);
    if (outcome.count < 0) {
        outcome.error = rsock::lastError();
        outcome.endsLink = rsock::sendEndsLink(outcome.count, outcome.error);
    }
    return outcome;
}

ReceiverLink::Outcome ReceiverLink::receive() {
    Outcome outcome;
    outcome.count = rsock::receive(Sock, RxBuffer.data(), RxBuffer.size());
    lastCount_ = outcome.count;
    if (outcome.count <= 0) {
        outcome.error = outcome.count < 0 ? rsock::lastError() : 0;
        outcome.endsLink = rsock::readEndsLink(outcome.count, outcome.error);
    }
    return outcome;
}

void ReceiverLink::takeLines(const std::function<void(const QByteArray&)>& onLine,
                             const std::function<void()>& onDropped) {
    if (lastCount_ <= 0) {
        return;
    }
    RxLine.feed(RxBuffer.constData(), lastCount_, onLine, onDropped);
    lastCount_ = 0;
}

void ReceiverLink::established(const QString& address, quint16 port) {
    reconnect_.linkOpened(address, port);
}

ReconnectSchedule::Loss ReceiverLink::lost(bool retry) {
    const ReconnectSchedule::Loss loss = reconnect_.linkLost();
    close();
    if (retry && autoReconnect_) {
        reconnect_.retryLater();
    }
    return loss;
}
