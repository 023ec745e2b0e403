#pragma once

#include <QtGlobal>

// Lets the next close of a connected TCP socket send nothing at all, neither FIN nor RST, as a
// receiver that lost power sends nothing: the socket is put in repair mode, which the system
// allows only with CAP_NET_ADMIN. False when it is not allowed.
bool makeCloseSilent(qintptr descriptor);
// Makes the next close reset the connection (RST) instead of ending it in order (FIN).
void makeCloseReset(qintptr descriptor);
