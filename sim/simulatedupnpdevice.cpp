/*
 * Lets a client discover the simulated receiver in two steps: a UDP search is answered with a URL,
 * and an HTTP server on the same address returns the XML found there. Both sockets are driven by
 * signals connected in the constructor, but nothing arrives until start() has opened the ports.
 * The search answer depends on start() too, since it combines the stored address with the port the
 * HTTP server was given. The same device UUID appears in the answer and in the XML, so a client
 * can match the two.
 */
#include "simulatedupnpdevice.h"

#include "simulateddisplay.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

constexpr char DeviceUuid[] = "uuid:5f9ec1b3-ed59-79bb-4530-0005cd000001";
constexpr char MediaRenderer[] = "urn:schemas-upnp-org:device:MediaRenderer:1";

QByteArray xmlEscaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// The value of a header of an M-SEARCH request, empty when missing.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name) {
    // Only the first colon separates name from value, so "ST: upnp:rootdevice" yields
    // "upnp:rootdevice". Trimming also removes the carriage return left by splitting at line
    // feeds. The first matching header wins.
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

}  // namespace

SimulatedUpnpDevice::SimulatedUpnpDevice(QObject* parent)
    : QObject(parent), ssdp_(new QUdpSocket(this)), http_(new QTcpServer(this)) {
    connect(ssdp_, &QUdpSocket::readyRead, this, &SimulatedUpnpDevice::readSearches);
    connect(http_, &QTcpServer::newConnection, this, &SimulatedUpnpDevice::serveDescription);
}

bool SimulatedUpnpDevice::start(const QHostAddress& address, quint16 ssdpPort) {
    // This address is also written into LOCATION, so it has to be one the searching client can
    // reach.
    address_ = address;
    if (!ssdp_->bind(address, ssdpPort)) {
        error_ = QStringLiteral("SSDP port: ") + ssdp_->errorString();
        return false;
    }
    if (!http_->listen(address, 0)) {
        error_ = QStringLiteral("description server: ") + http_->errorString();
        // Releases the UDP port, so a failed start leaves neither socket open.
        ssdp_->close();
        return false;
    }
    return true;
}

quint16 SimulatedUpnpDevice::ssdpPort() const {
    return ssdp_->localPort();
}

quint16 SimulatedUpnpDevice::httpPort() const {
    return http_->serverPort();
}

QByteArray SimulatedUpnpDevice::descriptionXml() const {
    const bool denon = make_ == ReceiverMake::Denon;
    // The display's model name carries the make in front: "Marantz SR6015".
    const QByteArray model = SimulatedDisplay::modelName(make_).split(' ').value(1);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
           "  <specVersion><major>1</major><minor>0</minor></specVersion>\n"
           "  <device>\n"
           "    <deviceType>" +
           QByteArray(MediaRenderer) +
           "</deviceType>\n"
           "    <friendlyName>" +
           xmlEscaped(friendlyName_) +
           "</friendlyName>\n"
           "    <manufacturer>" +
           (denon ? "Denon" : "Marantz") +
           "</manufacturer>\n"
           "    <modelName>" +
           model +
           "</modelName>\n"
           "    <UDN>" +
           DeviceUuid +
           "</UDN>\n"
           "  </device>\n"
           "</root>\n";
}

void SimulatedUpnpDevice::readSearches() {
    // One readyRead may stand for several datagrams, so the queue is drained before returning.
    while (ssdp_->hasPendingDatagrams()) {
        const QNetworkDatagram request = ssdp_->receiveDatagram(8192);
        const QList<QByteArray> lines = request.data().split('\n');
        if (!request.data().startsWith("M-SEARCH * HTTP/1.1") ||
            headerValue(lines, "MAN") != "\"ssdp:discover\"") {
            continue;
        }
        // A request without ST gives an empty target, matches nothing below and gets no answer.
        const QByteArray target = headerValue(lines, "ST");
        if (target != "ssdp:all" && target != "upnp:rootdevice" && target != MediaRenderer &&
            target != DeviceUuid) {
            continue;
        }
        const QByteArray location = "http://" + address_.toString().toLatin1() + ':' +
                                    QByteArray::number(http_->serverPort()) + "/description.xml";
        // The searched target is echoed as ST. USN is the bare UUID when that was the target,
        // otherwise the UUID, "::" and the target, as in "uuid:...::upnp:rootdevice".
        const QByteArray answer =
            "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + location +
            "\r\nSERVER: Linux/5.0 UPnP/1.0 merido-sim/1.0\r\nST: " + target +
            "\r\nUSN: " + DeviceUuid + (target == DeviceUuid ? QByteArray() : "::" + target) +
            "\r\n\r\n";
        ssdp_->writeDatagram(answer, request.senderAddress(), quint16(request.senderPort()));
        ++searchesAnswered_;
    }
}

void SimulatedUpnpDevice::serveDescription() {
    while (QTcpSocket* client = http_->nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client] {
            // Peeking leaves an incomplete request in the buffer, so when the rest arrives the
            // head is again seen from its start.
            const QByteArray head = client->peek(8192);
            if (!head.contains("\r\n\r\n")) {
                return;
            }
            client->readAll();
            // The space after the path makes the match exact: "/description.xml2" gets the 404.
            const bool wanted = head.startsWith("GET /description.xml ");
            const QByteArray body = wanted ? descriptionXml() : QByteArray("not found\n");
            client->write((wanted ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\""
                                  : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain") +
                          QByteArray("\r\nContent-Length: ") + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending reply bytes are written; the disconnected signal then
            // deletes the socket.
            client->disconnectFromHost();
        });
    }
}
