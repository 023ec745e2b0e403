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

    // The receiver's web server and port-1255 interface (see ReceiverSimulator::listenHeos),
    // after start(). Each returns its port, or 0 when it could not listen.
    quint16 startHttp(quint16 port = 0);
    quint16 startHeos(quint16 port = 0);
    quint16 httpPort() const;
    quint16 heosPort() const;
    // Closes the port-1255 interface and its connections at once; startHeos(heosPort) opens it
    // again.
    void stopHeos();
    int heosClientCount() const;
    // The source stays as it is: a receiver of 2020 plays its streaming queue on "NET".
    void setModel(ReceiverModel model);
    QList<QByteArray> httpRequests() const;          // request lines, "GET /cover/1.png HTTP/1.1"
    QList<QByteArray> receivedHeosCommands() const;  // lines without their CR LF
    QList<QByteArray> unknownHeosCommands() const;
    void clearHeosRecord();
    bool waitForHeosCommand(const QByteArray& command, int timeoutMs = 5000,
                            int occurrences = 1) const;
    // Sends to every client of the port-1255 interface as they are ("\r\n" included or not).
    void pushHeosRaw(const QByteArray& bytes);

private:
    template <typename Fn>
    auto inSimulatorThread(Fn&& fn) const;

    QThread thread_;
    ReceiverSimulator* simulator_;
};
