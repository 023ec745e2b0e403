/*
 * Wraps the socket calls so that a failure shows as a negative or false result, with its error
 * code kept per thread for lastError. A caller creates a socket, sets its time-out, connects, then
 * sends and receives, and closes the handle itself.
 */
#include "receiversocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>

namespace rsock {

namespace {
thread_local int lastErrorCode = 0;

// A success leaves the earlier code in place, so lastError means something only right after a
// failure.
int remember(int result) {
    if (result < 0) {
        lastErrorCode = errno;
    }
    return result;
}
}  // namespace

int createTcpSocket() {
    return remember(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

bool setReceiveTimeout(int sock, int milliseconds) {
    timeval tv{};
    // 2500 ms becomes 2 s and 500000 microseconds; 0 ms means no time-out at all.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return remember(::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv)) == 0;
}

int connectTo(int sock, const QString& dottedAddress, quint16 port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // A text that is no IPv4 address must fail here: on Linux 0.0.0.0 would reach this machine.
    const QByteArray text = dottedAddress.toLatin1();
    if (::inet_aton(text.constData(), &addr.sin_addr) == 0) {
        // inet_aton does not report through errno, so the code is set by hand.
        lastErrorCode = EINVAL;
        return -1;
    }
    return remember(::connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr));
}

qint64 sendAll(int sock, const QByteArray& bytes) {
    if (sock < 0) {
        lastErrorCode = EBADF;
        return -1;
    }
    ssize_t sent;
    // A signal that interrupts the call before any byte is sent is no failure, so the call is
    // repeated.
    do {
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

// Ends a receive that is blocked in another thread while the handle stays open, so its number
// cannot be reused meanwhile.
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

}  // namespace rsock
