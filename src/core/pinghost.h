#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>

// Reachability probe: runs the system ping program once (one echo request) and trusts only its
// exit status. The program is looked up on PATH unless set to a path; tests point it at a stand-in.
enum class PingOutcome {
    Reply,        // exit status 0
    NoReply,      // any other exit status, or a host text that ping would read as an option
    CannotStart,  // the ping program could not be started
};

void setPingProgram(const QString& program);
QString pingProgram();

// Arguments for one probe: "-c 1 -W <seconds, rounded up, at least 1> <host>".
QStringList pingArguments(const QString& host, int timeoutMs);

PingOutcome probeHost(const QString& host, int timeoutMs);

// True when the host answered within the time-out.
inline bool PingHost(const QString& host, int timeoutMs) {
    return probeHost(host, timeoutMs) == PingOutcome::Reply;
}

// The same probe without waiting: the ping program runs beside the event loop and `done` is
// called with the outcome once it has exited. One probe at a time; start() while one runs
// abandons it.
class PingProbe : public QObject {
    Q_OBJECT
public:
    explicit PingProbe(QObject* parent = nullptr);
    ~PingProbe() override;

    void start(const QString& host, int timeoutMs, std::function<void(PingOutcome)> done);
    void abandon();
    bool isRunning() const { return done_ != nullptr; }

private:
    void finish(PingOutcome outcome);

    QProcess* process_ = nullptr;
    std::function<void(PingOutcome)> done_;
};
