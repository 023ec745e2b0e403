#pragma once

#include "receiversession.h"
#include "ui_setuppage.h"

#include <QWidget>

class ReportedCheck;

// The "Setup" page: the receiver's on-screen setup menu (on the TV) shown or hidden, and its
// cursor pad, Option and Info keys. While a key of the pad has the focus, the arrow keys, Enter
// and Backspace press Up, Down, Left, Right, Enter and Back.
class SetupPage : public QWidget {
    Q_OBJECT
public:
    SetupPage(ReceiverSession& session, QWidget* parent = nullptr);

    Ui::SetupPage ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState(ReceiverState::Changes what);

    ReceiverSession& session_;
    ReceiverState& state_;
    ReportedCheck* menuOn_;
    ReportedCheck* menuOff_;
};
