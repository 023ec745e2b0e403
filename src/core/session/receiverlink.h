#pragma once

#include "autoreconnect.h"
#include "lineframer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// The connection to the receiver: the only place that knows its socket. It makes the socket with
// the link's options (the receive time-out that bounds a read, keep-alive and the user time-out
// that find a vanished receiver), sends command lines, reads and cuts the received bytes into
// lines, tells which errors end the link, and gets back to the receiver by itself after a loss.
class ReceiverLink : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype ReadBufferSize = 16384;

    // What one send or one read came to.
    struct Outcome {
        qint64 count = 0;       // bytes sent or read; negative on an error or an empty read
        int error = 0;          // the system's error code when count is negative
        bool endsLink = false;  // the connection is gone (a read of 0: the receiver closed it)
    };

    explicit ReceiverLink(QObject* parent = nullptr);
    ~ReceiverLink() override;

    // Lets the previous connection go, makes a new socket and connects it to the address (dotted
    // IPv4 only) and port; waits until the system completes or refuses the connection. Returns 0
    // or the system's error code. A socket that failed to connect is kept: what is sent on it
    // fails. A new connection starts with no partial line.
    int open(const QString& address, quint16 port);
    // A socket was made, connected or not.
    bool hasSocket() const { return Sock >= 0; }
    void close();

    // One command line, its carriage return included, in one send call.
    Outcome send(const QByteArray& line);
    // One read of at most ReadBufferSize bytes, waiting up to the receive time-out; then
    // takeLines() hands out the lines it completed.
    Outcome receive();
    void takeLines(const std::function<void(const QByteArray&)>& onLine,
                   const std::function<void()>& onDropped);
    // The received bytes since the last carriage return.
    QByteArray partialLine() const { return RxLine.pending(); }

    // --- Getting back to the receiver after a loss ---
    void setAutoReconnect(bool on) { autoReconnect_ = on; }
    bool autoReconnects() const { return autoReconnect_; }
    // A link to this address is up and established; attempts stop.
    void established(const QString& address, quint16 port);
    // The receiver sent something on the open link.
    void answered() { reconnect_.linkAnswered(); }
    // The link that was up is gone: the socket is closed, and unless switched off (or stopped)
    // the attempts begin after the first pause.
    ReconnectSchedule::Loss lost(bool retry);
    // No more attempts until the next loss.
    void stopReconnecting() { reconnect_.stop(); }
    AutoReconnect& reconnect() { return reconnect_; }

signals:
    // An automatic attempt connected: the link is open again.
    void reconnected(int attempt);
    void attemptFailed(int attempt, int error, int nextPauseSeconds);

private:
    void adopt(int sock);

    int Sock = -1;
    QByteArray RxBuffer;
    LineFramer RxLine;
    qint64 lastCount_ = 0;
    AutoReconnect reconnect_;
    bool autoReconnect_ = true;
};
