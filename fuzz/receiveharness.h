#pragma once

#include <QByteArrayView>
#include <QString>

// Plays one input to the receiver's state the way a receiver's bytes reach it: in reads of
// varying size, cut into lines and handled. Then the same bytes are cut in one piece; both runs
// must end in the same state, and that state must be one the program can be in.
//
// Input: byte 0 chooses how the bytes are read (the largest read; a flood of one long line),
// byte 1 the state the receiver starts in (source, mute state, display polling, volume need),
// byte 2 seeds the sizes of the reads; the rest is what the receiver sends.
class ReceiveHarness {
public:
    ReceiveHarness();
    ~ReceiveHarness();
    ReceiveHarness(const ReceiveHarness&) = delete;
    ReceiveHarness& operator=(const ReceiveHarness&) = delete;

    // What went wrong, or an empty text.
    QString run(QByteArrayView input);
};
