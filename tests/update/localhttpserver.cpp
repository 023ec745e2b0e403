/*
 * Answers each HTTP request on a loopback port with one prepared reply. Bytes gather per socket
 * until the head is complete; serve() then records it, runs the callback and writes the reply,
 * unless the server is silent. The callback comes first, so it can still change the reply.
 */
#include "localhttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

LocalHttpServer::LocalHttpServer(QObject* parent) : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = nextPendingConnection()) {
            ++connections_;
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                partialHeads_.remove(socket);
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

bool LocalHttpServer::start() {
    // Port 0 lets the system choose; url() needs the result.
    return listen(QHostAddress::LocalHost, 0);
}

QUrl LocalHttpServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(serverPort());
    url.setPath(path);
    return url;
}

QByteArray LocalHttpServer::httpReply(int status, const QByteArray& reason, const QByteArray& body,
                                      const QByteArray& extraHeaders) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" +
           body;
}

void LocalHttpServer::serve(QTcpSocket* socket) {
    // Requests carry no body here, so the head's blank line ends one.
    QByteArray& head = partialHeads_[socket];
    head += socket->readAll();
    if (!head.contains("\r\n\r\n")) {
        return;
    }
    requestLines_.append(head.left(head.indexOf("\r\n")));
    requestHeads_.append(head.left(head.indexOf("\r\n\r\n")));
    // Cleared before the callback, which may run events that alter the hash behind this reference.
    head.clear();
    if (onRequest_) {
        onRequest_();
    }
    if (silent_) {
        return;
    }
    socket->write(reply_);
    if (!keepOpen_) {
        // Closes only after the pending bytes are written.
        socket->disconnectFromHost();
    }
}
