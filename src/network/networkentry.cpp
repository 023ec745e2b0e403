// The module's one exported symbol and the classes behind the program's interface to it
// (networkmodule.h): each hands the signals of the class it wraps to the callbacks it was given.
#include "coverartfetch.h"
#include "networkmodule.h"
#include "receiverdiscovery.h"
#include "releasefetch.h"
#include "ssdpmessage.h"

namespace {

// Owns its fetcher by value, so destroying this object also abandons a fetch under way, without a
// callback.
class ModuleCoverFetch final : public CoverFetch {
public:
    explicit ModuleCoverFetch(Finished finished) {
        // The fetcher is sender and context at once: the callback runs in its thread and the
        // connection ends with it.
        QObject::connect(&fetch_, &CoverArtFetch::finished, &fetch_, std::move(finished));
    }
    void fetch(const QUrl& url, quint64 tag) override { fetch_.fetch(url, tag); }
    void abandon() override { fetch_.abandon(); }

private:
    CoverArtFetch fetch_;
};

// Owns the search in the same way. The callbacks are connected at construction, before start() can
// be called, so no result can precede them.
class ModuleReceiverSearch final : public ReceiverSearch {
public:
    ModuleReceiverSearch(Found found, Finished finished) {
        QObject::connect(&discovery_, &ReceiverDiscovery::receiverFound, &discovery_,
                         std::move(found));
        QObject::connect(&discovery_, &ReceiverDiscovery::finished, &discovery_,
                         std::move(finished));
    }
    bool start(const QString& address, quint16 port) override {
        const std::optional<quint32> ipv4 = dottedIpv4Address(address);
        // Both refusals come before setTarget(), so a call made during a search leaves its target
        // unchanged.
        if (!ipv4 || discovery_.isRunning()) {
            return false;
        }
        discovery_.setTarget(QHostAddress(*ipv4), port);
        return discovery_.start();
    }
    bool isRunning() const override { return discovery_.isRunning(); }

private:
    ReceiverDiscovery discovery_;
};

// Holds no state itself; each fetch or search object it makes belongs to the caller.
class Module final : public NetworkModule {
public:
    FetchResult fetchPage(const QUrl& url, int timeoutMs, qint64 maxBytes) override {
        // The leading :: names the free function. Without it the call would find this method and
        // recurse without end.
        return ::fetchPage(url, timeoutMs, maxBytes);
    }
    std::unique_ptr<CoverFetch> newCoverFetch(CoverFetch::Finished finished) override {
        return std::make_unique<ModuleCoverFetch>(std::move(finished));
    }
    std::unique_ptr<ReceiverSearch> newReceiverSearch(ReceiverSearch::Found found,
                                                      ReceiverSearch::Finished finished) override {
        return std::make_unique<ModuleReceiverSearch>(std::move(found), std::move(finished));
    }
};

}  // namespace

// Returns null unless the caller asks for exactly the interface version built in here, so a
// mismatch has to be handled before any call through the pointer.
extern "C" Q_DECL_EXPORT NetworkModule* merido_network_module(int interfaceVersion) {
    // One object for all callers, made on the first call; it stays the module's and must not be
    // deleted.
    static Module module;
    return interfaceVersion == NetworkModule::InterfaceVersion ? &module : nullptr;
}
