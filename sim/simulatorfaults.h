#pragma once

#include <QByteArray>

// Misbehaviour the simulator can be told to show, for testing how a client copes.
struct SimulatorFaults {
    // Nobody listens on the port while set: connection attempts are refused by the system.
    bool refuseConnections = false;
    // The next complete command is applied, left unanswered, and the connection is then
    // dropped. Cleared once it has fired.
    bool dropAfterNextCommand = false;
    // Commands are applied but nothing is answered or reported.
    bool silent = false;
    // A line of random bytes or other non-protocol text goes out before every reply line.
    // Such lines never begin with an upper-case letter.
    bool garbage = false;
    // Every reply line carries a NUL and junk bytes before its carriage return ("MV50\0junk").
    bool nulInLines = false;
    // Output is written in pieces of splitPieceBytes with splitPauseMs between them.
    bool splitLines = false;
    int splitPieceBytes = 3;
    int splitPauseMs = 30;
    // Every connection is closed this many milliseconds after it was taken; 0: kept. A change
    // applies to connections taken after it.
    int dropAfterMs = 0;
    // The newest client wins: a second connection takes the link, and the first is closed
    // (without it, a second connection is closed at once while the first is open).
    bool newestWins = false;
    // Before the simulator closes a connection (drop-after, newest-wins, a drop from a test), it
    // sends partialCloseLine without a carriage return, as a receiver cut off in mid-line.
    bool partialClose = false;
    QByteArray partialCloseLine = "MS";
};
