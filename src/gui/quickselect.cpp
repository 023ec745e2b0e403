/*
 * Turns presses on five buttons into store or recall requests to the session, and redraws texts
 * and checks from the session's state alone. A press notes its preset and starts the timer.
 * Released early, it ends in a toggle that recalls; held until the timer fires, it stores and sets
 * a mark that makes the toggle on release do nothing.
 */
#include "quickselect.h"

#include "reportedcheck.h"

#include <QAbstractButton>
#include <QAction>

QuickSelect::QuickSelect(ReceiverSession& session, const std::array<QAbstractButton*, 5>& buttons,
                         QObject* parent)
    : QObject(parent), session_(session), state_(session.state()), buttons_(buttons) {
    longPress_.setSingleShot(true);
    longPress_.setInterval(LongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressed_ != 0) {
            heldStored_ = true;
            store(pressed_);
        }
    });
    for (int preset = 1; preset <= 5; ++preset) {
        QAbstractButton* button = buttons_[preset - 1];
        button->setCheckable(true);
        // Every toggle recalls, also of the preset already shown: the receiver applies it again.
        checks_[preset - 1] = new ReportedCheck(button, [this, preset](bool) {
            if (std::exchange(heldStored_, false)) {
                return;  // the release of a press that stored the preset
            }
            // The direction of the toggle does not matter: with preset 3 shown, a click on 3 gives
            // false and a click on 2 gives true, and both recall.
            recall(preset);
        });
        connect(button, &QAbstractButton::pressed, this, [this, preset] {
            pressed_ = preset;
            heldStored_ = false;
            longPress_.start();
        });
        // A release toggles (or not, outside the button) before it says released.
        connect(button, &QAbstractButton::released, this, [this] {
            pressed_ = 0;
            // A release outside the button brings no toggle to use up the mark. Left set, it would
            // swallow a later toggle made without a press, such as a screen reader's.
            heldStored_ = false;
            longPress_.stop();
        });
        auto* save = new QAction(QStringLiteral("Save Current Settings"), button);
        connect(save, &QAction::triggered, this, [this, preset] { store(preset); });
        button->addAction(save);
        button->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    connect(&state_, &ReceiverState::changed, this, &QuickSelect::showState);
    showState(ReceiverState::QuickSelect);
}

void QuickSelect::showState(ReceiverState::Changes what) {
    if (!(what & ReceiverState::QuickSelect)) {
        return;
    }
    // Presets count from 1, so 0 for an unreported preset matches no button and all five show
    // unchecked.
    const int current = state_.quickSelect().value_or(0);
    for (int preset = 1; preset <= 5; ++preset) {
        buttons_[preset - 1]->setText(presetName(state_, preset));
        checks_[preset - 1]->show(preset == current);
    }
}

QString QuickSelect::presetName(const ReceiverState& state, int preset) {
    return (state.smartSelect() ? QStringLiteral("SMART %1") : QStringLiteral("QUICK %1"))
        .arg(preset);
}

void QuickSelect::recall(int preset) {
    session_.recallQuickSelect(preset);
}

void QuickSelect::store(int preset) {
    session_.storeQuickSelect(preset);
}
