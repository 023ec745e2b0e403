#pragma once

#include "commands.h"
#include "receiversession.h"
#include "ui_audiopage.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ReportedCheck;

// The "Audio" page: bass and treble with tone control, the dialogue level (or, where the
// receiver reports one instead, the dialogue enhancer), dynamic EQ, dynamic volume and ECO.
// A control whose query the receiver never answers is hidden: the receiver has none.
class AudioPage : public QWidget {
    Q_OBJECT
public:
    AudioPage(ReceiverSession& session, QWidget* parent = nullptr);

    Ui::AudioPage ui;

private:
    // A checkable button and whether the receiver reports what it stands for.
    struct Choice {
        ReportedCheck* check;
        std::function<bool()> shown;
    };
    void addChoice(QAbstractButton* button, const QString& command, std::function<bool()> shown);
    void addSwitch(QAbstractButton* button, cmd::Word on, cmd::Word off,
                   std::function<std::optional<bool>()> reported);
    void showState(ReceiverState::Changes what);
    // Shown until the poll gives the report up, and again once the receiver reports it.
    bool available(ReceiverState::Report report) const;

    ReceiverSession& session_;
    ReceiverState& state_;
    std::vector<Choice> choices_;
};
