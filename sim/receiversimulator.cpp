/*
 * Plays the receiver's control connection over TCP: bytes from the one client are cut into lines
 * at carriage returns and handed to receiver_, and the replies go through one output queue where
 * faults can split or spoil them. The web server and the port-1255 server follow the same state,
 * which updateHeos() passes on after each command. listen() comes first, since it fixes the
 * address the other two servers use. Connections end through forgetClient(), or through
 * dropForgotten() for those that could not be closed silently.
 */
#include "receiversimulator.h"

#include "inputprofile.h"
#include "peerstatus.h"
#include "receiverpictures.h"
#include "silentdrop.h"
#include "simulateddisplay.h"
#include "simulatedheosserver.h"
#include "simulatedhttpserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Non-protocol lines of the kind a confused peer or a noisy link produces. None begins with a
// letter, so none can be taken for a status line.
const QList<QByteArray> NoiseLines{"#NOISE", "@@ HELLO @@", "\nMV10", " SIUSB", "~~~~", "\x7f\x7f"};

}  // namespace

ReceiverSimulator::ReceiverSimulator(QObject* parent, MsecClock clock)
    : QObject(parent),
      server_(new QTcpServer(this)),
      splitTimer_(new QTimer(this)),
      reportTimer_(new QTimer(this)),
      receiver_(clock),
      http_(new SimulatedHttpServer(this)),
      heos_(new SimulatedHeosServer(std::move(clock), this)) {
    http_->setResolver([this](const QByteArray& path) {
        return ReceiverPictures::resolve(receiver_.state().model, path);
    });
    updateHeos();
    splitTimer_->setSingleShot(true);
    reportTimer_->setSingleShot(true);
    connect(reportTimer_, &QTimer::timeout, this, &ReceiverSimulator::sendTimedReports);
    connect(splitTimer_, &QTimer::timeout, this, &ReceiverSimulator::writePending);
    connect(server_, &QTcpServer::newConnection, this, &ReceiverSimulator::acceptConnections);
}

ReceiverSimulator::~ReceiverSimulator() {
    close();
}

bool ReceiverSimulator::isTestAddress(const QHostAddress& address) {
    return address.isLoopback() ||
           (address.protocol() == QAbstractSocket::IPv4Protocol &&
            address.isInSubnet(QHostAddress(QStringLiteral("198.18.0.0")), 15));
}

bool ReceiverSimulator::listen(const QHostAddress& address, quint16 port) {
    close();
    if (!isTestAddress(address)) {
        errorString_ =
            QStringLiteral("refusing to listen on %1: loopback or 198.18.0.0/15 addresses only")
                .arg(address.toString());
        return false;
    }
    address_ = address;
    port_ = port;
    if (!openServer()) {
        return false;
    }
    // Port 0 is replaced by the one the system chose, so that setFaults() reopens on the same port
    // after a spell of refusing. For the same reason the socket is opened even when refusing from
    // the start, then closed at once: listen() returns true though isListening() is false.
    port_ = server_->serverPort();
    wantListening_ = true;
    if (faults_.refuseConnections) {
        server_->close();
    }
    return true;
}

bool ReceiverSimulator::openServer() {
    if (!server_->listen(address_, port_)) {
        errorString_ = server_->errorString();
        return false;
    }
    return true;
}

void ReceiverSimulator::close() {
    wantListening_ = false;
    server_->close();
    heos_->close();
    http_->close();
    forgetClient();
    // dropForgotten() removes the socket it is given from the list, so the loop ends.
    while (!forgotten_.isEmpty()) {
        dropForgotten(forgotten_.first(), false);
    }
}

bool ReceiverSimulator::isListening() const {
    return server_->isListening();
}

void ReceiverSimulator::setState(const SimulatedState& state) {
    receiver_.setState(state);
    scheduleTimedReports();
    updateHeos();
}

bool ReceiverSimulator::listenHttp(quint16 port) {
    if (!wantListening_) {
        errorString_ = QStringLiteral("the web server needs listen() first");
        return false;
    }
    if (!http_->listen(address_, port)) {
        errorString_ = QStringLiteral("web server: ") + http_->errorString();
        return false;
    }
    return true;
}

bool ReceiverSimulator::listenHeos(quint16 port) {
    // Cover URLs need the web server's port, so one is opened on a free port when none is
    // listening yet.
    if (!http_->isListening() && !listenHttp(0)) {
        return false;
    }
    if (!heos_->listen(address_, port)) {
        errorString_ = QStringLiteral("port-1255 interface: ") + heos_->errorString();
        return false;
    }
    QUrl covers;
    covers.setScheme(QStringLiteral("http"));
    covers.setHost(address_.toString());
    covers.setPort(http_->port());
    covers.setPath(QString::fromLatin1(ReceiverPictures::CoverFolder));
    heos_->setCoverBaseUrl(covers.toString());
    return true;
}

