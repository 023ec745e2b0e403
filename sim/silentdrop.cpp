/*
 * Sets options on an open socket that decide what its later close sends.
 */
#include "silentdrop.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

bool makeCloseSilent(qintptr descriptor) {
    const int on = 1;
    return ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) == 0;
}

void makeCloseReset(qintptr descriptor) {
    // Lingering switched on with a zero timeout makes close() discard unsent data and reset.
    const linger hardClose{1, 0};
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &hardClose, sizeof hardClose);
}
