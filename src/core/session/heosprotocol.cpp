/*
 * Turns received bytes into now-playing updates and answers them with the next commands to send.
 * Bytes go through Framer into lines, parseReply() makes each line a Reply, and handleReply()
 * passes it to the take functions, which write to NowPlaying. The order hangs on pid_: start()
 * clears it and asks for the players, choosePlayer() sets it, and until then other replies are
 * ignored and the button commands are empty. Nothing is sent from here; commands are returned to
 * the caller without their line ending.
 */
#include "heosprotocol.h"

#include "commands.h"
#include "devicedescription.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace heos {

namespace {

// Counted in UTF-16 units. A surrogate pair starting at the last allowed unit is still kept whole,
// so a text can reach 513.
constexpr qsizetype MaxTextLength = 512;

QByteArray bytesOf(QLatin1StringView word) {
    return QByteArray(word.data(), word.size());
}

// A text from the receiver made fit to show: control characters become blanks, format
// characters (direction overrides, zero-width characters) go, and it is cut to a sane length.
QString shownText(const QJsonValue& value) {
    const QString text = value.toString();
    QString out;
    out.reserve(qMin(text.size(), MaxTextLength));
    for (qsizetype i = 0; i < text.size() && out.size() < MaxTextLength; ++i) {
        const QChar c = text[i];
        // Characters beyond the 16-bit range take two units; they are judged and copied as one, so
        // that neither a category test nor the cut sees half a character.
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
        if (QChar::category(code) == QChar::Other_Format) {
            i += pair ? 1 : 0;
            continue;
        }
        if (c.category() == QChar::Other_Control) {
            out += u' ';
            continue;
        }
        out += c;
        if (pair) {
            out += text[++i];
        }
    }
    return out.trimmed();
}

// A whole number in a JSON value, whether sent as a number or as text.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested before the cast, since converting a double that does not fit is
        // undefined. Doubles hold every whole number up to 9.0e15 exactly; the comparison then
        // rejects fractions: 3.5 becomes 3, which differs.
        if (number >= -9.0e15 && number <= 9.0e15 && number == qint64(number)) {
            return qint64(number);
        }
        return std::nullopt;
    }
    // A value that is neither number nor string gives an empty text here, which fails to parse and
    // so yields nothing.
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<qint64> integerOf(const QString& text) {
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

}  // namespace

// Feeding "ab\r\ncd" calls onLine with "ab" and keeps "cd" in line_ until a later read brings its
// LF. Empty lines are skipped without a call.
void Framer::feed(QByteArrayView bytes, const std::function<void(const QByteArray&)>& onLine,
                  const std::function<void()>& onDropped) {
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const QByteArrayView piece = bytes.sliced(start, (end < 0 ? bytes.size() : end) - start);
        if (!discarding_) {
            // Checked before appending, so line_ never holds more than MaxLineLength bytes, even
            // when no LF ever comes. A CR counts towards the length.
            if (line_.size() + piece.size() > MaxLineLength) {
                discarding_ = true;
                line_ = QByteArray();
            } else {
                line_.append(piece);
            }
        }
        if (end < 0) {
            return;
        }
        start = end + 1;
        // The LF that ends an over-long line is reached: it is reported once, however many reads
        // it spanned, and the next line is read normally.
        if (discarding_) {
            discarding_ = false;
            onDropped();
            continue;
        }
        // line_ is emptied before the callback runs, so the next piece starts a new line.
        QByteArray line = std::exchange(line_, QByteArray());
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            onLine(line);
        }
    }
}

// Splitting comes before decoding, so an encoded "&" or "=" inside a value does not cut it. Just
// the first "=" separates, thus "a=b=c" gives a -> "b=c"; of a repeated key the last value stays.
QHash<QString, QString> parseMessage(const QString& message) {
    QHash<QString, QString> arguments;
    const auto decode = [](QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
    for (const QStringView part : QStringView(message).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0) {
            arguments.insert(decode(part), QString());
        } else {
            arguments.insert(decode(part.first(equals)), decode(part.sliced(equals + 1)));
        }
    }
    return arguments;
}

