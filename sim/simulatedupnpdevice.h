#pragma once

#include "simulatedstate.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QUdpSocket;

// The receiver's UPnP face: answers SSDP M-SEARCH requests on a UDP port with a LOCATION that
// points at its device description, which it serves over HTTP on the same address.
class SimulatedUpnpDevice : public QObject {
    Q_OBJECT

public:
    explicit SimulatedUpnpDevice(QObject* parent = nullptr);

    void setFriendlyName(const QString& name) { friendlyName_ = name; }
    QString friendlyName() const { return friendlyName_; }
    void setMake(ReceiverMake make) { make_ = make; }

    // Listens for searches on address:ssdpPort (0 takes a free port) and serves the description
    // on a free TCP port of the same address. False when either port cannot be opened.
    bool start(const QHostAddress& address, quint16 ssdpPort);
    quint16 ssdpPort() const;
    quint16 httpPort() const;
    QString errorString() const { return error_; }

    QByteArray descriptionXml() const;
    int searchesAnswered() const { return searchesAnswered_; }

private:
    void readSearches();
    void serveDescription();

    QString friendlyName_ = QStringLiteral("Living Room");
    ReceiverMake make_ = ReceiverMake::Marantz;
    QHostAddress address_;
    QUdpSocket* ssdp_;
    QTcpServer* http_;
    QString error_;
    int searchesAnswered_ = 0;
};
