#pragma once

#include "simulatedheosplayer.h"
#include "simulatedstate.h"
#include "simulatorrecord.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The receiver's port-1255 interface of a receiver of 2020: command lines
// "heos://group/command?arg=value" ended by CR LF, each answered with one JSON object, and
// events for the clients that asked for them. It knows two players: the receiver itself, at the
// address the server listens on, and a second one elsewhere in the home, listed first.
class SimulatedHeosServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 ReceiverPid = 1428418331;
    static constexpr qint64 OtherPid = -1796437165;  // real players' ids are often negative
    static constexpr int MaxClients = 32;
    static constexpr int InterimDelayMs = 40;  // between "command under process" and the answer
    static constexpr int ProgressIntervalMs = 1000;
    static constexpr qsizetype LongestLine = 64 * 1024;
    // The account the interface reports as signed in; its reply carries it URL-encoded.
    static constexpr char AccountName[] = "Tom & Jerry = 100%";

    explicit SimulatedHeosServer(MsecClock clock = steadyClock(), QObject* parent = nullptr);
    ~SimulatedHeosServer() override;

    bool listen(const QHostAddress& address, quint16 port);  // port 0 takes a free port
    void close();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;

    // The receiver's own player, as get_players names it.
    void setPlayerName(const QString& name) { receiverName_ = name; }
    void setPlayerModel(const QString& model) { receiverModel_ = model; }
    // Where the receiver's web server keeps the pictures: "http://127.0.0.1:8080/cover/".
    void setCoverBaseUrl(const QString& url) { coverBaseUrl_ = url; }
    // The receiver's input changed (or its name): what the receiver's player plays follows.
    void followInput(const QByteArray& code, const QByteArray& name);
    // The address of the second player, beside the listen address.
    static QHostAddress otherPlayerAddress(const QHostAddress& address);
    // The queue of the receiver's player, for tests that know what it plays.
    static QList<HeosMedia> receiverQueue();

    // Sends bytes to every client as they are, past the ordering of held answers.
    void pushRaw(const QByteArray& bytes);
    int clientCount() const { return int(clients_.size()); }
    // The command lines received, without line ends; lines that are no known command are marked
    // as not understood.
    SimulatorRecord& record() { return record_; }

signals:
    void lineReceived(const QByteArray& line, bool understood);

private:
    struct Client {
        QByteArray partial;
        bool events = false;     // registered for change events
        bool holding = false;    // an answer is on its way after "command under process"
        QList<QByteArray> held;  // lines that wait for it, in order
    };
    struct Answer {
        Answer(QJsonObject reply, bool interim = false, bool understood = true)
            : reply(std::move(reply)), interim(interim), understood(understood) {}
        QJsonObject reply;  // empty: nothing is answered
        bool interim;       // "command under process" first, the reply a moment later
        bool understood;
        QList<QJsonObject> events;
    };
    static constexpr bool HoldAnswer = true;

    void acceptConnections();
    void readClient(QTcpSocket* socket);
    void handleLine(QTcpSocket* socket, const QByteArray& line);
    Answer answer(QTcpSocket* socket, const QByteArray& line);
    Answer playerCommand(const QByteArray& command, const QHash<QByteArray, QByteArray>& args);
    SimulatedHeosPlayer* player(qint64 pid);
    QJsonObject playerInfo(const SimulatedHeosPlayer& player) const;
    void sendTo(QTcpSocket* socket, const QByteArray& line);
    void releaseHeld(QTcpSocket* socket);
    void broadcastEvents(const QList<QJsonObject>& events);
    void tick();

    QTcpServer* server_;
    QTimer* progressTimer_;
    MsecClock clock_;
    QHostAddress address_;
    QString receiverName_ = QStringLiteral("Living Room");
    QString receiverModel_ = QStringLiteral("Marantz SR6015");
    QString coverBaseUrl_;
    std::unique_ptr<SimulatedHeosPlayer> receiver_;
    std::unique_ptr<SimulatedHeosPlayer> other_;
    QHash<QTcpSocket*, Client> clients_;
    SimulatorRecord record_;
};
