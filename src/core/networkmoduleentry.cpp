// The network module's entry: the table the program finds with dlsym, and the receiver search
// engine behind the module's edge.
#include "networkmodule.h"
#include "receiverdiscovery.h"

#include <memory>

namespace {

// Wraps a ReceiverDiscovery so that its signals reach plain callbacks and its results leave as
// FoundReceiver texts. The constructor connects once, and the callbacks are looked at only when a
// signal arrives, so they may be set later or left empty. The discovery belongs to this object, so
// the connections that capture it end with it.
class DiscoverySearch : public ReceiverSearch {
public:
    DiscoverySearch() {
        QObject::connect(discovery_.get(), &ReceiverDiscovery::receiverFound,
                         [this](const DiscoveredReceiver& receiver) {
                             if (receiverFound) {
                                 receiverFound(found(receiver));
                             }
                         });
        QObject::connect(discovery_.get(), &ReceiverDiscovery::finished, [this] {
            if (finished) {
                finished();
            }
        });
    }

    void setTarget(const QString& address, quint16 port) override {
        discovery_->setTarget(QHostAddress(address), port);
    }
    bool start() override { return discovery_->start(); }
    bool isRunning() const override { return discovery_->isRunning(); }
    // Builds a new list at each call, so the caller's copy does not grow as further receivers are
    // found.
    QList<FoundReceiver> receivers() const override {
        QList<FoundReceiver> list;
        for (const DiscoveredReceiver& receiver : discovery_->receivers()) {
            list.append(found(receiver));
        }
        return list;
    }

private:
    static FoundReceiver found(const DiscoveredReceiver& receiver) {
        return {receiverEntryText(receiver), receiver.address.toString()};
    }

    std::unique_ptr<ReceiverDiscovery> discovery_ = std::make_unique<ReceiverDiscovery>();
};

FetchResult fetch(const QUrl& url, int timeoutMs, qint64 maxBytes) {
    return fetchPage(url, timeoutMs, maxBytes);
}

// Nothing here keeps the pointer; whoever asked for the search has to delete it.
ReceiverSearch* newSearch() {
    return new DiscoverySearch;
}

const NetworkModule Table{NetworkModuleVersion, &fetch, &newSearch};

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up by its plain text. The table is
// static and must not be deleted.
extern "C" Q_DECL_EXPORT const NetworkModule* merido_network_module() {
    return &Table;
}
