/*
 * Searches for receivers through the Avahi daemon in asynchronous steps: start() asks for a
 * service browser, its ItemNew signals name services, and each new service is resolved to an
 * address and TXT strings that become a DiscoveredReceiver. collecting_ is true while new services
 * are taken; running_ stays true beyond that, while calls counted in pendingCalls_ are unanswered.
 * finishIfDone() emits finished() once collecting is over and that count is zero. browserPath_
 * ties signals to the current search, and items that arrive before it is known wait in
 * earlyItems_.
 */
#include "avahibrowser.h"

#include "devicedescription.h"
#include "ssdpmessage.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString AvahiService = QStringLiteral("org.freedesktop.Avahi");
const QString ServerInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString BrowserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");
// Avahi's numbers: any interface, and IPv4 for both the service and its address.
constexpr qint32 AnyInterface = -1;
constexpr qint32 ProtocolIPv4 = 0;

// A TXT string "key=value"; keys compare without letter case.
std::optional<QByteArray> txtValue(const QList<QByteArray>& txt, QByteArrayView key) {
    for (const QByteArray& entry : txt) {
        // An entry without '=' or with an empty key is skipped, and the first match wins. For the
        // key "am", "AM=X" has its '=' at index 2 and yields "X", while "am=" yields an empty
        // value, not nullopt.
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0 &&
            QByteArrayView(entry).first(equals).compare(key, Qt::CaseInsensitive) == 0) {
            return entry.mid(equals + 1);
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<DiscoveredReceiver> receiverFromAvahiAnswer(const AvahiAnswer& answer) {
    // Only the dotted IPv4 form is taken; anything the daemon might say beyond it is not.
    const std::optional<quint32> address = dottedIpv4Address(answer.address);
    if (!address) {
        return std::nullopt;
    }
    DiscoveredReceiver receiver;
    receiver.address = *address;
    // The longest name DNS allows is 63 bytes a label; clean only a bounded head of what came.
    receiver.description.friendlyName =
        cleanedDeviceField(answer.name.left(4 * DeviceFieldMaxChars));
    std::optional<QByteArray> model = txtValue(answer.txt, "am");
    // An empty "am" counts as absent. Without either key the receiver is still returned, with no
    // model name set.
    if (!model || model->isEmpty()) {
        model = txtValue(answer.txt, "model");
    }
    // UTF-8 takes at most four bytes a character, so the bounded head holds at least
    // DeviceFieldMaxChars characters if the value is that long.
    if (model) {
        receiver.description.modelName =
            cleanedDeviceField(QString::fromUtf8(model->left(4 * DeviceFieldMaxChars)));
    }
    return receiver;
}

AvahiBrowser::AvahiBrowser(QObject* parent) : QObject(parent) {
    collectTimer_.setSingleShot(true);
    connect(&collectTimer_, &QTimer::timeout, this, &AvahiBrowser::stopCollecting);
}

AvahiBrowser::~AvahiBrowser() {
    listen(false);
}

void AvahiBrowser::listen(bool on) {
    if (on == listening_) {
        return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (on) {
        listening_ =
            bus.connect(AvahiService, QString(), BrowserInterface, QStringLiteral("ItemNew"), this,
                        SLOT(itemNew(QDBusMessage))) &&
            bus.connect(AvahiService, QString(), BrowserInterface, QStringLiteral("Failure"), this,
                        SLOT(browserFailed(QDBusMessage)));
        return;
    }
    bus.disconnect(AvahiService, QString(), BrowserInterface, QStringLiteral("ItemNew"), this,
                   SLOT(itemNew(QDBusMessage)));
    bus.disconnect(AvahiService, QString(), BrowserInterface, QStringLiteral("Failure"), this,
                   SLOT(browserFailed(QDBusMessage)));
    listening_ = false;
}

bool AvahiBrowser::start() {
    if (running_) {
        return false;
    }
    // pendingCalls_ needs no reset: running_ becomes false only when the count is zero.
    running_ = true;
    collecting_ = true;
    // An empty path means "not known yet" to itemNew(), so the last search's path must not remain.
    browserPath_.clear();
    earlyItems_.clear();
    seenServices_.clear();
    listedAddresses_.clear();
    receivers_.clear();
    // The time runs from here, so the daemon's delay in creating the browser is part of it.
    collectTimer_.start(collectMs_);

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        // Told from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(
            this, [this] { giveUp(QStringLiteral("no system bus")); }, Qt::QueuedConnection);
        return true;
    }
    // Subscribed before the browser is requested, or the first ItemNew signals could be missed.
    listen(true);
    QDBusMessage call = QDBusMessage::createMethodCall(
        AvahiService, QStringLiteral("/"), ServerInterface, QStringLiteral("ServiceBrowserNew"));
    call << AnyInterface << ProtocolIPv4 << QString::fromLatin1(ServiceType) << QString()
         << quint32(0);
    // The creation call is counted too, so the search cannot finish before the answer, whose
    // browser may still have to be freed.
    ++pendingCalls_;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Lowered before the reply is handled, because browserCreated() can reach finishIfDone(),
        // which does nothing while a call is pending.
        --pendingCalls_;
        browserCreated(w->reply());
    });
    return true;
}

