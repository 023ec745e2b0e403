#pragma once

#include "discoveredreceiver.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QUdpSocket;

// One M-SEARCH datagram for searchTarget, addressed to host:port, asking devices to answer
// within two seconds.
QByteArray ssdpSearchRequest(const QHostAddress& host, quint16 port, QByteArrayView searchTarget);

// True when the URL names exactly this address as its host (no host name, nothing to resolve).
bool locationIsOnHost(const QUrl& location, const QHostAddress& host);

// Finds Denon and Marantz receivers on the local network with SSDP. start() sends the search
// and returns at once; for CollectMs answers are taken, and for each distinct answering address
// the description named by its first usable answer is fetched and checked. Everything runs in
// the caller's event loop; sockets and the HTTP client exist only while a search needs them.
//
// What is never done: fetching from any host but the one that answered, following redirects,
// reading more than MaxDescriptionBytes, unpacking a compressed description, waiting longer
// than FetchTimeoutMs for a description, or looking at more than MaxAddresses distinct
// answering addresses in one search.
class ReceiverDiscovery : public QObject {
    Q_OBJECT

public:
    static constexpr int CollectMs = 3000;
    static constexpr int FetchTimeoutMs = 3000;
    static constexpr qint64 MaxDescriptionBytes = 64 * 1024;
    static constexpr int MaxAddresses = 64;

    explicit ReceiverDiscovery(QObject* parent = nullptr);
    ~ReceiverDiscovery() override;

    // Where the search goes: the SSDP multicast group by default, or a single (loopback) host.
    void setTarget(const QHostAddress& address, quint16 port);
    QHostAddress targetAddress() const { return targetAddress_; }
    quint16 targetPort() const { return targetPort_; }
    // Shorter waits, for tests.
    void setTimings(int collectMs, int fetchTimeoutMs);

    // Starts a search; false (and nothing happens) while one is running.
    bool start();
    bool isRunning() const { return running_; }
    // The receivers confirmed by the current or last search, in entry order.
    QList<DiscoveredReceiver> receivers() const;

signals:
    void receiverFound(const DiscoveredReceiver& receiver);
    void finished();

private:
    void openSockets();
    void readAnswers(QUdpSocket* socket);
    void takeAnswer(const QByteArray& datagram, const QHostAddress& sender);
    void fetchDescription(const QHostAddress& sender, const QUrl& location);
    void descriptionArrived(QNetworkReply* reply, const QHostAddress& sender);
    void stopCollecting();
    void finishIfDone();

    QHostAddress targetAddress_;
    quint16 targetPort_;
    int collectMs_ = CollectMs;
    int fetchTimeoutMs_ = FetchTimeoutMs;

    bool running_ = false;
    bool collecting_ = false;
    QTimer collectTimer_;
    QList<QUdpSocket*> sockets_;
    QNetworkAccessManager* http_ = nullptr;
    QSet<QNetworkReply*> pendingFetches_;
    QSet<quint32> answeredAddresses_;  // IPv4 addresses that already had their answer taken
    QList<DiscoveredReceiver> receivers_;
};
