#pragma once

#include "discoveredreceiver.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

// What the Avahi daemon tells about one resolved service: its instance name, the address it
// resolved to (in the daemon's text form) and its TXT record's strings.
struct AvahiAnswer {
    QString name;
    QString address;
    QList<QByteArray> txt;
};

// The receiver an answer describes: the name cleaned and cut as a device description's fields
// are, the model from the TXT key "am" (or "model" without it), the same cleaning. Nothing for an
// address that is not IPv4 (the receiver's control port is IPv4 only).
std::optional<DiscoveredReceiver> receiverFromAvahiAnswer(const AvahiAnswer& answer);

// Finds receivers that announce themselves over mDNS (service type "_heos-audio._tcp") by asking
// the desktop's Avahi daemon over the system D-Bus. start() returns at once; every call to the
// daemon is asynchronous, so a daemon that never answers costs the window nothing. For CollectMs
// new services are taken and resolved; when the time is over and the last resolution answered
// (or timed out), finished() is emitted. Without a system bus or an Avahi daemon, unavailable()
// tells why, once, and the search finishes.
//
// What is never done: resolving more than MaxServices services in one search, or listing an
// address twice.
class AvahiBrowser : public QObject {
    Q_OBJECT

public:
    static constexpr int CollectMs = 3000;
    static constexpr int CallTimeoutMs = 3000;
    static constexpr int MaxServices = 64;
    static constexpr const char* ServiceType = "_heos-audio._tcp";

    explicit AvahiBrowser(QObject* parent = nullptr);
    ~AvahiBrowser() override;

    // A shorter wait, for tests.
    void setCollectMs(int collectMs) { collectMs_ = collectMs; }

    // Starts a search; false (and nothing happens) while one is running.
    bool start();
    bool isRunning() const { return running_; }
    // The receivers found by the current or last search, in the order found.
    QList<DiscoveredReceiver> receivers() const { return receivers_; }

signals:
    void receiverFound(const DiscoveredReceiver& receiver);
    void unavailable(const QString& reason);
    void finished();

private slots:
    // The browser's signals, taken from any object path of the daemon: ItemNew can come before
    // the answer that names the browser's path, so the path is checked when it is known.
    void itemNew(const QDBusMessage& message);
    void browserFailed(const QDBusMessage& message);

private:
    void browserCreated(const QDBusMessage& reply);
    void takeItem(const QList<QVariant>& arguments);
    void resolved(const QDBusMessage& reply);
    void giveUp(const QString& reason);
    void stopCollecting();
    void finishIfDone();
    void listen(bool on);

    int collectMs_ = CollectMs;
    bool running_ = false;
    bool collecting_ = false;
    bool listening_ = false;
    int pendingCalls_ = 0;
    QTimer collectTimer_;
    QString browserPath_;
    QList<QDBusMessage> earlyItems_;  // before browserPath_ was known
    QSet<QString> seenServices_;
    QSet<quint32> listedAddresses_;
    QList<DiscoveredReceiver> receivers_;
};
