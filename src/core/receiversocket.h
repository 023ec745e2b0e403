#pragma once

#include <QByteArray>
#include <QString>

// Thin wrapper over the operating system's IPv4 stream sockets, used the way the receiver link
// needs them: blocking connect, a receive time-out, one send call per line.
namespace rsock {

constexpr int InvalidSocket = -1;

int createTcpSocket();  // handle or InvalidSocket
bool setReceiveTimeout(int sock, int milliseconds);
// Dotted-decimal address only, no name look-up. Returns 0 or a negative value (see lastError).
int connectTo(int sock, const QString& dottedAddress, quint16 port);
// One send call; never raises SIGPIPE. Returns the count sent or a negative value.
qint64 sendAll(int sock, const QByteArray& bytes);
// One receive call into the buffer; negative on time-out or error, 0 when the peer has closed.
qint64 receive(int sock, char* buffer, qint64 size);
void shutdownReceive(int sock);
void closeSocket(int sock);
int lastError();  // the error code of the last failed call, in decimal it is what the user sees

}  // namespace rsock
