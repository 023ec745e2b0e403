#pragma once

#include "receiversession.h"
#include "ui_soundpage.h"

#include <QWidget>

// The "Sound" page: the sound mode as the receiver runs it and buttons that choose one, the
// sleep timer, the volume limit the user has set on the receiver, and quick select.
class SoundPage : public QWidget {
    Q_OBJECT
public:
    SoundPage(ReceiverSession& session, QWidget* parent = nullptr);

    Ui::SoundPage ui;

private:
    void showState(ReceiverState::Changes what);

    ReceiverSession& session_;
    ReceiverState& state_;
};
