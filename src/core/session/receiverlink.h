#pragma once

#include "lineframer.h"
#include "reconnectschedule.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QSocketNotifier;

// The connection to the receiver: the only place that knows its socket. It makes the socket
// (non-blocking, with keep-alive and the user time-out that find a vanished receiver), connects
// it, sends command lines, reads and cuts the received bytes into lines, tells which errors end
// the link, and gets back to the receiver by itself after a loss. Nothing here waits: connects
// and reads finish on socket events and timers, and say so with signals.
class ReceiverLink : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype ReadBufferSize = 16384;
    // A read with nothing waiting gives the receiver this long for its first byte.
    static constexpr int ReadWaitMs = 100;
    // Connect gives up as the system's user time-out would; an automatic attempt sooner.
    static constexpr int ConnectLimitMs = 8000;
    static constexpr int AttemptLimitMs = 3000;

    // What one send or one read came to.
    struct Outcome {
        qint64 count = 0;       // bytes sent or read; negative on an error or an empty read
        int error = 0;          // the system's error code when count is negative
        bool endsLink = false;  // the connection is gone (a read of 0: the receiver closed it)
    };

    explicit ReceiverLink(QObject* parent = nullptr);
    ~ReceiverLink() override;

    // Connect's way: lets the previous connection go, makes a new socket and starts connecting it
    // to the address (dotted IPv4 only) and port; opened() or openFailed() follows. A socket that
    // failed to connect is kept, and what is sent on it fails. Automatic attempts stop.
    void open(const QString& address, quint16 port);
    bool isOpening() const { return writeNotifier_ != nullptr || openingNow_; }
    // A socket was made, connected or not.
    bool hasSocket() const { return Sock >= 0; }
    void close();

    // One command line, its carriage return included, in one send call.
    Outcome send(const QByteArray& line);
    // One read of at most ReadBufferSize bytes: what is waiting, or the first bytes to come within
    // ReadWaitMs. readDone() follows, at once when bytes are waiting; then takeLines() hands out
    // the lines the read completed.
    void startRead();
    bool isReading() const { return readNotifier_ != nullptr; }
    void takeLines(const std::function<void(const QByteArray&)>& onLine,
                   const std::function<void()>& onDropped);
    // The received bytes since the last carriage return. A new connection starts with none.
    QByteArray partialLine() const { return RxLine.pending(); }

    // --- Getting back to the receiver after a loss ---
    void setAutoReconnect(bool on) { autoReconnect_ = on; }
    bool autoReconnects() const { return autoReconnect_; }
    // Tests run the schedule faster: this many milliseconds make one of its seconds.
    void setScheduleSecond(int milliseconds) { scheduleSecondMs_ = milliseconds; }
    // A link to this receiver is up and established.
    void established(const QString& address, quint16 port);
    // The receiver sent something on the open link.
    void answered() { schedule_.answered(); }
    // The link that was up is gone: the socket is closed, and unless switched off (or `retry` is
    // false) the attempts begin after the first pause.
    ReconnectSchedule::Loss lost(bool retry);
    // No more attempts until the next loss; one under way is abandoned.
    void stopReconnecting();
    bool isReconnecting() const { return pause_.isActive() || (attempt_ > 0 && isOpening()); }

signals:
    void opened();
    void openFailed(int error);
    void readDone(ReceiverLink::Outcome outcome);
    // An automatic attempt connected: the link is open again. `attempt` counts from 1 after
    // each loss.
    void reconnected(int attempt);
    void attemptFailed(int attempt, int error, int nextPauseSeconds);

private:
    void startOpen(const QString& address, quint16 port, int limitMs);
    void checkConnect();
    void finishOpen(int error);
    void attemptNow();
    void readNow();
    void stopReading();
    void stopOpening();
    qint64 scheduleNow() const { return clock_.elapsed() * 1000 / scheduleSecondMs_; }

    int Sock = -1;
    QByteArray RxBuffer;
    LineFramer RxLine;
    qint64 lastCount_ = 0;
    QSocketNotifier* writeNotifier_ = nullptr;
    QSocketNotifier* readNotifier_ = nullptr;
    QTimer openLimit_;
    QTimer readLimit_;
    bool openingNow_ = false;

    ReconnectSchedule schedule_;
    QElapsedTimer clock_;
    QTimer pause_;
    int attempt_ = 0;  // the automatic attempt under way or last made; 0: none since the loss
    bool autoReconnect_ = true;
    int scheduleSecondMs_ = 1000;
    QString address_;
    quint16 port_ = 0;
};
Q_DECLARE_METATYPE(ReceiverLink::Outcome)
