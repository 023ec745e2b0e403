/*
 * Speaks a line protocol over TCP: readClient() cuts each client's bytes into lines, answer() and
 * playerCommand() run a line against one of two players and return an Answer, and handleLine()
 * alone sends it. The order on the wire is an optional "command under process", the reply, then
 * events to every client registered for them. Replies and events pass through sendTo(), which
 * queues them while the client has a held answer. clients_ carries this state per socket, so a
 * socket must leave it before it is deleted. While the server listens, a timer adds progress
 * events.
 */
#include "simulatedheosserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// In "message", values are URL-encoded as far as the characters that would break its form.
QByteArray encodedValue(QByteArray value) {
    // '%' has to go first, or the percent signs of "%26" and "%3D" would be encoded again. "Tom &
    // Jerry = 100%" becomes "Tom %26 Jerry %3D 100%25".
    return value.replace('%', "%25").replace('&', "%26").replace('=', "%3D");
}

// "key=value&key=value"; a key without a value stands alone ("signed_in").
QString messageOf(const QList<std::pair<QByteArray, QByteArray>>& fields) {
    QByteArray message;
    for (const auto& [key, value] : fields) {
        if (!message.isEmpty()) {
            message += '&';
        }
        message += key;
        // Null, not merely empty, means "no value". QHash::value() gives a null array for an
        // argument that was not sent, so a failure echoes such an argument as its bare key.
        if (!value.isNull()) {
            message += '=' + encodedValue(value);
        }
    }
    return QString::fromUtf8(message);
}

QJsonObject reply(const QByteArray& command, const QString& message, bool success = true) {
    return {{"heos", QJsonObject{{"command", QString::fromLatin1(command)},
                                 {"result", success ? "success" : "fail"},
                                 {"message", message}}}};
}

// The error number and text come before the echoed arguments, as in "eid=2&text=ID Not
// Valid&pid=7".
QJsonObject failure(const QByteArray& command, int errorId, const QByteArray& text,
                    const QList<std::pair<QByteArray, QByteArray>>& echoed = {}) {
    QList<std::pair<QByteArray, QByteArray>> fields{{"eid", QByteArray::number(errorId)},
                                                    {"text", text}};
    fields.append(echoed);
    return reply(command, messageOf(fields), false);
}

QJsonObject changeEvent(const QByteArray& name, const QString& message) {
    return {{"heos",
             QJsonObject{{"command", "event/" + QString::fromLatin1(name)}, {"message", message}}}};
}

// Compact JSON holds no raw line break, since those inside strings are escaped, so CR LF ends
// exactly one object.
QByteArray lineOf(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\r\n";
}

// Splits before it decodes, so a "%26" inside a value does not separate fields. Keys are left
// undecoded, and of a repeated key the last value stays: "a=1&a=2" gives "2".
QHash<QByteArray, QByteArray> argumentsOf(const QByteArray& query) {
    QHash<QByteArray, QByteArray> arguments;
    for (const QByteArray& field : query.split('&')) {
        const qsizetype equals = field.indexOf('=');
        // A field that begins with '=' has no key before it and is stored whole, without a value.
        if (equals > 0) {
            arguments.insert(field.left(equals),
                             QByteArray::fromPercentEncoding(field.mid(equals + 1)));
        } else if (!field.isEmpty()) {
            arguments.insert(field, QByteArray());
        }
    }
    return arguments;
}

// Matches the exact lower-case words; anything else, an empty word included, gives nullopt, which
// playerCommand() answers with error 9.
std::optional<HeosPlayState> playStateOf(const QByteArray& word) {
    if (word == "play") {
        return HeosPlayState::Play;
    }
    if (word == "pause") {
        return HeosPlayState::Pause;
    }
    if (word == "stop") {
        return HeosPlayState::Stop;
    }
    return std::nullopt;
}

