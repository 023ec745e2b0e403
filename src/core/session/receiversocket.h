#pragma once

#include <QByteArray>
#include <QString>

// Thin wrapper over the operating system's IPv4 stream sockets, used the way the receiver link
// needs them: non-blocking sockets driven by the event loop, one send call per line, and the rules
// that tell a dead connection from a quiet one.
namespace rsock {

constexpr int InvalidSocket = -1;

// How a connection that went silent is found. After 5 s without traffic the system sends a
// keep-alive probe every 2 s; data or probes left unanswered for 8 s end the connection (on
// Linux the user time-out also bounds the probing, and no probe goes out while sent data waits
// for its acknowledgement). A vanished receiver is thus found about 9 s after the link went
// idle, or 8 s after the first line it did not acknowledge.
constexpr int KeepAliveIdleSeconds = 5;
constexpr int KeepAliveIntervalSeconds = 2;
constexpr int KeepAliveProbes = 3;
constexpr int UserTimeoutMs = 8000;

int createTcpSocket();  // handle or InvalidSocket
bool setReceiveTimeout(int sock, int milliseconds);
// Keep-alive and the user time-out above; false when the system refused one of them.
bool setLossDetection(int sock);
// A socket for the receiver link: non-blocking, with loss detection. Failures to set an option
// are ignored; a failed creation shows at connect.
int createReceiverSocket();

// A connect that does not block: startConnect starts it; while it is InProgress, wait until the
// socket is writable, then call finishConnect. Dotted-decimal addresses only, no name look-up.
enum class ConnectProgress { Connected, InProgress, Failed };
ConnectProgress startConnect(int sock, const QString& dottedAddress, quint16 port);
ConnectProgress finishConnect(int sock);

// One send call; never raises SIGPIPE. Returns the count sent or a negative value.
qint64 sendAll(int sock, const QByteArray& bytes);
// One receive call into the buffer; negative when nothing is waiting (EAGAIN) or on an error, 0
// when the peer has closed.
qint64 receive(int sock, char* buffer, qint64 size);
void shutdownReceive(int sock);
void closeSocket(int sock);
int lastError();  // the error code of the last failed call, in decimal it is what the user sees

// Whether an error of a read or a send on a connected socket means the connection is gone.
// Only the read time-out (nothing arrived), an interrupted call and a passing shortage of
// memory leave it up. Once a connection has died the system reports the last error it saw on
// it, which may be any of a dozen codes (reset, timed out, no route, network down, prohibited),
// so every other code ends the link.
bool endsLink(int error);
// Results of receive and sendAll: a read of 0 is the receiver's own close.
bool readEndsLink(qint64 count, int error);
bool sendEndsLink(qint64 count, int error);

// The common causes of a failed connect, as the user is told them.
enum class ConnectFailure { Refused, NoAnswer, Other };
ConnectFailure connectFailure(int error);

QString errorText(int error);  // the system's own text for an error code

}  // namespace rsock
