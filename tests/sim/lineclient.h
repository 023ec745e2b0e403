#pragma once

#include <QByteArray>
#include <QList>

// A plain blocking TCP client on loopback, as a receiver remote would use: it sends command
// lines and reads what comes back, with deadlines so a silent peer cannot hang a test.
class LineClient {
public:
    LineClient() = default;
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    // Blocking connect; false with error() set when the system refused or failed it.
    bool connectTo(quint16 port, const char* address = "127.0.0.1");
    int error() const { return error_; }
    void close();  // orderly close: the peer sees the end of the stream

    bool send(const QByteArray& line);  // the line and one carriage return
    bool sendRaw(const QByteArray& bytes);

    // Reads until `count` bytes have arrived, then goes on while more keeps coming within
    // quietMs, so surplus bytes are caught too. Stops at the deadline or at the end of stream.
    QByteArray readReply(qsizetype count, int quietMs = 80, int timeoutMs = 3000);
    // Everything that arrives until nothing has come for quietMs.
    QByteArray readUntilQuiet(int quietMs = 150, int timeoutMs = 3000);
    // One element per receive call, until `total` bytes have arrived or the deadline passes.
    QList<QByteArray> readPieces(qsizetype total, int timeoutMs = 3000);
    // Sends a command and returns the carriage-return-terminated lines of its answer.
    QList<QByteArray> query(const QByteArray& command, int lineCount, int timeoutMs = 3000);
    // True when the peer ends the connection (end of stream or reset) before the deadline.
    bool waitForClose(int timeoutMs = 3000);
    bool peerClosed() const { return peerClosed_; }

private:
    // One receive call after waiting up to timeoutMs; empty on time-out or end of stream.
    QByteArray receiveOnce(int timeoutMs);

    int fd_ = -1;
    int error_ = 0;
    bool peerClosed_ = false;
    QByteArray unread_;  // bytes past the lines that query() returned
};
