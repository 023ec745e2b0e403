#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// A scripted receiver on 127.0.0.1 for window tests. It runs in a thread of its own, because the
// program under test blocks its GUI thread in socket calls. It records what every connection
// sent, and sends whatever the test tells it to the newest connection.
class TestPeer {
public:
    TestPeer();
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    quint16 port() const { return port_; }

    // Bytes received on the newest connection (or on connection `index`).
    QByteArray received() const;
    QByteArray receivedOn(int index) const;
    void clearReceived();
    // Waits until the newest connection has received at least `bytes` in total.
    bool waitForReceivedSize(qsizetype bytes, int timeoutMs = 5000) const;
    bool waitForReceivedContaining(const QByteArray& text, int timeoutMs = 5000) const;

    int connectionCount() const;
    bool waitForConnections(int count, int timeoutMs = 5000) const;
    // True once the program has closed connection `index` (the peer read end of file).
    bool sawEndOfFile(int index) const;
    bool waitForEndOfFile(int index, int timeoutMs = 5000) const;

    void send(const QByteArray& bytes);  // to the newest connection
    void closeNewest();                  // the receiver hangs up

private:
    struct Connection {
        int fd = -1;
        QByteArray received;
        bool endOfFile = false;
    };
    void run();
    template <typename Pred>
    bool waitFor(Pred pred, int timeoutMs) const;

    int listenFd_ = -1;
    quint16 port_ = 0;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    QList<std::shared_ptr<Connection>> connections_;
    std::thread thread_;
};
