#pragma once

#include "releasefetch.h"

#include <QList>
#include <QString>

#include <functional>

// What uses the network (the update check's page fetch and the receiver search) lives in a
// module of its own, libmerido-network.so, loaded the first time it is needed: a start without
// the update check then loads neither Qt Network nor the libraries it brings (Kerberos, proxy
// configuration). Only Qt Core types cross the module's edge.

// Where a receiver search asks by default: the SSDP multicast group.
inline constexpr char SsdpDefaultAddress[] = "239.255.255.250";
inline constexpr quint16 SsdpDefaultPort = 1900;

struct FoundReceiver {
    QString entryText;  // as the menu lists it: "friendlyName (modelName) - address"
    QString address;    // the IPv4 address in dotted form
};

// One receiver search engine (see ReceiverDiscovery): start() sends the search, the callbacks
// report each receiver confirmed and the end, from the caller's event loop.
class ReceiverSearch {
public:
    virtual ~ReceiverSearch() = default;
    // Where the search goes; address is an IPv4 address in dotted form.
    virtual void setTarget(const QString& address, quint16 port) = 0;
    // Starts a search; false (and nothing happens) while one is running.
    virtual bool start() = 0;
    virtual bool isRunning() const = 0;
    // The receivers confirmed by the current or last search, in entry order.
    virtual QList<FoundReceiver> receivers() const = 0;

    std::function<void(const FoundReceiver&)> receiverFound;
    std::function<void()> finished;
};

struct NetworkModule {
    int version;  // NetworkModuleVersion of the build that made the module
    FetchResult (*fetchPage)(const QUrl& url, int timeoutMs, qint64 maxBytes);
    ReceiverSearch* (*newReceiverSearch)();
};

// Changes whenever NetworkModule or ReceiverSearch changes, so a module from another build is
// refused rather than called wrongly.
inline constexpr int NetworkModuleVersion = 1;

// The module's file, looked for beside the program (the build tree, a copy in a folder of its
// own), in the program's library folder (installed: <prefix>/lib/merido), then where the
// system looks for libraries.
inline constexpr char NetworkModuleFile[] = "libmerido-network.so";

// Loads fileName and returns its table; null, with the reason in error, when it cannot be loaded
// or comes from another build.
const NetworkModule* loadNetworkModule(const char* fileName, QString* error);

// The program's module, loaded on the first call; null (and the reason in error, if given) when
// it is missing.
const NetworkModule* networkModule(QString* error = nullptr);

// The update check's fetch through the module; a failed fetch naming the reason when the module
// is missing.
FetchResult fetchPageThroughModule(const QUrl& url, int timeoutMs = ReleaseFetchTimeoutMs,
                                   qint64 maxBytes = ReleaseFetchMaxBytes);

// True for an IPv4 address in dotted form ("192.0.2.1"); what a search target must be.
bool isDottedIpv4Address(const QString& text);
