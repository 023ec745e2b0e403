#pragma once

#include "reconnectschedule.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// Gets back to the receiver by itself after a link that was up has been lost: attempts to the
// same address and port after the pauses of ReconnectSchedule, each a connect driven by the event
// loop with a limit of 3 s, so the window never waits on one. The owner tells it when a link
// opens and when it is lost, and takes over the socket of a successful attempt.
class AutoReconnect : public QObject {
    Q_OBJECT
public:
    static constexpr int AttemptLimitMs = 3000;

    explicit AutoReconnect(QObject* parent = nullptr);
    ~AutoReconnect() override;

    // A link to this receiver is up (made by hand or by an attempt); attempts stop.
    void linkOpened(const QString& address, quint16 port);
    // The receiver sent something on the open link.
    void linkAnswered() { schedule_.answered(); }
    // The link was lost; what the schedule makes of it.
    ReconnectSchedule::Loss linkLost();
    // Starts the pause before the next attempt.
    void retryLater();
    // No more attempts; an attempt under way is abandoned and its socket closed.
    void stop();
    bool isActive() const;
    // Tests run the schedule faster: this many milliseconds make one of its seconds.
    void setMillisecondsPerSecond(int milliseconds) { msPerSecond_ = milliseconds; }

signals:
    // `sock` is connected, in blocking mode, with the link's options; it now belongs to the
    // receiver of the signal. `attempt` counts from 1 after each loss.
    void connected(int sock, int attempt);
    void attemptFailed(int attempt, int error, int nextPauseSeconds);

private:
    void startAttempt();
    void checkAttempt();
    void failAttempt(int error);
    void abandonAttempt();
    qint64 now() const { return clock_.elapsed() * 1000 / msPerSecond_; }

    ReconnectSchedule schedule_;
    QElapsedTimer clock_;
    QTimer pause_;
    QTimer limit_;
    QSocketNotifier* notifier_ = nullptr;
    int sock_ = -1;
    int attempt_ = 0;
    QString address_;
    quint16 port_ = 0;
    int msPerSecond_ = 1000;
};
