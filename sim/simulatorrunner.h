#pragma once

#include "simulatedstate.h"
#include "simulatorfaults.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QThread>

class ReceiverSimulator;

// Runs a ReceiverSimulator in a thread of its own, so that a client which blocks its thread in
// socket calls still gets answers. Every member may be called from any other thread.
class SimulatorRunner {
public:
    // The clock is read in the simulator's thread.
    explicit SimulatorRunner(MsecClock clock = steadyClock());
    ~SimulatorRunner();
    SimulatorRunner(const SimulatorRunner&) = delete;
    SimulatorRunner& operator=(const SimulatorRunner&) = delete;

    // Starts listening; port 0 takes a free port. Returns the port, or 0 when listening failed.
    quint16 start(quint16 port = 0,
                  const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    void stop();  // stops listening and drops the client; the record is kept
    quint16 port() const;
    bool hasClient() const;

    QByteArray receivedBytes() const;
    QList<QByteArray> receivedCommands() const;  // complete lines, without carriage returns
    QList<QByteArray> unknownCommands() const;
    void clearRecord();
    // True once `command` has been received `occurrences` times since the last clearRecord();
    // false when the deadline passes first. Processes the calling thread's events meanwhile.
    bool waitForCommand(const QByteArray& command, int timeoutMs = 5000, int occurrences = 1) const;

    SimulatedState state() const;
    void setState(const SimulatedState& state);
    void setMake(ReceiverMake make);
    QList<QByteArray> displayRows() const;  // what "NSE" would answer now
    void setFaults(const SimulatorFaults& faults);
    void dropConnection();
    bool forgetConnections();               // see ReceiverSimulator::forgetConnections
    void pushLine(const QByteArray& line);  // the carriage return is added
    void pushRaw(const QByteArray& bytes);

private:
    template <typename Fn>
    auto inSimulatorThread(Fn&& fn) const;

    QThread thread_;
    ReceiverSimulator* simulator_;
};
