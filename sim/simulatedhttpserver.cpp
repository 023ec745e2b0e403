/*
 * Serves small resources over HTTP: answer() waits until a whole request head has arrived, notes
 * the request line, asks the resolver for the path and closes the connection after one response.
 * Without a resolver every path is unknown. The mutex guards only requests_, which other threads
 * may read while the server's own thread appends.
 */
#include "simulatedhttpserver.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr qsizetype LongestRequestHead = 16 * 1024;

// Content-Length gives the full body size even when the body is left out, as a HEAD response
// should.
QByteArray response(const QByteArray& status, const QByteArray& contentType, const QByteArray& body,
                    bool withBody) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + (withBody ? body : QByteArray());
}

}  // namespace

SimulatedHttpServer::SimulatedHttpServer(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &SimulatedHttpServer::acceptConnections);
}

bool SimulatedHttpServer::listen(const QHostAddress& address, quint16 port) {
    server_->close();
    return server_->listen(address, port);
}

void SimulatedHttpServer::close() {
    server_->close();
}

bool SimulatedHttpServer::isListening() const {
    return server_->isListening();
}

quint16 SimulatedHttpServer::port() const {
    return server_->serverPort();
}

QString SimulatedHttpServer::errorString() const {
    return server_->errorString();
}

QList<QByteArray> SimulatedHttpServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

void SimulatedHttpServer::clearRequests() {
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

void SimulatedHttpServer::acceptConnections() {
    while (QTcpSocket* client = server_->nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { answer(client); });
    }
}

void SimulatedHttpServer::answer(QTcpSocket* client) {
    // peek() leaves the bytes in the socket, so each readyRead sees the head from its start until
    // the blank line is there. A head that fills 16 KiB without one ends the connection
    // unanswered.
    const QByteArray head = client->peek(LongestRequestHead);
    if (!head.contains("\r\n\r\n")) {
        if (head.size() >= LongestRequestHead) {
            client->abort();
        }
        return;
    }
    client->readAll();
    // Later bytes get no second answer; the deleteLater connection stays, because its receiver is
    // the socket itself.
    client->disconnect(this);  // one request per connection
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    {
        // Locked for the append alone, so the resolver runs without the lock.
        QMutexLocker lock(&mutex_);
        requests_.append(requestLine);
    }
    const QList<QByteArray> parts = requestLine.split(' ');
    const QByteArray method = parts.value(0);
    QByteArray path = parts.value(1);
    if (const qsizetype query = path.indexOf('?'); query >= 0) {
        path.truncate(query);  // a cache-busting query names the same picture
    }
    std::optional<HttpResource> resource;
    if (resolver_ && (method == "GET" || method == "HEAD")) {
        resource = resolver_(path);
    }
    const bool withBody = method != "HEAD";
    if (method != "GET" && method != "HEAD") {
        client->write(response("405 Method Not Allowed", "text/plain", "GET only\n", true));
    } else if (resource) {
        client->write(response("200 OK", resource->contentType, resource->body, withBody));
    } else {
        client->write(response("404 Not Found", "text/plain", "not found\n", withBody));
    }
    // Closes only after the response written above has been sent.
    client->disconnectFromHost();
}