QList<HeosMedia> otherQueue() {
    return {{"station", "Morning Show", "Kitchen FM", "", "Kitchen FM", 0, 4, "s52431"}};
}

}  // namespace

// Members are initialised in the order the class declares them, and clock_ stands before both
// players there, so it already holds the clock when they are built from it.
SimulatedHeosServer::SimulatedHeosServer(MsecClock clock, QObject* parent)
    : QObject(parent),
      server_(new QTcpServer(this)),
      progressTimer_(new QTimer(this)),
      clock_(std::move(clock)),
      receiver_(std::make_unique<SimulatedHeosPlayer>(ReceiverPid, receiverQueue(), clock_)),
      other_(std::make_unique<SimulatedHeosPlayer>(OtherPid, otherQueue(), clock_)) {
    server_->setMaxPendingConnections(MaxClients);
    progressTimer_->setInterval(ProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, &SimulatedHeosServer::tick);
    connect(server_, &QTcpServer::newConnection, this, &SimulatedHeosServer::acceptConnections);
}

// Ends the connections while clients_ still exists. The sockets are children of this object, and
// QObject's destructor would delete them only after the members are gone.
SimulatedHeosServer::~SimulatedHeosServer() {
    close();
}

QList<HeosMedia> SimulatedHeosServer::receiverQueue() {
    // Titles with "%", "&" and "=": plain text in the payload, never URL-encoded.
    return {
        {"song", "100% Pure Love", "The Percentages", "Tom & Jerry Sessions", "", 215'000, 1,
         "track-1001"},
        {"song", "Tom & Jerry", "Cartoon Quartet", "Saturday Morning", "", 184'000, 2,
         "track-1002"},
        {"song", "Rendez-vous", "Café Olé", "Nights = Days", "", 242'000, 3, "track-1003"},
    };
}

// Takes the neighbouring IPv4 address: a last octet of 20 gives 21, while 254 gives 253, because
// 255 is the broadcast address of a /24 network. An address with no IPv4 form gives a fixed
// loopback address.
QHostAddress SimulatedHeosServer::otherPlayerAddress(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 value = address.toIPv4Address(&isIpv4);
    if (!isIpv4) {
        return QHostAddress(QStringLiteral("127.0.0.2"));
    }
    return QHostAddress((value & 0xFF) == 0xFE ? value - 1 : value + 1);
}

// Closes first, because a QTcpServer that already listens refuses to listen again; this also drops
// the clients of the earlier address. address_ is set even when listening fails, and playerInfo()
// reports it as the receiver's "ip".
bool SimulatedHeosServer::listen(const QHostAddress& address, quint16 port) {
    close();
    address_ = address;
    if (!server_->listen(address, port)) {
        return false;
    }
    progressTimer_->start();
    return true;
}

void SimulatedHeosServer::close() {
    server_->close();
    progressTimer_->stop();
    // The sockets are copied out and clients_ emptied before any abort(), which emits disconnected
    // at once; the handler for it removes entries from clients_. Cutting the connections to this
    // object first keeps that handler from running at all.
    const QList<QTcpSocket*> sockets = clients_.keys();
    clients_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        // Deleted later, not at once: close() may be called from a slot of lineReceived, while
        // readClient() is still working on this socket.
        socket->deleteLater();
    }
}

bool SimulatedHeosServer::isListening() const {
    return server_->isListening();
}

quint16 SimulatedHeosServer::port() const {
    return server_->serverPort();
}

QString SimulatedHeosServer::errorString() const {
    return server_->errorString();
}

// Only a real change is announced, and nobody gets a reply, since no client asked. The event still
// waits behind a held answer.
void SimulatedHeosServer::followInput(const QByteArray& code, const QByteArray& name) {
    if (receiver_->followInput(code, name)) {
        broadcastEvents({changeEvent("player_now_playing_changed",
                                     messageOf({{"pid", QByteArray::number(ReceiverPid)}}))});
    }
}

