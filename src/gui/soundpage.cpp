#include "soundpage.h"

#include <utility>

SoundPage::SoundPage(ReceiverExtras& extras, CommandSender send, QWidget* parent)
    : QWidget(parent), extras_(extras), send_(std::move(send)) {
    ui.setupUi(this);
    const std::pair<QAbstractButton*, const char*> commands[] = {
        {ui.btnSoundModePrev, "MSLEFT"},
        {ui.btnSoundModeNext, "MSRIGHT"},
        {ui.btnMovie, "MSMOVIE"},
        {ui.btnMusic, "MSMUSIC"},
        {ui.btnGame, "MSGAME"},
        {ui.btnDirect, "MSDIRECT"},
        {ui.btnPureDirect, "MSPURE DIRECT"},
        {ui.btnStereo, "MSSTEREO"},
        {ui.btnAuto, "MSAUTO"},
        {ui.btnSleepOff, "SLPOFF"},
        {ui.btnSleep30, "SLP030"},
        {ui.btnSleep60, "SLP060"},
        {ui.btnSleep90, "SLP090"},
        {ui.btnSleep120, "SLP120"},
    };
    for (const auto& buttonCommand : commands) {
        const char* command = buttonCommand.second;
        connect(buttonCommand.first, &QAbstractButton::clicked, this,
                [this, command] { send_(QString::fromLatin1(command)); });
    }
    connect(&extras_, &ReceiverExtras::changed, this, &SoundPage::showState);
    showState(ReceiverExtras::SoundMode | ReceiverExtras::SleepTimer | ReceiverExtras::VolumeLimit);
}

void SoundPage::showState(ReceiverExtras::Changes what) {
    if (what & ReceiverExtras::SoundMode) {
        ui.lbSoundMode->setText(extras_.soundModeText());
    }
    if (what & ReceiverExtras::SleepTimer) {
        ui.lbSleepTimer->setText(extras_.sleepTimerText());
    }
    if (what & ReceiverExtras::VolumeLimit) {
        ui.lbVolumeLimit->setText(extras_.volumeLimitText());
    }
}