void ReceiverSimulator::updateHeos() {
    const SimulatedState state = receiver_.state();
    heos_->setPlayerModel(QString::fromLatin1(SimulatedDisplay::modelName(state.make)));
    heos_->followInput(state.source, InputProfile::nameOf(state.source));
}

void ReceiverSimulator::setFaults(const SimulatorFaults& faults) {
    // Compared before faults_ is overwritten; the listening socket is touched only on a real
    // change, so setting other faults leaves it alone. A client already connected stays.
    const bool refusalChanged = faults.refuseConnections != faults_.refuseConnections;
    faults_ = faults;
    if (refusalChanged && wantListening_) {
        // Closing the listening socket makes the system refuse connection attempts outright.
        if (faults_.refuseConnections) {
            server_->close();
        } else if (!openServer()) {
            qWarning("receiver simulator: cannot listen again: %s", qPrintable(errorString_));
        }
    }
    writePending();  // a change of the split setting applies to output still queued
}

void ReceiverSimulator::dropConnection() {
    hangUp();
}

void ReceiverSimulator::hangUp() {
    if (client_ != nullptr && faults_.partialClose) {
        // Cut off in mid-line: the bytes leave before the close.
        client_->write(faults_.partialCloseLine);
        // forgetClient() aborts the socket, which throws away unsent bytes, so they must be pushed
        // out first.
        client_->flush();
    }
    forgetClient();
}

// Returns true when the client is left without a word, or when there was none. Otherwise the
// socket is kept open in forgotten_, unread and unanswered, until the client sends or hangs up and
// dropForgotten() closes it. client_ is free for a new connection either way.
bool ReceiverSimulator::forgetConnections() {
    QTcpSocket* socket = client_;
    if (socket == nullptr) {
        return true;
    }
    if (makeCloseSilent(socket->socketDescriptor())) {
        forgetClient();  // the close sends nothing now
        return true;
    }
    client_ = nullptr;
    splitTimer_->stop();
    pendingOutput_.clear();
    partialLine_.clear();
    socket->disconnect(this);
    forgotten_.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { dropForgotten(socket, true); });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket] { dropForgotten(socket, false); });
    emit clientDisconnected();
    return false;
}

void ReceiverSimulator::dropForgotten(QTcpSocket* socket, bool reset) {
    if (!forgotten_.removeOne(socket)) {
        return;
    }
    socket->disconnect(this);
    if (reset) {
        makeCloseReset(socket->socketDescriptor());
    }
    socket->abort();
    socket->deleteLater();
}

void ReceiverSimulator::pushLine(const QByteArray& line) {
    queueOutput(line + '\r');
}

void ReceiverSimulator::pushRaw(const QByteArray& bytes) {
    queueOutput(bytes);
}

// Like a real receiver, one control connection at a time: a further one is closed at once, or,
// where the newest client wins, takes the link from the first.
void ReceiverSimulator::acceptConnections() {
    while (QTcpSocket* incoming = server_->nextPendingConnection()) {
        // Tested before the refusal, so a client that reconnects right after closing is not turned
        // away by its own old connection.
        if (client_ != nullptr && activeClientGone()) {
            forgetClient();
        }
        if (client_ != nullptr && faults_.newestWins) {
            hangUp();
        }
        if (client_ != nullptr) {
            incoming->abort();
            incoming->deleteLater();
            emit connectionRefused();
            continue;
        }
        adopt(incoming);
    }
}

// A client that closed just before connecting again may not have been noticed by the event
// loop yet; ask the socket itself. Bytes it sent before closing are taken in first, so its last
// commands are not lost and the end of the stream becomes visible.
bool ReceiverSimulator::activeClientGone() {
    // Each round either gives an answer or takes in waiting bytes, which can run commands through
    // readClient() and lose the client; hence the test at the top. The limit of 8 keeps a peer
    // that sends without pause from holding up the event loop.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (client_ == nullptr || client_->state() != QAbstractSocket::ConnectedState) {
            return true;
        }
        switch (peerStatus(client_->socketDescriptor())) {
            case PeerStatus::Open:
                return false;
            case PeerStatus::Closed:
                return true;
            case PeerStatus::DataWaiting:
                client_->waitForReadyRead(0);
                break;
        }
    }
    return false;  // still talking
}

void ReceiverSimulator::adopt(QTcpSocket* socket) {
    client_ = socket;
    partialLine_.clear();
    pendingOutput_.clear();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // small replies go out now
    connect(socket, &QTcpSocket::readyRead, this, &ReceiverSimulator::readClient);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == client_) {
            forgetClient();
        }
    });
    if (faults_.dropAfterMs > 0) {
        // The socket is the timer's context, so the timer dies with it. The comparison covers the
        // time before: a socket already replaced or forgotten must not hang up its successor.
        QTimer::singleShot(faults_.dropAfterMs, socket, [this, socket] {
            if (socket == client_) {
                hangUp();
            }
        });
    }
    emit clientConnected();
    readClient();  // bytes that arrived along with the connection
}

