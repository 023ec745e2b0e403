/*
 * Runs a search in two overlapping phases. start() opens the sockets and sends the requests; until
 * the collect timer fires, readAnswers() and takeAnswer() filter the datagrams, and
 * fetchDescription() starts one HTTP fetch per accepted address. descriptionArrived() checks each
 * result and sorts confirmed receivers into receivers_. The search is over when the timer has
 * fired and pendingFetches_ is empty, whichever comes last; both paths call finishIfDone(), which
 * emits finished once per search.
 */
#include "receiverdiscovery.h"

#include "ssdpmessage.h"

#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUdpSocket>

#include <algorithm>

namespace {
// The request asks for the body as it is; one sent packed all the same is not read at all.
bool isUnencoded(const QNetworkReply& reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
    // A reply without the header counts as plain.
    return encoding.isEmpty() || encoding.compare("identity", Qt::CaseInsensitive) == 0;
}
}  // namespace

QByteArray ssdpSearchRequest(const QHostAddress& host, quint16 port, QByteArrayView searchTarget) {
    QByteArray request = "M-SEARCH * HTTP/1.1\r\nHOST: ";
    request += host.toString().toLatin1() + ':' + QByteArray::number(port) + "\r\n";
    // MX: 2 lets devices delay their answers by up to two seconds, which leaves one second of the
    // default 3000 ms collecting time for stragglers. The empty line ends the request.
    request += "MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: ";
    request += searchTarget.toByteArray() + "\r\n\r\n";
    return request;
}

bool locationIsOnHost(const QUrl& location, const QHostAddress& host) {
    // QHostAddress parses only literal addresses, so a host name becomes null and is refused
    // without a lookup. The null test also keeps two unusable addresses from comparing equal.
    const QHostAddress named(location.host());
    if (named.isNull() || host.isNull()) {
        return false;
    }
    // An IPv4 sender may be reported in its IPv6-mapped form by a dual-stack socket.
    return named.isEqual(host, QHostAddress::TolerantConversion);
}

ReceiverDiscovery::ReceiverDiscovery(QObject* parent)
    : QObject(parent),
      targetAddress_(QString::fromLatin1(SsdpDefaultAddress)),
      targetPort_(SsdpDefaultPort) {
    collectTimer_.setSingleShot(true);
    connect(&collectTimer_, &QTimer::timeout, this, &ReceiverDiscovery::stopCollecting);
}

ReceiverDiscovery::~ReceiverDiscovery() {
    for (QNetworkReply* reply : std::as_const(pendingFetches_)) {
        // Disconnected before abort(), which emits finished: descriptionArrived() would otherwise
        // remove entries from the set this loop is walking.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ReceiverDiscovery::setTarget(const QHostAddress& address, quint16 port) {
    targetAddress_ = address;
    targetPort_ = port;
}

void ReceiverDiscovery::setTimings(int collectMs, int fetchTimeoutMs) {
    collectMs_ = collectMs;
    fetchTimeoutMs_ = fetchTimeoutMs;
}

QList<DiscoveredReceiver> ReceiverDiscovery::receivers() const {
    return receivers_;
}

bool ReceiverDiscovery::start() {
    if (running_) {
        return false;
    }
    running_ = true;
    collecting_ = true;
    // The last search's results are dropped here and not at its end, so receivers() can still be
    // read after finished.
    answeredAddresses_.clear();
    receivers_.clear();
    openSockets();
    // The timer runs even if no socket could be opened; such a search still ends with finished.
    collectTimer_.start(collectMs_);
    return true;
}

// To the multicast group the search goes out on every IPv4 interface that is up, from a socket
// bound to that interface's address; a single host is asked once, the system choosing the route.
void ReceiverDiscovery::openSockets() {
    // The two lists run in parallel: entry i of one belongs to entry i of the other. An interface
    // with two IPv4 addresses appears twice, and an invalid interface stands for the single-host
    // case.
    QList<QHostAddress> sources;
    QList<QNetworkInterface> interfaces;
    if (targetAddress_.isMulticast()) {
        for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
            if (!(nic.flags() & QNetworkInterface::IsUp)) {
                continue;
            }
            for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                    sources.append(entry.ip());
                    interfaces.append(nic);
                }
            }
        }
    } else {
        sources.append(QHostAddress(QHostAddress::AnyIPv4));
        interfaces.append(QNetworkInterface());
    }
    const QByteArray targets[] = {SsdpRootDeviceTarget, SsdpMediaRendererTarget};
    for (qsizetype i = 0; i < sources.size(); ++i) {
        auto* socket = new QUdpSocket(this);
        // Port 0 lets the system pick a free port, to which the answers come back. A failed bind
        // costs this source only.
        if (!socket->bind(sources.at(i), 0)) {
            delete socket;
            continue;
        }
        if (interfaces.at(i).isValid()) {
            socket->setMulticastInterface(interfaces.at(i));
            // A time to live of 2 lets the datagram cross one router at most.
            socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 2);
        }
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readAnswers(socket); });
        sockets_.append(socket);
        // A device may answer both requests; takeAnswer() keeps only the first usable answer from
        // an address.
        for (const QByteArray& target : targets) {
            // A failed send (an interface without a route to the group) costs only that answer.
            socket->writeDatagram(ssdpSearchRequest(targetAddress_, targetPort_, target),
                                  targetAddress_, targetPort_);
        }
    }
}

