/*
 * Wraps one blocking IPv4 TCP socket for line-based exchanges that end in a carriage return. Reads
 * go through receiveOnce(), which polls before it receives; the public readers loop over it and
 * differ in when they stop. End of stream or a receive error sets peerClosed_, which ends those
 * loops until connectTo() clears it. Bytes that query() read past its lines wait in unread_, and
 * the next query(), readReply() or readUntilQuiet() takes them first.
 */
#include "lineclient.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <utility>

LineClient::~LineClient() {
    close();
}

bool LineClient::connectTo(quint16 port, const char* address) {
    close();
    peerClosed_ = false;
    unread_.clear();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &peer.sin_addr);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // Saved before close(), whose system call may overwrite errno.
        error_ = errno;
        close();
        return false;
    }
    error_ = 0;
    return true;
}

void LineClient::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the socket as gone, so a second close(), such as the destructor's, does nothing
        // and later sends and receives return at once.
        fd_ = -1;
    }
}

bool LineClient::send(const QByteArray& line) {
    return sendRaw(line + '\r');
}

bool LineClient::sendRaw(const QByteArray& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a SIGPIPE
    // that would end the process. A partial send also counts as failure.
    return fd_ >= 0 && ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) ==
                           ssize_t(bytes.size());
}

QByteArray LineClient::receiveOnce(int timeoutMs) {
    if (fd_ < 0 || peerClosed_) {
        return {};
    }
    pollfd waiting{fd_, POLLIN, 0};
    // A negative timeout would make poll wait without limit, so it is raised to 0.
    if (::poll(&waiting, 1, std::max(timeoutMs, 0)) <= 0) {
        return {};
    }
    char buffer[4096];
    const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
    if (count <= 0) {
        peerClosed_ = true;  // end of stream, or reset
        return {};
    }
    return QByteArray(buffer, count);
}

QByteArray LineClient::readReply(qsizetype count, int quietMs, int timeoutMs) {
    QByteArray bytes = std::exchange(unread_, QByteArray());
    const QDeadlineTimer deadline(timeoutMs);
    while (bytes.size() < count && !deadline.hasExpired() && !peerClosed_) {
        bytes += receiveOnce(int(deadline.remainingTime()));
    }
    while (!peerClosed_) {
        const QByteArray more = receiveOnce(quietMs);
        if (more.isEmpty()) {
            break;
        }
        bytes += more;
    }
    return bytes;
}

QByteArray LineClient::readUntilQuiet(int quietMs, int timeoutMs) {
    QByteArray bytes = std::exchange(unread_, QByteArray());
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !peerClosed_) {
        const QByteArray more = receiveOnce(quietMs);
        if (more.isEmpty()) {
            break;
        }
        bytes += more;
    }
    return bytes;
}

QList<QByteArray> LineClient::readPieces(qsizetype total, int timeoutMs) {
    QList<QByteArray> pieces;
    qsizetype received = 0;
    const QDeadlineTimer deadline(timeoutMs);
    // Bytes held in unread_ are neither returned nor counted here, because they no longer show how
    // the stream was split into receives.
    while (received < total && !deadline.hasExpired() && !peerClosed_) {
        const QByteArray piece = receiveOnce(int(deadline.remainingTime()));
        if (!piece.isEmpty()) {
            pieces.append(piece);
            received += piece.size();
        }
    }
    return pieces;
}

QList<QByteArray> LineClient::query(const QByteArray& command, int lineCount, int timeoutMs) {
    send(command);
    QByteArray bytes = std::exchange(unread_, QByteArray());
    const QDeadlineTimer deadline(timeoutMs);
    while (bytes.count('\r') < lineCount && !deadline.hasExpired() && !peerClosed_) {
        bytes += receiveOnce(int(deadline.remainingTime()));
    }
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (lines.size() < lineCount) {
        const qsizetype end = bytes.indexOf('\r', start);
        if (end < 0) {
            break;
        }
        lines.append(bytes.mid(start, end - start));
        start = end + 1;
    }
    // With lineCount 2 and "AB\rCD\rE", the lines are "AB" and "CD", start ends at 6 and "E" is
    // kept. After a time-out fewer lines come back and an unfinished one stays here.
    unread_ = bytes.mid(start);
    return lines;
}

bool LineClient::waitForClose(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!peerClosed_ && !deadline.hasExpired()) {
        // Data that arrives while waiting is dropped; only the end of the connection matters.
        receiveOnce(int(deadline.remainingTime()));
    }
    return peerClosed_;
}