void ReceiverSimulator::forgetClient() {
    QTcpSocket* socket = client_;
    if (socket == nullptr) {
        return;
    }
    // Cleared before anything is emitted, so whoever handles clientDisconnected finds no client.
    // Disconnecting from the socket before abort() keeps its disconnected signal from coming back
    // here, and deleteLater() is needed because this can run inside one of the socket's own
    // signals.
    client_ = nullptr;
    splitTimer_->stop();
    pendingOutput_.clear();
    partialLine_.clear();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit clientDisconnected();
}

void ReceiverSimulator::readClient() {
    if (client_ == nullptr) {
        return;
    }
    const QTcpSocket* reading = client_;
    const QByteArray bytes = client_->readAll();
    record_.appendBytes(bytes);
    // A line may arrive in several reads: after "PWON\rMV", "PWON" is handled and "MV" waits in
    // partialLine_ for the rest.
    for (char byte : bytes) {
        if (byte != '\r') {
            partialLine_.append(byte);
            continue;
        }
        const QByteArray line = std::exchange(partialLine_, QByteArray());
        handleLine(line);
        if (client_ != reading) {
            return;  // the line cost the connection; the rest is not processed
        }
    }
}

void ReceiverSimulator::handleLine(const QByteArray& line) {
    const ReceiverReply reply = receiver_.handle(line);
    record_.appendCommand(line, reply.understood);
    emit lineReceived(line, reply.understood);
    updateHeos();
    // The command has already taken effect and been recorded; only its reply is lost. The fault
    // works once and is cleared before hanging up.
    if (faults_.dropAfterNextCommand) {
        faults_.dropAfterNextCommand = false;
        hangUp();
        return;
    }
    if (!faults_.silent) {
        sendReply(reply.lines);
    }
    scheduleTimedReports();
}

void ReceiverSimulator::scheduleTimedReports() {
    if (const std::optional<qint64> due = receiver_.msUntilNextReport()) {
        // QTimer takes an int, so a longer wait is cut to 2147483647 ms, about 24.8 days;
        // sendTimedReports() then schedules the rest.
        reportTimer_->start(int(std::min<qint64>(*due, std::numeric_limits<int>::max())));
    } else {
        reportTimer_->stop();
    }
}

// Changes the receiver makes on its own go to the client like any other status line.
void ReceiverSimulator::sendTimedReports() {
    const QList<QByteArray> lines = receiver_.timedReports();
    if (!faults_.silent) {
        sendReply(lines);
    }
    scheduleTimedReports();
}

void ReceiverSimulator::sendReply(const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines) {
        if (faults_.garbage) {
            queueOutput(garbageLine() + '\r');
        }
        QByteArray framed = line;
        if (faults_.nulInLines) {
            // The length is given because the literal begins with a zero byte, at which a plain C
            // string would end. "PWON" leaves as PWON, the zero byte, junk and the carriage
            // return.
            framed += QByteArray("\0junk", 5);
        }
        queueOutput(framed + '\r');
    }
}

void ReceiverSimulator::queueOutput(const QByteArray& bytes) {
    if (client_ == nullptr) {
        return;
    }
    pendingOutput_.append(bytes);
    writePending();
}

void ReceiverSimulator::writePending() {
    if (client_ == nullptr || pendingOutput_.isEmpty()) {
        return;
    }
    if (!faults_.splitLines) {
        splitTimer_->stop();
        client_->write(std::exchange(pendingOutput_, QByteArray()));
        return;
    }
    if (splitTimer_->isActive()) {
        return;  // the next piece goes out when the pause is over
    }
    // At least one byte goes out each time, or the queue would never empty. With pieces of 4
    // bytes, "MV505\r" leaves as "MV50", a pause, then "5\r"; the flush sends each piece now
    // instead of letting Qt join them in its buffer.
    const qsizetype pieceSize = std::max(1, faults_.splitPieceBytes);
    client_->write(pendingOutput_.left(pieceSize));
    client_->flush();
    pendingOutput_.remove(0, pieceSize);
    if (!pendingOutput_.isEmpty()) {
        splitTimer_->start(std::max(0, faults_.splitPauseMs));
    }
}

QByteArray ReceiverSimulator::garbageLine() {
    if (random_.bounded(2) == 0) {
        return NoiseLines[random_.bounded(int(NoiseLines.size()))];
    }
    // Random bytes, no carriage return among them, behind a first byte that is no letter.
    static const QByteArray Leaders("#~\x7f\x80\xff\n\t ", 8);
    QByteArray bytes(1, Leaders[random_.bounded(int(Leaders.size()))]);
    // From 1 to 23, as the upper bound is excluded, so 2 to 24 bytes with the leader.
    const int length = random_.bounded(1, 24);
    for (int i = 0; i < length; ++i) {
        char byte = char(random_.bounded(256));
        // A carriage return would end the garbage early and let the rest pass for a line of its
        // own, perhaps a real status line.
        bytes.append(byte == '\r' ? '?' : byte);
    }
    return bytes;
}
