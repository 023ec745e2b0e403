#include "zone2page.h"

#include <utility>

Zone2Page::Zone2Page(ReceiverExtras& extras, CommandSender send, QWidget* parent)
    : QWidget(parent), extras_(extras), send_(std::move(send)) {
    ui.setupUi(this);
    const std::pair<QAbstractButton*, const char*> commands[] = {
        {ui.btnZone2On, "Z2ON"},         {ui.btnZone2Off, "Z2OFF"},
        {ui.btnZone2VolUp, "Z2UP"},      {ui.btnZone2VolDown, "Z2DOWN"},
        {ui.btnZone2CD, "Z2CD"},         {ui.btnZone2USB, "Z2USB"},
        {ui.btnZone2Server, "Z2SERVER"}, {ui.btnZone2IRadio, "Z2IRADIO"},
        {ui.btnZone2Tuner, "Z2TUNER"},   {ui.btnZone2FollowMain, "Z2SOURCE"},
    };
    for (const auto& buttonCommand : commands) {
        const char* command = buttonCommand.second;
        connect(buttonCommand.first, &QAbstractButton::clicked, this,
                [this, command] { send_(QString::fromLatin1(command)); });
    }
    connect(ui.btnZone2Mute, &QAbstractButton::clicked, this, &Zone2Page::toggleMute);
    connect(&extras_, &ReceiverExtras::changed, this, &Zone2Page::showState);
    showState(ReceiverExtras::Zone2Power | ReceiverExtras::Zone2Volume | ReceiverExtras::Zone2Mute |
              ReceiverExtras::Zone2Source);
}

void Zone2Page::toggleMute() {
    const bool mutedBefore = extras_.zone2Muted().value_or(false);
    // The button shows what the receiver reports; its answer to the command moves it.
    ui.btnZone2Mute->setChecked(mutedBefore);
    send_(mutedBefore ? QStringLiteral("Z2MUOFF") : QStringLiteral("Z2MUON"));
}

void Zone2Page::showState(ReceiverExtras::Changes what) {
    if (what & ReceiverExtras::Zone2Power) {
        ui.lbZone2Power->setText(extras_.zone2PowerText());
    }
    if (what & ReceiverExtras::Zone2Volume) {
        ui.lbZone2Volume->setText(extras_.zone2VolumeText());
    }
    if (what & ReceiverExtras::Zone2Mute) {
        ui.btnZone2Mute->setChecked(extras_.zone2Muted().value_or(false));
    }
    if (what & ReceiverExtras::Zone2Source) {
        ui.lbZone2Source->setText(extras_.zone2SourceText());
    }
}
