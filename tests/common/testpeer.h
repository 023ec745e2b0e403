#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// A scripted receiver on 127.0.0.1 for window tests, in the test's own thread: the program never
// holds its event loop, so waiting here (which runs the event loop) lets both sides go on. It
// records what every connection sent, and sends whatever the test tells it to the newest one.
class TestPeer : public QObject {
public:
    TestPeer();
    ~TestPeer() override;
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    quint16 port() const { return port_; }

    // Bytes received on the newest connection (or on connection `index`).
    QByteArray received() const;
    QByteArray receivedOn(int index) const;
    void clearReceived();
    // Waits, running the event loop, until the newest connection has received at least `bytes`
    // in total.
    bool waitForReceivedSize(qsizetype bytes, int timeoutMs = 5000) const;
    bool waitForReceivedContaining(const QByteArray& text, int timeoutMs = 5000) const;

    int connectionCount() const { return int(connections_.size()); }
    bool waitForConnections(int count, int timeoutMs = 5000) const;
    // True once the program has closed connection `index` (the peer read end of file).
    bool sawEndOfFile(int index) const;
    bool waitForEndOfFile(int index, int timeoutMs = 5000) const;

    void send(const QByteArray& bytes);  // to the newest connection
    void closeNewest();                  // the receiver hangs up

private:
    struct Connection {
        QTcpSocket* socket = nullptr;
        QByteArray received;
        bool endOfFile = false;
    };
    void accept();

    QTcpServer* server_;
    quint16 port_ = 0;
    QList<Connection*> connections_;
};
