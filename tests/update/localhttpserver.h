#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A tiny HTTP server on 127.0.0.1 for the update tests. It runs in the test's own thread: the
// fetch under test serves events while it waits, which is what lets this server answer.
class LocalHttpServer : public QTcpServer {
    Q_OBJECT

public:
    explicit LocalHttpServer(QObject* parent = nullptr);

    // Listens on a free loopback port.
    bool start();
    QUrl url(const QString& path = QStringLiteral("/plen_release_info.html")) const;

    // The bytes written back for every request, sent whole, after which the connection closes.
    void setReply(const QByteArray& raw) { reply_ = raw; }
    // Accept and read requests but never answer them.
    void setSilent(bool silent) { silent_ = silent; }
    // Write the reply but leave the connection open, as a server that stalls mid-body does.
    void setKeepOpen(bool keepOpen) { keepOpen_ = keepOpen; }
    // Runs once a request head has arrived, before the reply is written.
    void setOnRequest(std::function<void()> callback) { onRequest_ = std::move(callback); }

    // The request line ("GET /path HTTP/1.1") of every request received so far.
    const QList<QByteArray>& requestLines() const { return requestLines_; }
    // The whole head of every request, request line and header lines, without the blank line.
    const QList<QByteArray>& requestHeads() const { return requestHeads_; }
    // Connections accepted so far, answered or not.
    int connectionCount() const { return connections_; }

    static QByteArray httpReply(int status, const QByteArray& reason, const QByteArray& body,
                                const QByteArray& extraHeaders = {});
    static QByteArray page200(const QByteArray& body) { return httpReply(200, "OK", body); }

private:
    void serve(QTcpSocket* socket);

    QHash<QTcpSocket*, QByteArray> partialHeads_;
    QByteArray reply_;
    bool silent_ = false;
    bool keepOpen_ = false;
    std::function<void()> onRequest_;
    QList<QByteArray> requestLines_;
    QList<QByteArray> requestHeads_;
    int connections_ = 0;
};