void ReceiverDiscovery::readAnswers(QUdpSocket* socket) {
    // Unwanted datagrams are received too, because one left in the queue would hold up further
    // readyRead signals.
    while (socket->hasPendingDatagrams()) {
        // The size is taken before receiving, since receiveDatagram() cuts a longer datagram down
        // to the length asked for.
        const qint64 size = socket->pendingDatagramSize();
        const QNetworkDatagram datagram = socket->receiveDatagram(SsdpMaxReplyBytes + 1);
        if (!collecting_ || size > SsdpMaxReplyBytes) {
            continue;
        }
        takeAnswer(datagram.data(), datagram.senderAddress());
    }
}

void ReceiverDiscovery::takeAnswer(const QByteArray& datagram, const QHostAddress& sender) {
    bool isIPv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
    // These tests come before any parsing. An address joins the set only after a usable answer, so
    // a malformed datagram does not use up its sender's turn.
    if (!isIPv4 || answeredAddresses_.contains(ipv4) || answeredAddresses_.size() >= MaxAddresses) {
        return;
    }
    const std::optional<SsdpReply> reply = parseSsdpReply(datagram);
    if (!reply || !locationIsOnHost(reply->location, sender)) {
        return;
    }
    answeredAddresses_.insert(ipv4);
    fetchDescription(QHostAddress(ipv4), reply->location);
}

void ReceiverDiscovery::fetchDescription(const QHostAddress& sender, const QUrl& location) {
    if (!http_) {
        http_ = new QNetworkAccessManager(this);
        http_->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest request(location);
    // A redirect could lead away from the host that answered. It is handed over unfollowed, and
    // descriptionArrived() drops it because its status is not 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Asked for itself, the client offers gzip and unpacks what comes, megabytes from a small
    // body before the size bound sees it. Asked for the body as it is, it unpacks nothing.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = http_->get(request);
    pendingFetches_.insert(reply);

    // The whole fetch, not just a silence, is limited: a server trickling bytes is cut off too.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    // abort() emits finished, so a timeout or an oversized body also ends in descriptionArrived(),
    // with an error set. The timer is the reply's child and goes with it.
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(fetchTimeoutMs_);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxDescriptionBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        // Nothing is read before the end, so the bytes available are the whole body so far: 65536
        // pass, 65537 abort.
        if (reply->bytesAvailable() > MaxDescriptionBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, sender] { descriptionArrived(reply, sender); });
}

void ReceiverDiscovery::descriptionArrived(QNetworkReply* reply, const QHostAddress& sender) {
    pendingFetches_.remove(reply);
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200 && isUnencoded(*reply) &&
        reply->bytesAvailable() <= MaxDescriptionBytes) {
        const std::optional<DeviceDescription> description =
            parseDeviceDescription(reply->read(MaxDescriptionBytes + 1));
        if (description && isSupportedReceiverMaker(description->manufacturer)) {
            const DiscoveredReceiver receiver{sender.toIPv4Address(), *description};
            // Inserting at the upper bound keeps the list in receiverEntryLess order, with equal
            // entries in the order they arrived.
            receivers_.insert(
                std::upper_bound(receivers_.begin(), receivers_.end(), receiver, receiverEntryLess),
                receiver);
            emit receiverFound(receiver);
        }
    }
    // Called whatever became of the fetch; if the last one failed and this were skipped, the
    // search would never end. Coming after receiverFound, it also keeps finished the last signal.
    finishIfDone();
}

void ReceiverDiscovery::stopCollecting() {
    // Ends only the taking of answers. Fetches under way go on: with the default times, one begun
    // at 2900 ms may last until 5900 ms, and finished waits for it.
    collecting_ = false;
    for (QUdpSocket* socket : std::as_const(sockets_)) {
        socket->close();
        socket->deleteLater();
    }
    sockets_.clear();
    finishIfDone();
}

void ReceiverDiscovery::finishIfDone() {
    if (!running_ || collecting_ || !pendingFetches_.isEmpty()) {
        return;
    }
    // Cleared before the signal, so a slot connected to finished can call start() again.
    running_ = false;
    // The HTTP client holds threads and caches; let it go until the next search.
    if (http_) {
        // Not deleted at once, as the call may come from a signal of one of the client's replies.
        http_->deleteLater();
        http_ = nullptr;
    }
    emit finished();
}
