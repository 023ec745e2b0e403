#pragma once

#include <QtGlobal>

enum class PeerStatus {
    Open,         // connected, nothing waiting to be read
    DataWaiting,  // received bytes are waiting to be read
    Closed,       // the peer has closed its side, or the connection has failed
};

// Looks at a connected stream socket without consuming anything and without blocking, so it
// can judge a connection whose closing the event loop has not noticed yet.
PeerStatus peerStatus(qintptr descriptor);