void AvahiBrowser::browserCreated(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        giveUp(reply.errorName().isEmpty() ? QStringLiteral("no answer") : reply.errorName());
        return;
    }
    browserPath_ = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (!collecting_) {
        // The search ended before the daemon answered: the browser is not needed any more.
        QDBusConnection::systemBus().asyncCall(QDBusMessage::createMethodCall(
            AvahiService, browserPath_, BrowserInterface, QStringLiteral("Free")));
        finishIfDone();
        return;
    }
    const QList<QDBusMessage> early = std::exchange(earlyItems_, {});
    for (const QDBusMessage& item : early) {
        // Signals are accepted from any object path, so items of another browser may have been
        // kept and are dropped here.
        if (item.path() == browserPath_) {
            takeItem(item.arguments());
        }
    }
}

void AvahiBrowser::itemNew(const QDBusMessage& message) {
    if (!collecting_) {
        return;
    }
    if (browserPath_.isEmpty()) {
        // The same limit as for resolutions bounds what is stored while the path is unknown.
        if (earlyItems_.size() < MaxServices) {
            earlyItems_.append(message);
        }
        return;
    }
    if (message.path() == browserPath_) {
        takeItem(message.arguments());
    }
}

void AvahiBrowser::browserFailed(const QDBusMessage& message) {
    if (collecting_ && !browserPath_.isEmpty() && message.path() == browserPath_) {
        // value(0) gives an invalid QVariant when there is no argument, so the reason is then an
        // empty string.
        giveUp(message.arguments().value(0).toString().left(DeviceFieldMaxChars));
    }
}

// ItemNew(interface, protocol, name, type, domain, flags)
void AvahiBrowser::takeItem(const QList<QVariant>& arguments) {
    // The flags, the sixth argument, are not used, so five are enough.
    if (arguments.size() < 5 || seenServices_.size() >= MaxServices) {
        return;
    }
    const qint32 interface = arguments.at(0).toInt();
    const qint32 protocol = arguments.at(1).toInt();
    const QString name = arguments.at(2).toString();
    const QString type = arguments.at(3).toString();
    const QString domain = arguments.at(4).toString();
    // The same service is told once on every interface it is seen on; one resolution is enough.
    const QString key = name + u'\n' + domain;
    // The line break keeps name and domain apart in the key. The type is left out because the
    // browser was created for one ServiceType.
    if (seenServices_.contains(key)) {
        return;
    }
    // Marked before the answer is known: a service that fails to resolve is not tried again in
    // this search and still counts towards MaxServices.
    seenServices_.insert(key);
    QDBusMessage call = QDBusMessage::createMethodCall(
        AvahiService, QStringLiteral("/"), ServerInterface, QStringLiteral("ResolveService"));
    call << interface << protocol << name << type << domain << ProtocolIPv4 << quint32(0);
    ++pendingCalls_;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        --pendingCalls_;
        // The result is handled before the check for the end, so receiverFound() for the last
        // service comes before finished().
        resolved(w->reply());
        finishIfDone();
    });
}

// ResolveService answers (interface, protocol, name, type, domain, host, address protocol,
// address, port, txt, flags).
void AvahiBrowser::resolved(const QDBusMessage& reply) {
    const QList<QVariant> arguments = reply.arguments();
    // Index 9, the TXT record, is the last one read. An error or a timeout just drops this
    // service. Answers that come after collecting has ended are still taken.
    if (!running_ || reply.type() != QDBusMessage::ReplyMessage || arguments.size() < 10) {
        return;
    }
    AvahiAnswer answer;
    answer.name = arguments.at(2).toString();
    answer.address = arguments.at(7).toString();
    answer.txt = qdbus_cast<QList<QByteArray>>(arguments.at(9));
    const std::optional<DiscoveredReceiver> receiver = receiverFromAvahiAnswer(answer);
    // Two services at one address give one receiver, described by whichever was resolved first.
    if (!receiver || listedAddresses_.contains(receiver->address)) {
        return;
    }
    // Recorded before the signal, so a slot that calls receivers() already finds the new entry.
    listedAddresses_.insert(receiver->address);
    receivers_.append(*receiver);
    emit receiverFound(*receiver);
}

void AvahiBrowser::giveUp(const QString& reason) {
    if (!running_) {
        return;
    }
    emit unavailable(reason);
    stopCollecting();
}

void AvahiBrowser::stopCollecting() {
    if (!collecting_) {
        return;
    }
    collecting_ = false;
    collectTimer_.stop();
    earlyItems_.clear();
    listen(false);
    // If the path is still unknown, browserCreated() frees the browser when the answer comes.
    if (!browserPath_.isEmpty()) {
        QDBusConnection::systemBus().asyncCall(QDBusMessage::createMethodCall(
            AvahiService, browserPath_, BrowserInterface, QStringLiteral("Free")));
    }
    // Kept last, because a slot on finished() may call start(), which sets up the same members for
    // a new search.
    finishIfDone();
}

void AvahiBrowser::finishIfDone() {
    if (!running_ || collecting_ || pendingCalls_ > 0) {
        return;
    }
    // Cleared before the signal, so that such a slot's start() is not refused.
    running_ = false;
    emit finished();
}
