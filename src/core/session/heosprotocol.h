#pragma once

#include "nowplaying.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The port-1255 interface's side of the conversation, without a socket: cutting the received
// bytes into lines, reading each line's JSON object, choosing the receiver's own player and
// turning replies and events into what plays. The socket unit (heoslink.h) moves the bytes.
namespace heos {

// A line longer than this is dropped whole, however long it grows.
inline constexpr qsizetype MaxLineLength = 64 * 1024;

// Cuts bytes into lines at LF (a CR before it is dropped). The partial line survives between
// reads; one growing past MaxLineLength is thrown away up to its end.
class Framer {
public:
    void feed(QByteArrayView bytes, const std::function<void(const QByteArray&)>& onLine,
              const std::function<void()>& onDropped);
    qsizetype pendingSize() const { return line_.size(); }

private:
    QByteArray line_;
    bool discarding_ = false;
};

// One received line: {"heos": {"command", "result", "message"}, "payload": ...}.
struct Reply {
    QString command;  // "player/get_players", "event/player_state_changed"
    QString result;   // "success", "fail", or empty for an event
    // The message's arguments, URL-decoded: "pid=1&state=play" gives pid -> 1, state -> play.
    // A part without "=" is a key with an empty value.
    QHash<QString, QString> message;
    bool interim = false;  // "command under process": the real reply follows
    QJsonValue payload;    // as sent: its strings are plain text, never URL-decoded
};

// Nothing for a line that is no JSON object with a "heos" object naming a command.
std::optional<Reply> parseReply(const QByteArray& line);
// "a=1&b=%26" -> a -> "1", b -> "&".
QHash<QString, QString> parseMessage(const QString& message);

struct Player {
    qint64 pid = 0;
    QString name;
    QString model;
};
// The player of get_players' payload whose "ip" is the receiver's address; nothing when no
// player has it (a home often has several players: the first is not necessarily the receiver).
std::optional<Player> playerAt(const QJsonValue& payload, const QString& address);

// The conversation with one receiver's interface: the commands it sends and what the replies and
// events it gets make of the now-playing state.
class Conversation {
public:
    // Log lines, without the link's own.
    using Log = std::function<void(const QString&)>;

    Conversation(NowPlaying& nowPlaying, Log log = nullptr);

    // A new connection to the receiver at `address`: the player is chosen afresh. Returns the
    // opening commands: events off, then the players.
    QList<QByteArray> start(const QString& address);
    // Received bytes: every line they complete is handled; returns the commands to send.
    QList<QByteArray> receive(QByteArrayView bytes);
    QList<QByteArray> handleLine(const QByteArray& line);

    // The receiver's player, once get_players named it.
    std::optional<qint64> pid() const { return pid_; }
    int droppedLines() const { return dropped_; }

    // The buttons' commands; empty before the player is known.
    QByteArray setPlayStateCommand(NowPlaying::PlayState state) const;
    QByteArray nextCommand() const;
    QByteArray previousCommand() const;

private:
    QList<QByteArray> handleReply(const Reply& reply);
    QList<QByteArray> choosePlayer(const Reply& reply);
    void takeMedia(const QJsonValue& payload);
    void takeState(const QString& word);
    void takeProgress(const Reply& reply);
    bool forOurPlayer(const Reply& reply) const;
    QByteArray withPid(QLatin1StringView command) const;
    void log(const QString& text) const;

    NowPlaying& nowPlaying_;
    Log log_;
    Framer framer_;
    QString address_;
    std::optional<qint64> pid_;
    int dropped_ = 0;
};

}  // namespace heos
