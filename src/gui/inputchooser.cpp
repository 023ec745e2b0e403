#include "inputchooser.h"

InputChooser::InputChooser(ReceiverSession& session, QWidget* parent)
    : QWidget(parent), session_(session), state_(session.state()) {
    ui.setupUi(this);
    // `activated` comes from the user's choice only; the box set from the state stays quiet.
    connect(ui.cbInput, &QComboBox::activated, this, &InputChooser::chosen);
    connect(&state_, &ReceiverState::changed, this, &InputChooser::showState);
    showState(ReceiverState::Inputs | ReceiverState::ReportedInput | ReceiverState::Link);
}

void InputChooser::showState(ReceiverState::Changes what) {
    if (what & ReceiverState::Link) {
        ui.cbInput->setEnabled(state_.linkUp());
    }
    if (what & ReceiverState::Inputs) {
        showInputs();
    }
    if (what & (ReceiverState::Inputs | ReceiverState::ReportedInput)) {
        showReported();
    }
}

void InputChooser::showInputs() {
    QComboBox* box = ui.cbInput;
    box->clear();
    for (const ReceiverInput& input : state_.inputs()) {
        box->addItem(input.name, input.code);
    }
}

// An input the receiver reports that is not offered (one marked DEL, or none yet) leaves the box
// empty rather than showing another input.
void InputChooser::showReported() {
    ui.cbInput->setCurrentIndex(ui.cbInput->findData(state_.reportedInput()));
}

void InputChooser::chosen(int index) {
    const QByteArray code = ui.cbInput->itemData(index).toByteArray();
    if (!code.isEmpty()) {
        session_.selectInput(code);
    }
}
