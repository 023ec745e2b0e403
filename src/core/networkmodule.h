#pragma once

#include "discoveredreceiver.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// What needs Qt Network (the update check's page fetch, the cover art and the SSDP search) lives
// in a module of its own, merido-network, loaded at the first use: Qt Network and the libraries
// it brings cost start-up time and memory that nothing before the window needs. Across the
// boundary only these abstract classes, Qt Core types and std::function callbacks pass; the
// program refers to no symbol of the module but its one entry point, found at run time.

// Longest wait for the whole release page: a server that accepts and then stays silent must not
// hold the update window (and with it the program's start-up) forever.
inline constexpr int ReleaseFetchTimeoutMs = 10000;
// Largest release page accepted; a page bigger than this is not a release-information page.
inline constexpr qint64 ReleaseFetchMaxBytes = 1024 * 1024;

struct FetchResult {
    bool ok = false;
    QString body;   // the reply body decoded as UTF-8; empty unless ok
    QString error;  // why the fetch failed; empty when ok
};

// Fetches one cover picture at a time (see CoverArtFetch); a newer fetch abandons the one under
// way. The result comes to the callback given when it was made: the picture's bytes, or empty
// when the fetch failed.
class CoverFetch {
public:
    using Finished = std::function<void(quint64 tag, const QByteArray& bytes)>;
    virtual ~CoverFetch() = default;
    virtual void fetch(const QUrl& url, quint64 tag) = 0;
    virtual void abandon() = 0;
};

// Searches for receivers with SSDP (see ReceiverDiscovery); each confirmed receiver and the end
// of the search come to the callbacks given when it was made.
class ReceiverSearch {
public:
    using Found = std::function<void(const DiscoveredReceiver& receiver)>;
    using Finished = std::function<void()>;
    virtual ~ReceiverSearch() = default;
    // Starts a search sent to a dotted IPv4 address (the SSDP group, or one host) and port;
    // false (and nothing happens) while one is running or when the address is not one.
    virtual bool start(const QString& address, quint16 port) = 0;
    virtual bool isRunning() const = 0;
};

class NetworkModule {
public:
    // Raised whenever the classes above change, so that a module of another build is refused.
    static constexpr int InterfaceVersion = 1;

    // One HTTP GET of an http URL, blocking the caller until the reply is complete (see
    // fetchPage).
    virtual FetchResult fetchPage(const QUrl& url, int timeoutMs, qint64 maxBytes) = 0;
    virtual std::unique_ptr<CoverFetch> newCoverFetch(CoverFetch::Finished finished) = 0;
    virtual std::unique_ptr<ReceiverSearch> newReceiverSearch(
        ReceiverSearch::Found found, ReceiverSearch::Finished finished) = 0;

protected:
    ~NetworkModule() = default;
};

// The module's entry point, the only symbol it exports: its one NetworkModule, or null when
// the program was built with another InterfaceVersion.
#define MERIDO_NETWORK_ENTRY "merido_network_module"
using NetworkModuleEntry = NetworkModule* (*)(int interfaceVersion);

// The module, loaded at the first call from beside the program, from the installed library
// folder (../lib/merido/ from the program's folder), or from where the build made it; null when
// it cannot be loaded: the diagnostic log then says why, once.
NetworkModule* networkModule();
// Where that one line goes; the program sets its diagnostic log, and an empty function stops.
void setNetworkModuleLog(std::function<void(const QString&)> log);
