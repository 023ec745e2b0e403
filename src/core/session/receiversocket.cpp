/*
 * Carries the receiver link's bytes over system socket calls and sorts their errors into those
 * that end the link and those that do not. A socket from createReceiverSocket goes to startConnect
 * and, while that reports InProgress, to finishConnect; after that sendAll and receive move the
 * data. Their failures leave a code in one per-thread variable, which lastError hands out and
 * which the callers pass to readEndsLink, sendEndsLink, connectFailure or errorText.
 */
#include "receiversocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace rsock {

namespace {
// A successful call does not clear this, so it means something only right after a failure, and
// only on the thread that had it.
thread_local int lastErrorCode = 0;

// Wrap the system call itself in this: any call in between could overwrite errno.
int remember(int result) {
    if (result < 0) {
        lastErrorCode = errno;
    }
    return result;
}

bool setIntOption(int sock, int level, int name, int value) {
    return remember(::setsockopt(sock, level, name, &value, sizeof value)) == 0;
}

// Dotted-decimal only: a text that is no IPv4 address must fail here, as on Linux 0.0.0.0
// would reach this machine.
bool toAddress(const QString& dottedAddress, quint16 port, sockaddr_in& addr) {
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    const QByteArray text = dottedAddress.toLatin1();
    // inet_aton reports bad text by returning 0 and does not set errno, so the code is supplied
    // here.
    if (::inet_aton(text.constData(), &addr.sin_addr) == 0) {
        lastErrorCode = EINVAL;
        return false;
    }
    return true;
}

bool setBlocking(int sock, bool blocking) {
    // The present flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(sock, F_GETFL);
    if (flags < 0) {
        lastErrorCode = errno;
        return false;
    }
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return remember(::fcntl(sock, F_SETFL, wanted)) == 0;
}
}  // namespace

int createTcpSocket() {
    // With SOCK_CLOEXEC a program started from this process does not inherit the connection.
    return remember(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

bool setReceiveTimeout(int sock, int milliseconds) {
    timeval tv{};
    // 2500 ms becomes 2 s and 500000 µs; 0 ms means no time-out at all.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return remember(::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv)) == 0;
}

bool setLossDetection(int sock) {
    bool set = setIntOption(sock, SOL_SOCKET, SO_KEEPALIVE, 1);
    // The call stands before "&& set" so that each option is still tried after an earlier one was
    // refused.
    set = setIntOption(sock, IPPROTO_TCP, TCP_KEEPIDLE, KeepAliveIdleSeconds) && set;
    set = setIntOption(sock, IPPROTO_TCP, TCP_KEEPINTVL, KeepAliveIntervalSeconds) && set;
    set = setIntOption(sock, IPPROTO_TCP, TCP_KEEPCNT, KeepAliveProbes) && set;
    return setIntOption(sock, IPPROTO_TCP, TCP_USER_TIMEOUT, UserTimeoutMs) && set;
}

int createReceiverSocket() {
    const int sock = createTcpSocket();
    if (sock >= 0) {
        setBlocking(sock, false);
        setLossDetection(sock);
    }
    return sock;
}

ConnectProgress startConnect(int sock, const QString& dottedAddress, quint16 port) {
    sockaddr_in addr;
    if (sock < 0) {
        lastErrorCode = EBADF;
        return ConnectProgress::Failed;
    }
    if (!toAddress(dottedAddress, port, addr)) {
        return ConnectProgress::Failed;
    }
    if (::connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        return ConnectProgress::Connected;
    }
    lastErrorCode = errno;
    return errno == EINPROGRESS ? ConnectProgress::InProgress : ConnectProgress::Failed;
}

ConnectProgress finishConnect(int sock) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so the connect's result has to be kept from this one call.
    if (remember(::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length)) < 0) {
        return ConnectProgress::Failed;
    }
    if (error == EINPROGRESS || error == EALREADY) {
        return ConnectProgress::InProgress;
    }
    if (error != 0) {
        lastErrorCode = error;
        return ConnectProgress::Failed;
    }
    // Writable with no error can still mean "not yet" after a spurious wake-up.
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLength) < 0) {
        if (errno == ENOTCONN) {
            return ConnectProgress::InProgress;
        }
        lastErrorCode = errno;
        return ConnectProgress::Failed;
    }
    return ConnectProgress::Connected;
}

qint64 sendAll(int sock, const QByteArray& bytes) {
    if (sock < 0) {
        lastErrorCode = EBADF;
        return -1;
    }
    ssize_t sent;
    do {
        // A call interrupted by a signal has sent nothing and is repeated. The count returned can
        // be smaller than the line; the rest is not sent here.
        sent = ::send(sock, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        lastErrorCode = errno;
    }
    return sent;
}

qint64 receive(int sock, char* buffer, qint64 size) {
    if (sock < 0) {
        lastErrorCode = EBADF;
        return -1;
    }
    ssize_t got;
    do {
        got = ::recv(sock, buffer, size_t(size), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        lastErrorCode = errno;
    }
    return got;
}

void shutdownReceive(int sock) {
    if (sock >= 0) {
        ::shutdown(sock, SHUT_RD);
    }
}

void closeSocket(int sock) {
    if (sock >= 0) {
        ::close(sock);
    }
}

int lastError() {
    return lastErrorCode;
}

bool endsLink(int error) {
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Where both names have the same value, a second case label would not compile.
        case EWOULDBLOCK:
#endif
        case EINTR:
        case ENOBUFS:
        case ENOMEM:
            return false;
        default:
            return true;
    }
}

bool readEndsLink(qint64 count, int error) {
    // The code counts only for a negative result; after a 0 it may be left over from an earlier
    // failure.
    return count == 0 || (count < 0 && endsLink(error));
}

bool sendEndsLink(qint64 count, int error) {
    return count < 0 && endsLink(error);
}

ConnectFailure connectFailure(int error) {
    switch (error) {
        case ECONNREFUSED:
            return ConnectFailure::Refused;
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            return ConnectFailure::NoAnswer;
        default:
            return ConnectFailure::Other;
    }
}

QString errorText(int error) {
    // strerror may reuse its buffer, so the text is copied into a QString at once.
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace rsock
