/*
 * Plays arbitrary bytes into a conversation as if a receiver had sent them, and tests what comes
 * out. Commands are checked after each piece, while the now-playing data, which the conversation
 * fills through the reference it was given, is checked once when the input is used up. The first
 * broken rule ends the run with its text.
 */
#include "heoscheck.h"

#include "heosprotocol.h"

QString checkHeosInput(QByteArrayView input) {
    NowPlaying nowPlaying;
    heos::Conversation talk(nowPlaying);
    talk.start(QStringLiteral("127.0.0.1"));
    // Pieces of 1 to 64 bytes, their sizes taken from the input itself.
    qsizetype at = 0;
    while (at < input.size()) {
        // A byte of 0 gives a piece of 1, 63 gives 64 and 200 gives 9 (200 % 64 = 8). The size is
        // at least 1, so the loop advances, and qMin keeps the last piece inside the input.
        const qsizetype piece = qMin<qsizetype>(1 + quint8(input[at]) % 64, input.size() - at);
        const QList<QByteArray> commands = talk.receive(input.sliced(at, piece));
        at += piece;
        for (const QByteArray& command : commands) {
            if (!command.startsWith("heos://player/") && !command.startsWith("heos://system/")) {
                return QStringLiteral("not an interface command: ") + QString::fromLatin1(command);
            }
            // The player is asked for after receive has returned, so commands are held against the
            // choice as it stands after the whole piece. With no player chosen, 0 stands in.
            if (command.contains("pid=") &&
                !command.contains("pid=" + QByteArray::number(talk.pid().value_or(0)))) {
                return QStringLiteral("command for another player: ") +
                       QString::fromLatin1(command);
            }
            if (command.contains('\r') || command.contains('\n')) {
                return QStringLiteral("line end inside a command");
            }
        }
    }
    const QString scheme = nowPlaying.coverUrl().scheme();
    // No cover at all is fine; the scheme matters only once an address is set.
    if (!nowPlaying.coverUrl().isEmpty() && scheme != QLatin1String("http") &&
        scheme != QLatin1String("https")) {
        return QStringLiteral("cover from scheme ") + scheme;
    }
    for (const QString& text : {nowPlaying.title(), nowPlaying.artist(), nowPlaying.albumOrStation(),
                                nowPlaying.playerName(), nowPlaying.playerModel()}) {
        for (const QChar c : text) {
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
                return QStringLiteral("control or format character shown: U+%1")
                    .arg(c.unicode(), 4, 16, QLatin1Char('0'));
            }
        }
    }
    return {};
}
