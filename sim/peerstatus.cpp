/*
 * Peeks at one byte without taking it: a byte means data is waiting, a zero count a closed peer,
 * and errno decides the rest.
 */
#include "peerstatus.h"

#include <sys/socket.h>
#include <cerrno>

PeerStatus peerStatus(qintptr descriptor) {
    char byte = 0;
    const ssize_t count = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (count > 0) {
        return PeerStatus::DataWaiting;
    }
    if (count == 0) {
        return PeerStatus::Closed;  // orderly shutdown by the peer
    }
    const bool wouldBlock = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    return wouldBlock ? PeerStatus::Open : PeerStatus::Closed;
}
