#pragma once

#include "commandsender.h"
#include "receiverextras.h"
#include "ui_zone2page.h"

#include <QWidget>

// The "Zone 2" page: the second zone's power, level, mute and source, and buttons for each.
class Zone2Page : public QWidget {
    Q_OBJECT
public:
    Zone2Page(ReceiverExtras& extras, CommandSender send, QWidget* parent = nullptr);

    Ui::Zone2Page ui;

private:
    void showState(ReceiverExtras::Changes what);
    void toggleMute();

    ReceiverExtras& extras_;
    CommandSender send_;
};
