#pragma once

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
};
