/*
 * Connects the sound mode and sleep timer buttons to session commands and shows sound mode, sleep
 * timer and volume limit as texts taken from the session's state. A click only sends its command;
 * the labels are rewritten when the state signals a change. The quick-select buttons are handed to
 * a helper that works on the same session.
 */
#include "soundpage.h"

#include "commands.h"
#include "quickselect.h"

SoundPage::SoundPage(ReceiverSession& session, QWidget* parent)
    : QWidget(parent), session_(session), state_(session.state()) {
    ui.setupUi(this);
    const std::pair<QAbstractButton*, cmd::Word> commands[] = {
        {ui.btnSoundModePrev, cmd::SoundModePrevious},
        {ui.btnSoundModeNext, cmd::SoundModeNext},
        {ui.btnMovie, cmd::SoundMovie},
        {ui.btnMusic, cmd::SoundMusic},
        {ui.btnGame, cmd::SoundGame},
        {ui.btnDirect, cmd::SoundDirect},
        {ui.btnPureDirect, cmd::SoundPureDirect},
        {ui.btnStereo, cmd::SoundStereo},
        {ui.btnAuto, cmd::SoundAuto},
        {ui.btnSleepOff, cmd::SleepOff},
        {ui.btnSleep30, cmd::Sleep30},
        {ui.btnSleep60, cmd::Sleep60},
        {ui.btnSleep90, cmd::Sleep90},
        {ui.btnSleep120, cmd::Sleep120},
    };
    for (const auto& buttonCommand : commands) {
        const cmd::Word command = buttonCommand.second;
        connect(buttonCommand.first, &QAbstractButton::clicked, this,
                [this, command] { session_.SendCommand(command); });
    }
    // The page is the helper's parent and deletes it, so no pointer is kept.
    new QuickSelect(session_,
                    {ui.btnQuick1, ui.btnQuick2, ui.btnQuick3, ui.btnQuick4, ui.btnQuick5}, this);
    connect(&state_, &ReceiverState::changed, this, &SoundPage::showState);
    // Fills all three labels once, as the signal tells only of later changes.
    showState(ReceiverState::SoundMode | ReceiverState::SleepTimer | ReceiverState::VolumeLimit);
}

void SoundPage::showState(ReceiverState::Changes what) {
    // The flags are tested independently: one signal may carry several, and a label whose flag is
    // absent keeps its text.
    if (what & ReceiverState::SoundMode) {
        ui.lbSoundMode->setText(state_.soundModeText());
    }
    if (what & ReceiverState::SleepTimer) {
        ui.lbSleepTimer->setText(state_.sleepTimerText());
    }
    if (what & ReceiverState::VolumeLimit) {
        ui.lbVolumeLimit->setText(state_.volumeLimitText());
    }
}
