#pragma once

#include "receiversession.h"
#include "ui_inputchooser.h"

#include <QWidget>

// "Input:" and a box of the receiver's inputs by the names the user gave them, showing the input
// the receiver reports. Only the user's choice sends: the box following the receiver sends
// nothing.
class InputChooser : public QWidget {
    Q_OBJECT
public:
    InputChooser(ReceiverSession& session, QWidget* parent = nullptr);

    Ui::InputChooser ui;

private:
    void showState(ReceiverState::Changes what);
    void showInputs();
    void showReported();
    void chosen(int index);

    ReceiverSession& session_;
    ReceiverState& state_;
};
