#pragma once

#include "heosprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// The second connection to the receiver, to its port-1255 interface: a non-blocking socket
// driven by the event loop beside the receiver link. A receiver that refuses it or does not
// answer within ConnectLimitMs has no such interface: one log line, and it is asked again at
// the next connect. A connection that was up and ends is logged and made again, never shown in
// a box. While nothing else goes out, a heart beat keeps it alive.
class HeosLink : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectLimitMs = 3000;
    static constexpr int HeartBeatMs = 30000;
    static constexpr int RetryPauseMs = 5000;
    static constexpr qsizetype ReadChunk = 16384;

    HeosLink(heos::Conversation& conversation, QObject* parent = nullptr);
    ~HeosLink() override;

    // Connects to the address (dotted IPv4) and port; any connection before is let go.
    void open(const QString& address, quint16 port);
    void close();
    bool isUp() const { return up_; }
    bool isOpening() const { return writeNotifier_ != nullptr; }
    QString address() const { return address_; }
    // One command, CR LF added; nothing while the connection is not up.
    void send(const QByteArray& command);

signals:
    void logLine(const QString& text);
    // The connection came up (true) or ended (false).
    void upChanged(bool up);

private:
    void startConnect();
    void checkConnect();
    void connectFailed(int error);
    void connected();
    void readNow();
    void lost(int error);
    void closeSocket();
    void sendAll(const QList<QByteArray>& commands);

    heos::Conversation& conversation_;
    int sock_ = -1;
    QSocketNotifier* writeNotifier_ = nullptr;
    QSocketNotifier* readNotifier_ = nullptr;
    QTimer connectLimit_;
    QTimer heartBeat_;
    QTimer retry_;
    QString address_;
    quint16 port_ = 0;
    bool up_ = false;
    bool wasUp_ = false;  // this address's interface answered before: a failure is retried
};