std::optional<Reply> parseReply(const QByteArray& line) {
    if (line.size() > MaxLineLength) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing or wrongly typed "heos" becomes an empty object, which the test for an empty
    // command then rejects.
    const QJsonObject head = object.value(QLatin1String("heos")).toObject();
    Reply reply;
    reply.command = head.value(QLatin1String("command")).toString();
    if (reply.command.isEmpty()) {
        return std::nullopt;
    }
    reply.result = head.value(QLatin1String("result")).toString();
    reply.message = parseMessage(head.value(QLatin1String("message")).toString());
    reply.interim = reply.message.contains(QStringLiteral("command under process"));
    reply.payload = object.value(QLatin1String("payload"));
    return reply;
}

// The address is compared as text, so both sides must be written alike. A matching entry without a
// whole-number pid is passed over and the search goes on.
std::optional<Player> playerAt(const QJsonValue& payload, const QString& address) {
    if (address.isEmpty()) {
        return std::nullopt;
    }
    const QJsonArray players = payload.toArray();
    for (const QJsonValue& entry : players) {
        const QJsonObject player = entry.toObject();
        if (player.value(QLatin1String("ip")).toString() != address) {
            continue;
        }
        const std::optional<qint64> pid = integerOf(player.value(QLatin1String("pid")));
        if (!pid) {
            continue;
        }
        return Player{*pid, cleanedDeviceField(player.value(QLatin1String("name")).toString()),
                      cleanedDeviceField(player.value(QLatin1String("model")).toString())};
    }
    return std::nullopt;
}

// --- The conversation ---

Conversation::Conversation(NowPlaying& nowPlaying, Log log)
    : nowPlaying_(nowPlaying), log_(std::move(log)) {}

void Conversation::log(const QString& text) const {
    if (log_) {
        log_(text);
    }
}

// A fresh Framer discards any half line left from the previous connection, which would otherwise
// be joined to the first new one. The count of dropped lines carries on.
QList<QByteArray> Conversation::start(const QString& address) {
    address_ = address;
    pid_.reset();
    framer_ = Framer();
    return {bytesOf(cmd::heos::EventsOff), bytesOf(cmd::heos::GetPlayers)};
}

// The callbacks run before feed() returns, so the commands come back in the order of the lines
// that caused them.
QList<QByteArray> Conversation::receive(QByteArrayView bytes) {
    QList<QByteArray> commands;
    framer_.feed(
        bytes, [&](const QByteArray& line) { commands += handleLine(line); },
        [this] {
            ++dropped_;
            log(QStringLiteral("Port 1255: over-long line dropped"));
        });
    return commands;
}

QList<QByteArray> Conversation::handleLine(const QByteArray& line) {
    const std::optional<Reply> reply = parseReply(line);
    if (!reply || reply->interim) {
        return {};  // not understood, or the real reply is still to come
    }
    return handleReply(*reply);
}

// Requires pid_ to be set; every caller checks or sets it first.
QByteArray Conversation::withPid(QLatin1StringView command) const {
    return bytesOf(command) + QByteArray::number(*pid_);
}

// A message that names no pid counts as ours. One whose pid is not a number does not, because an
// empty result differs from the pid that is set.
bool Conversation::forOurPlayer(const Reply& reply) const {
    if (!pid_) {
        return false;
    }
    const auto pid = reply.message.constFind(QStringLiteral("pid"));
    return pid == reply.message.cend() || integerOf(*pid) == pid_;
}

QList<QByteArray> Conversation::handleReply(const Reply& reply) {
    const QString& command = reply.command;
    // Handled ahead of the player check, which would refuse this reply while pid_ is still unset.
    if (command == QLatin1String("player/get_players")) {
        return reply.result == QLatin1String("success") ? choosePlayer(reply) : QList<QByteArray>{};
    }
    // Everything else is about one player: ours, or none of our business.
    if (!forOurPlayer(reply) || reply.result == QLatin1String("fail")) {
        return {};
    }
    if (command == QLatin1String("player/get_now_playing_media")) {
        takeMedia(reply.payload);
    } else if (command == QLatin1String("player/get_play_state") ||
               command == QLatin1String("player/set_play_state") ||
               command == QLatin1String("event/player_state_changed")) {
        takeState(reply.message.value(QStringLiteral("state")));
    } else if (command == QLatin1String("event/player_now_playing_progress")) {
        takeProgress(reply);
    } else if (command == QLatin1String("event/player_now_playing_changed")) {
        // The event just triggers the question; the title and the rest arrive with the reply and
        // go through takeMedia().
        return {withPid(cmd::heos::GetNowPlayingMedia)};
    }
    return {};
}

