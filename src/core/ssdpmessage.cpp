/*
 * Parses SSDP answers and converts IPv4 addresses between dotted text and numbers. An answer is
 * first split into lines up to the empty one, then its status line is checked, then each header,
 * and the location last; the first failure discards the whole answer.
 */
#include "ssdpmessage.h"

#include <QList>

#include <arpa/inet.h>

namespace {

// A header name is printable ASCII without spaces or colons, so "ST : x" is refused for the space
// before its colon.
bool isToken(QByteArrayView name) {
    if (name.isEmpty()) {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || c == ':') {
            return false;
        }
    }
    return true;
}

bool hasControlBytes(QByteArrayView text) {
    for (const char c : text) {
        // Where char is signed, bytes from 128 up would be negative and count as control bytes;
        // the cast lets them pass.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 32 && c != '\t') || u == 127) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<SsdpReply> parseSsdpReply(QByteArrayView datagram) {
    if (datagram.size() > SsdpMaxReplyBytes) {
        return std::nullopt;
    }
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    bool ended = false;
    while (start < datagram.size()) {
        const qsizetype lf = datagram.indexOf('\n', start);
        if (lf < 0) {
            return std::nullopt;  // every line, the last empty one included, ends with a break
        }
        QByteArrayView line = datagram.sliced(start, lf - start);
        // Takes off one CR only; a second one stays in the line and is refused later as a control
        // byte.
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        start = lf + 1;
        // The empty line ends the headers, and bytes after it are ignored.
        if (line.isEmpty()) {
            ended = true;
            break;
        }
        lines.append(line);
    }
    // A datagram that starts with an empty line has ended but holds no status line, and first()
    // needs one.
    if (!ended || lines.isEmpty()) {
        return std::nullopt;
    }
    // Status line: HTTP/1.0 or HTTP/1.1, status 200, any reason.
    const QByteArrayView status = lines.first();
    // The prefix is 12 characters long, so the character at 12 must be a space if there is one:
    // "HTTP/1.1 200" passes, "HTTP/1.1 2000" does not.
    if (!(status.startsWith("HTTP/1.1 200") || status.startsWith("HTTP/1.0 200")) ||
        (status.size() > 12 && status.at(12) != ' ') || hasControlBytes(status)) {
        return std::nullopt;
    }

    SsdpReply reply;
    bool haveLocation = false;
    bool haveTarget = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // A line starting with a colon has an empty name, which isToken refuses.
        if (colon < 0 || !isToken(line.first(colon)) || hasControlBytes(line)) {
            return std::nullopt;
        }
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("LOCATION", Qt::CaseInsensitive) == 0) {
            if (haveLocation) {
                return std::nullopt;
            }
            haveLocation = true;
            reply.location = QUrl(QString::fromLatin1(value), QUrl::StrictMode);
        } else if (name.compare("ST", Qt::CaseInsensitive) == 0) {
            if (haveTarget) {
                return std::nullopt;
            }
            haveTarget = true;
            // Copied, because the views point into the caller's datagram and the reply may outlive
            // it.
            reply.searchTarget = value.toByteArray();
        }
    }
    const QUrl& location = reply.location;
    if (!haveLocation || !location.isValid() || location.isRelative() ||
        location.scheme() != QLatin1String("http") || location.host().isEmpty()) {
        return std::nullopt;
    }
    return reply;
}

bool isDottedIpv4Address(const QString& text) {
    return dottedIpv4Address(text).has_value();
}

std::optional<quint32> dottedIpv4Address(const QString& text) {
    const QByteArray latin1 = text.toLatin1();  // other characters become '?', refused below
    in_addr parsed{};
    // inet_pton stops at a zero byte, so text with one inside would otherwise be judged by its
    // beginning alone.
    if (latin1.contains('\0') || inet_pton(AF_INET, latin1.constData(), &parsed) != 1) {
        return std::nullopt;
    }
    return ntohl(parsed.s_addr);
}

QString dottedIpv4Text(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}
