#pragma once

#include "simulatedreceiver.h"
#include "simulatedstate.h"
#include "simulatorfaults.h"
#include "simulatorrecord.h"

#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>

class QTcpServer;
class QTcpSocket;
class QTimer;
class SimulatedHeosServer;
class SimulatedHttpServer;

// A network receiver on a loopback TCP port: it serves one control connection at a time,
// records what it receives, answers in the receiver's line forms and can misbehave on request.
// Lives in one thread; see SimulatorRunner for use from others.
class ReceiverSimulator : public QObject {
    Q_OBJECT
public:
    // The clock drives the receiver's timed behaviour (disc play time, sleep timer).
    explicit ReceiverSimulator(QObject* parent = nullptr, MsecClock clock = steadyClock());
    ~ReceiverSimulator() override;

    // Loopback addresses only, as this is a test tool, or one of the test network 198.18.0.0/15
    // that a test gives a link inside a network namespace of its own. Port 0 takes a free port.
    static bool isTestAddress(const QHostAddress& address);
    bool listen(const QHostAddress& address, quint16 port);
    void close();  // stops listening and drops the client
    bool isListening() const;
    quint16 port() const { return port_; }
    QString errorString() const { return errorString_; }
    bool hasClient() const { return client_ != nullptr; }

    SimulatedState state() const { return receiver_.state(); }
    void setState(const SimulatedState& state);
    QList<QByteArray> displayRows() const { return receiver_.display().rows(); }
    SimulatorFaults faults() const { return faults_; }
    void setFaults(const SimulatorFaults& faults);

    // Closes the client's connection (after the partial line of the partial-close fault).
    void dropConnection();
    // Forgets its connection without a word, as a receiver that lost power: nothing is sent, and
    // the next connection is taken. True when the system let it drop the connection silently
    // (this needs CAP_NET_ADMIN). Otherwise the forgotten connection stays open, unread and
    // unanswered, until its client next sends: then it is reset, as a receiver's network stack
    // answers a connection it no longer knows once the power is back.
    bool forgetConnections();
    // Sends to the client as they are, past the content faults; a line gets its carriage return.
    void pushLine(const QByteArray& line);
    void pushRaw(const QByteArray& bytes);

    SimulatorRecord& record() { return record_; }

    // The receiver's web server (its cover art) and the port-1255 interface of a receiver of
    // 2020, on the address given to listen(), which comes first. Port 0 takes a free port. The
    // interface starts the web server on a free port if it does not run yet: it names pictures
    // there. close() stops both.
    bool listenHttp(quint16 port);
    bool listenHeos(quint16 port);
    SimulatedHttpServer& http() { return *http_; }
    SimulatedHeosServer& heos() { return *heos_; }

signals:
    void clientConnected();
    void clientDisconnected();
    void connectionRefused();  // a second client was turned away
    void lineReceived(const QByteArray& line, bool understood);

private:
    bool openServer();
    void acceptConnections();
    bool activeClientGone();
    void adopt(QTcpSocket* socket);
    void forgetClient();
    void hangUp();  // dropConnection(): the partial line, if the fault says so, then the close
    void dropForgotten(QTcpSocket* socket, bool reset);
    void readClient();
    void handleLine(const QByteArray& line);
    void sendReply(const QList<QByteArray>& lines);
    void queueOutput(const QByteArray& bytes);
    void writePending();
    QByteArray garbageLine();
    void scheduleTimedReports();
    void sendTimedReports();
    void updateHeos();  // the port-1255 interface follows the receiver's make and input

    QTcpServer* server_;
    QTimer* splitTimer_;
    QTimer* reportTimer_;  // the receiver's own reports as time passes (the sleep timer)
    QTcpSocket* client_ = nullptr;
    QList<QTcpSocket*> forgotten_;  // left open by forgetConnections without the privilege
    QByteArray partialLine_;
    QByteArray pendingOutput_;
    SimulatedReceiver receiver_;
    SimulatorFaults faults_;
    SimulatorRecord record_;
    SimulatedHttpServer* http_;
    SimulatedHeosServer* heos_;
    QHostAddress address_;
    quint16 port_ = 0;
    bool wantListening_ = false;
    QString errorString_;
    QRandomGenerator random_{2700};  // fixed seed: the same garbage on every run
};