// When no player matches, nothing more is asked and events stay off until start() is called again.
QList<QByteArray> Conversation::choosePlayer(const Reply& reply) {
    const std::optional<Player> player = playerAt(reply.payload, address_);
    if (!player) {
        log(QStringLiteral("Port 1255: no player at %1; now playing is not shown").arg(address_));
        return {};
    }
    pid_ = player->pid;
    nowPlaying_.setPlayer(player->name, player->model);
    nowPlaying_.setControls(true, true, true, true);
    // Events are switched on last, after the two questions about the present state.
    return {withPid(cmd::heos::GetNowPlayingMedia), withPid(cmd::heos::GetPlayState),
            bytesOf(cmd::heos::EventsOn)};
}

void Conversation::takeMedia(const QJsonValue& payload) {
    const QJsonObject media = payload.toObject();
    NowPlaying::Media shown;
    shown.title = shownText(media.value(QLatin1String("song")));
    shown.artist = shownText(media.value(QLatin1String("artist")));
    shown.album = shownText(media.value(QLatin1String("album")));
    shown.station = shownText(media.value(QLatin1String("station")));
    const QString image = media.value(QLatin1String("image_url")).toString();
    // Only http and https are fetched; NowPlaying drops every other scheme.
    const QUrl cover = image.size() <= 4096 ? QUrl(image, QUrl::StrictMode) : QUrl();
    // Compared before setMedia() hands over the new title. A repeated reply for the same title
    // therefore keeps its progress.
    if (nowPlaying_.title() != shown.title) {
        nowPlaying_.setProgress(std::nullopt, std::nullopt);  // a new title starts afresh
    }
    nowPlaying_.setMedia(NowPlaying::Origin::Interface, shown, cover);
}

// Any other word, or a missing one, leaves the state as it was.
void Conversation::takeState(const QString& word) {
    if (word == QLatin1String("play")) {
        nowPlaying_.setPlayState(NowPlaying::PlayState::Play);
    } else if (word == QLatin1String("pause")) {
        nowPlaying_.setPlayState(NowPlaying::PlayState::Pause);
    } else if (word == QLatin1String("stop")) {
        nowPlaying_.setPlayState(NowPlaying::PlayState::Stop);
    }
}

void Conversation::takeProgress(const Reply& reply) {
    const std::optional<qint64> position =
        integerOf(reply.message.value(QStringLiteral("cur_pos")));
    const std::optional<qint64> duration =
        integerOf(reply.message.value(QStringLiteral("duration")));
    if (!position || !duration || *position < 0 || *duration < 0) {
        return;
    }
    // A duration of zero is passed on as unknown: "cur_pos=1000&duration=0" gives position 1000
    // and no duration.
    nowPlaying_.setProgress(position, *duration > 0 ? duration : std::optional<qint64>());
}

QByteArray Conversation::setPlayStateCommand(NowPlaying::PlayState state) const {
    if (!pid_) {
        return {};
    }
    const char* word = state == NowPlaying::PlayState::Play    ? "play"
                       : state == NowPlaying::PlayState::Pause ? "pause"
                                                               : "stop";
    return withPid(cmd::heos::SetPlayState) + bytesOf(cmd::heos::StateArgument) + word;
}

// HeosLink::send() ignores an empty command, so a result from before the player is known can be
// passed to it as it is.
QByteArray Conversation::nextCommand() const {
    return pid_ ? withPid(cmd::heos::PlayNext) : QByteArray();
}

QByteArray Conversation::previousCommand() const {
    return pid_ ? withPid(cmd::heos::PlayPrevious) : QByteArray();
}

}  // namespace heos
