/*
 * Plays the receiver's end of the TCP link: it listens on a loopback port, takes in connections
 * and gathers the bytes that arrive on them. The work is done in handlers run by the event loop,
 * so arriving bytes are recorded only while a test waits or otherwise runs that loop. Connections
 * stay listed in order of arrival even after they close, so an index keeps its meaning and the
 * last entry is the newest.
 */
#include "testpeer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

TestPeer::TestPeer() : server_(new QTcpServer(this)) {
    // No port is given, so the system picks a free one; it is known only after listen.
    server_->listen(QHostAddress::LocalHost);
    port_ = server_->serverPort();
    connect(server_, &QTcpServer::newConnection, this, &TestPeer::accept);
}

TestPeer::~TestPeer() {
    for (Connection* connection : std::as_const(connections_)) {
        if (connection->socket) {
            // The handlers hold the raw connection pointer, so they are cut off before it is
            // deleted.
            connection->socket->disconnect(this);
        }
        delete connection;
    }
}

void TestPeer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto* connection = new Connection;
        connection->socket = socket;
        connections_.append(connection);
        connect(socket, &QTcpSocket::readyRead, this,
                [socket, connection] { connection->received += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [socket, connection] {
            // Bytes may still be unread when the far side closes; they are taken in before the end
            // is marked.
            connection->received += socket->readAll();
            connection->endOfFile = true;
        });
    }
}

QByteArray TestPeer::received() const {
    return connections_.isEmpty() ? QByteArray() : connections_.last()->received;
}

QByteArray TestPeer::receivedOn(int index) const {
    return index < connections_.size() ? connections_[index]->received : QByteArray();
}

void TestPeer::clearReceived() {
    for (Connection* connection : std::as_const(connections_)) {
        connection->received.clear();
    }
}

bool TestPeer::waitForReceivedSize(qsizetype bytes, int timeoutMs) const {
    return QTest::qWaitFor(
        [&] { return !connections_.isEmpty() && connections_.last()->received.size() >= bytes; },
        timeoutMs);
}

bool TestPeer::waitForReceivedContaining(const QByteArray& text, int timeoutMs) const {
    return QTest::qWaitFor(
        [&] { return !connections_.isEmpty() && connections_.last()->received.contains(text); },
        timeoutMs);
}

bool TestPeer::waitForConnections(int count, int timeoutMs) const {
    return QTest::qWaitFor([&] { return connections_.size() >= count; }, timeoutMs);
}

bool TestPeer::sawEndOfFile(int index) const {
    return index < connections_.size() && connections_[index]->endOfFile;
}

bool TestPeer::waitForEndOfFile(int index, int timeoutMs) const {
    return QTest::qWaitFor([&] { return sawEndOfFile(index); }, timeoutMs);
}

void TestPeer::send(const QByteArray& bytes) {
    // With no connection, or after its end of file, the bytes are dropped silently.
    if (!connections_.isEmpty() && connections_.last()->socket && !connections_.last()->endOfFile) {
        connections_.last()->socket->write(bytes);
        connections_.last()->socket->flush();
    }
}

void TestPeer::closeNewest() {
    if (!connections_.isEmpty() && connections_.last()->socket) {
        Connection* newest = connections_.last();
        // This also cuts off the handler that marks the end of file, so the flag is set by hand
        // below.
        newest->socket->disconnect(this);
        newest->socket->close();
        newest->endOfFile = true;
    }
}
