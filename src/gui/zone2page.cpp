/*
 * Sends a command through the session for each click on the Zone 2 form and repaints the labels
 * from the receiver state when that reports a change. The two directions do not touch: a click
 * leaves the labels alone, and showState() later redraws just the parts named in the flags it is
 * given.
 */
#include "zone2page.h"

#include "commands.h"

Zone2Page::Zone2Page(ReceiverSession& session, QWidget* parent)
    : QWidget(parent), session_(session), state_(session.state()) {
    ui.setupUi(this);
    const std::pair<QAbstractButton*, cmd::Word> commands[] = {
        {ui.btnZone2On, cmd::Zone2On},          {ui.btnZone2Off, cmd::Zone2Off},
        {ui.btnZone2VolUp, cmd::Zone2VolumeUp}, {ui.btnZone2VolDown, cmd::Zone2VolumeDown},
        {ui.btnZone2CD, cmd::Zone2CD},          {ui.btnZone2USB, cmd::Zone2USB},
        {ui.btnZone2Server, cmd::Zone2Server},  {ui.btnZone2IRadio, cmd::Zone2InternetRadio},
        {ui.btnZone2Tuner, cmd::Zone2Tuner},    {ui.btnZone2FollowMain, cmd::Zone2FollowMain},
    };
    for (const auto& buttonCommand : commands) {
        // Copied for the lambda to keep, since the table is gone once the constructor returns.
        const cmd::Word command = buttonCommand.second;
        connect(buttonCommand.first, &QAbstractButton::clicked, this,
                [this, command] { session_.SendCommand(command); });
    }
    // The button shows what the receiver reports; its answer to the command moves it.
    mute_ = new ReportedCheck(ui.btnZone2Mute, [this](bool mute) {
        session_.SendCommand(mute ? cmd::Zone2MuteOn : cmd::Zone2MuteOff);
    });
    connect(&state_, &ReceiverState::changed, this, &Zone2Page::showState);
    // The signal covers later changes only, so this first call draws what the state already holds.
    // It must follow the creation of mute_, which showState() uses.
    showState(ReceiverState::Zone2Power | ReceiverState::Zone2Volume | ReceiverState::Zone2Mute |
              ReceiverState::Zone2Source);
}

void Zone2Page::showState(ReceiverState::Changes what) {
    if (what & ReceiverState::Zone2Power) {
        ui.lbZone2Power->setText(state_.zone2PowerText());
    }
    if (what & ReceiverState::Zone2Volume) {
        ui.lbZone2Volume->setText(state_.zone2VolumeText());
    }
    if (what & ReceiverState::Zone2Mute) {
        // A mute state not yet known is drawn as unmuted.
        mute_->show(state_.zone2Muted().value_or(false));
    }
    // Inputs counts too, because the name shown can change while the zone's source stays the same.
    if (what & (ReceiverState::Zone2Source | ReceiverState::Inputs)) {
        // An input by the name the user gave it on the receiver.
        const QByteArray input = state_.zone2Input();
        ui.lbZone2Source->setText(input.isEmpty() ? state_.zone2SourceText()
                                                  : state_.inputName(input));
    }
}