// No line end is added, and clients that did not register for events get the bytes too.
void SimulatedHeosServer::pushRaw(const QByteArray& bytes) {
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it) {
        it.key()->write(bytes);
    }
}

void SimulatedHeosServer::acceptConnections() {
    // One newConnection signal may stand for several waiting sockets, so the queue is drained each
    // time.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // With 32 clients connected the next one is cut off without a word; the loop goes on so
        // that the rest of the queue is emptied too.
        if (clients_.size() >= MaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Pending sockets belong to the QTcpServer; taking them over ties their lifetime to this
        // object.
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clients_.insert(socket, Client{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
        // The hash is keyed by the raw pointer, so the entry goes before the socket does.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            clients_.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no signal would come for them
        // until more follow. With nothing waiting this call does nothing.
        readClient(socket);
    }
}

// Records the bytes as they came, then walks through them one by one; an unfinished line waits in
// the client's partial until its '\n' arrives in a later read.
void SimulatedHeosServer::readClient(QTcpSocket* socket) {
    const QByteArray bytes = socket->readAll();
    record_.appendBytes(bytes);
    for (char byte : bytes) {
        // Looked up anew for each byte, because handleLine() emits a signal whose slot may close
        // the server and so remove the client, which would leave an older iterator invalid.
        auto client = clients_.find(socket);
        if (client == clients_.end()) {
            return;
        }
        if (byte != '\n') {
            // Bytes past LongestLine are dropped, not refused: the shortened line is still handled
            // when its '\n' comes.
            if (client->partial.size() < LongestLine) {
                client->partial.append(byte);
            }
            continue;
        }
        // Taken out before handleLine() runs, so the next line starts empty whatever happens to
        // the client meanwhile. One CR is cut off if present, so a bare LF ends a line as well.
        QByteArray line = std::exchange(client->partial, QByteArray());
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        handleLine(socket, line);
    }
}

void SimulatedHeosServer::handleLine(QTcpSocket* socket, const QByteArray& line) {
    // The command takes effect here, before it is recorded and signalled. A slot of lineReceived
    // therefore sees the new state while the client still waits for its reply.
    const Answer result = answer(socket, line);
    record_.appendCommand(line, result.understood);
    emit lineReceived(line, result.understood);
    if (result.reply.isEmpty()) {
        return;
    }
    // The interim line must be sent before holding is set, or it would be queued behind itself. A
    // second such command 10 ms later finds holding set: its interim line and reply both join the
    // queue, and the timer already running releases everything at 40 ms.
    if (result.interim) {
        const QJsonObject heos = result.reply.value("heos").toObject();
        const QString command = heos.value("command").toString();
        sendTo(socket, lineOf(reply(command.toLatin1(), "command under process")));
        Client& client = clients_[socket];
        if (!client.holding) {
            client.holding = true;
            // With the socket as context, the timer's call is dropped if the socket is deleted
            // first.
            QTimer::singleShot(InterimDelayMs, socket, [this, socket] { releaseHeld(socket); });
        }
    }
    sendTo(socket, lineOf(result.reply));
    // Events follow the reply, so a registered client that sent the command sees its answer before
    // the change it caused.
    broadcastEvents(result.events);
}

// The answer to one line, and what it changed.
SimulatedHeosServer::Answer SimulatedHeosServer::answer(QTcpSocket* socket,
                                                        const QByteArray& line) {
    static const QByteArray Scheme = "heos://";
    if (!line.startsWith(Scheme)) {
        return Answer({}, false, false);  // not a command: the interface says nothing
    }
    const QByteArray request = line.mid(Scheme.size());
    // Only the first '?' separates command and arguments; a later one stays part of a value.
    const qsizetype question = request.indexOf('?');
    const QByteArray command = question < 0 ? request : request.left(question);
    const QHash<QByteArray, QByteArray> args =
        argumentsOf(question < 0 ? QByteArray() : request.mid(question + 1));

    if (command == "system/heart_beat") {
        return {reply(command, "")};
    }
    if (command == "system/check_account") {
        // The null value makes a bare key: "signed_in&un=Tom %26 Jerry %3D 100%25".
        return {reply(command, messageOf({{"signed_in", {}}, {"un", AccountName}}))};
    }
    if (command == "system/register_for_change_events") {
        const QByteArray enable = args.value("enable");
        // A refused argument still counts as understood, since the command itself is known; "not
        // understood" is kept for lines without the scheme and for unknown commands.
        if (enable != "on" && enable != "off") {
            return {failure(command, 9, "Parameters not accepted", {{"enable", enable}})};
        }
        // Registration belongs to the connection: it starts as off and ends with the socket.
        clients_[socket].events = enable == "on";
        return {reply(command, messageOf({{"enable", enable}}))};
    }
    if (command.startsWith("player/")) {
        return playerCommand(command, args);
    }
    return Answer(failure(command, 1, "Unrecognized Command"), false, false);
}

SimulatedHeosServer::Answer SimulatedHeosServer::playerCommand(
    const QByteArray& command, const QHash<QByteArray, QByteArray>& args) {
    if (command == "player/get_players") {
        // Answered before the pid check, since this command takes no pid. The "heos" object is
        // taken out of a plain reply so that "payload" can stand beside it.
        return {{{"heos", reply(command, "").value("heos")},
                 {"payload", QJsonArray{playerInfo(*other_), playerInfo(*receiver_)}}}};
    }
    static const QList<QByteArray> PlayerCommands{
        "player/get_player_info", "player/get_now_playing_media",
        "player/get_play_state",  "player/set_play_state",
        "player/play_next",       "player/play_previous"};
    // Checked before the pid, so an unknown command gets error 1 even when its pid is wrong too.
    // The end of this method also relies on the list: a command added here without a branch of its
    // own would run as play_previous.
    if (!PlayerCommands.contains(command)) {
        return Answer(failure(command, 1, "Unrecognized Command"), false, false);
    }
    const QByteArray pidText = args.value("pid");
    bool pidIsNumber = false;
    SimulatedHeosPlayer* target = player(pidText.toLongLong(&pidIsNumber));
    // Text that is no number and a number that names neither player get the same error, with the
    // text echoed as it came.
    if (!pidIsNumber || target == nullptr) {
        return {failure(command, 2, "ID Not Valid", {{"pid", pidText}})};
    }
    // Written from the player's own id, so a pid sent with leading zeros comes back in its plain
    // form.
    const QByteArray pid = QByteArray::number(target->pid());
    const auto stateChanged = [&pid](HeosPlayState state) {
        return changeEvent(
            "player_state_changed",
            messageOf({{"pid", pid}, {"state", SimulatedHeosPlayer::stateWord(state)}}));
    };

    if (command == "player/get_player_info") {
        return {{{"heos", reply(command, messageOf({{"pid", pid}})).value("heos")},
                 {"payload", playerInfo(*target)}}};
    }
    if (command == "player/get_now_playing_media") {
        return {{{"heos", reply(command, messageOf({{"pid", pid}})).value("heos")},
                 {"payload", target->mediaPayload(coverBaseUrl_)}},
                HoldAnswer};
    }
    if (command == "player/get_play_state") {
        return {reply(
            command,
            messageOf({{"pid", pid}, {"state", SimulatedHeosPlayer::stateWord(target->state())}}))};
    }
    if (command == "player/set_play_state") {
        const QByteArray word = args.value("state");
        const std::optional<HeosPlayState> state = playStateOf(word);
        if (!state) {
            return {
                failure(command, 9, "Parameters not accepted", {{"pid", pid}, {"state", word}})};
        }
        // The reply names the requested state whether or not anything changed; only a change adds
        // an event. "play" sent to a playing player gets a reply alone.
        Answer result{reply(command, messageOf({{"pid", pid}, {"state", word}}))};
        if (target->setState(*state)) {
            result.events.append(stateChanged(*state));
        }
        return result;
    }
    // play_next, play_previous
    const HeosPlayState before = target->state();
    Answer result{reply(command, messageOf({{"pid", pid}})), HoldAnswer};
    if (target->skip(command == "player/play_next" ? 1 : -1)) {
        result.events.append(changeEvent("player_now_playing_changed", messageOf({{"pid", pid}})));
        if (before != target->state()) {
            result.events.append(stateChanged(target->state()));
        }
    }
    return result;
}

// The server keeps ownership; an id that belongs to neither player gives null.
SimulatedHeosPlayer* SimulatedHeosServer::player(qint64 pid) {
    if (pid == ReceiverPid) {
        return receiver_.get();
    }
    if (pid == OtherPid) {
        return other_.get();
    }
    return nullptr;
}

QJsonObject SimulatedHeosServer::playerInfo(const SimulatedHeosPlayer& player) const {
    // Told apart by address, so it must be given the object receiver_ holds, not a copy.
    const bool isReceiver = &player == receiver_.get();
    return {
        {"name", isReceiver ? receiverName_ : QStringLiteral("Kitchen")},
        {"pid", player.pid()},
        {"model", isReceiver ? receiverModel_ : QStringLiteral("HEOS 1")},
        {"version", "3.34.620"},
        {"ip", (isReceiver ? address_ : otherPlayerAddress(address_)).toString()},
        {"network", isReceiver ? "wired" : "wifi"},
        {"lineout", 0},
        {"serial", isReceiver ? "BBW36200824012" : "AMA29190911087"},
    };
}

// A line for one client: behind a held answer it waits its turn.
void SimulatedHeosServer::sendTo(QTcpSocket* socket, const QByteArray& line) {
    auto client = clients_.find(socket);
    if (client == clients_.end()) {
        return;
    }
    if (client->holding) {
        client->held.append(line);
        return;
    }
    socket->write(line);
}

void SimulatedHeosServer::releaseHeld(QTcpSocket* socket) {
    auto client = clients_.find(socket);
    if (client == clients_.end()) {
        return;
    }
    // Cleared before the lines go out, and the queue is taken out whole, so the next held answer
    // starts with an empty one.
    client->holding = false;
    for (const QByteArray& line : std::exchange(client->held, {})) {
        socket->write(line);
    }
}

void SimulatedHeosServer::broadcastEvents(const QList<QJsonObject>& events) {
    for (const QJsonObject& change : events) {
        // Each event is turned into bytes once and sent to every registered client before the
        // next, so all of them see the same order.
        const QByteArray line = lineOf(change);
        for (auto it = clients_.cbegin(); it != clients_.cend(); ++it) {
            if (it->events) {
                sendTo(it.key(), line);
            }
        }
    }
}

// While a player plays, its registered clients hear of its position every second, and of the
// next entry when one runs out.
void SimulatedHeosServer::tick() {
    QList<QJsonObject> events;
    for (SimulatedHeosPlayer* playing : {other_.get(), receiver_.get()}) {
        // A paused or stopped player, or one that plays a physical input, sends no progress.
        if (playing->state() != HeosPlayState::Play || playing->playsInput()) {
            continue;
        }
        const QByteArray pid = QByteArray::number(playing->pid());
        // Moves on before the position is read, so the progress event below already describes the
        // new entry and follows the event that announces it.
        if (playing->advanceIfFinished()) {
            events.append(changeEvent("player_now_playing_changed", messageOf({{"pid", pid}})));
        }
        events.append(
            changeEvent("player_now_playing_progress",
                        messageOf({{"pid", pid},
                                   {"cur_pos", QByteArray::number(playing->positionMs())},
                                   {"duration", QByteArray::number(playing->durationMs())}})));
    }
    broadcastEvents(events);
}
