#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// What the server sends for a path.
struct HttpResource {
    QByteArray contentType;
    QByteArray body;
};

// The receiver's web server as far as pictures go: answers GET requests for the paths its
// resolver knows with 200, every other one with 404, one request per connection.
class SimulatedHttpServer : public QObject {
    Q_OBJECT
public:
    using Resolver = std::function<std::optional<HttpResource>(const QByteArray& path)>;

    explicit SimulatedHttpServer(QObject* parent = nullptr);

    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    bool listen(const QHostAddress& address, quint16 port);  // port 0 takes a free port
    void close();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;

    // The request lines received ("GET /NetAudio/art.asp-jpg HTTP/1.1"); any thread may read.
    QList<QByteArray> requests() const;
    void clearRequests();

private:
    void acceptConnections();
    void answer(QTcpSocket* client);

    QTcpServer* server_;
    Resolver resolver_;
    mutable QMutex mutex_;
    QList<QByteArray> requests_;
};
