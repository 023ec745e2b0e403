#pragma once

#include "receiversession.h"
#include "reportedcheck.h"
#include "ui_zone2page.h"

#include <QWidget>

// The "Zone 2" page: the second zone's power, level, mute and source, and buttons for each.
class Zone2Page : public QWidget {
    Q_OBJECT
public:
    Zone2Page(ReceiverSession& session, QWidget* parent = nullptr);

    Ui::Zone2Page ui;

private:
    void showState(ReceiverState::Changes what);

    ReceiverSession& session_;
    ReceiverState& state_;
    ReportedCheck* mute_;
};
