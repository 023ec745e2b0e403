#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>

class TDebugForm;
class TForm1;

// Plays one input to the main window the way a receiver's bytes reach it: written to the far end
// of a connected socket pair, taken by read ticks of TimerTimer in pieces of varying size, cut
// into lines and handled. Then the same bytes are cut in one piece and handed to HandleResponse
// directly; both runs must end in the same state, and that state must be one the program can be
// in. Needs a QApplication; the windows are created once and reset for every input.
//
// Input: byte 0 chooses how the bytes are read (ReadPlan flags), byte 1 the state the window
// starts in (source, mute state, display polling, volume need), byte 2 seeds the sizes of the
// reads; the rest is what the receiver sends.
class ReceiveHarness {
public:
    ReceiveHarness();
    ~ReceiveHarness();
    ReceiveHarness(const ReceiveHarness&) = delete;
    ReceiveHarness& operator=(const ReceiveHarness&) = delete;

    // What went wrong, or an empty text.
    QString run(QByteArrayView input);

private:
    std::unique_ptr<TDebugForm> debugForm_;
    std::unique_ptr<TForm1> form_;
};
