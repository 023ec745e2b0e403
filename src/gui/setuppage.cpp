/*
 * Sends menu commands to the session from button clicks and from keys typed on the cursor pad, and
 * shows the reported menu state on two checks. A handled key clicks the matching button, so mouse
 * and keyboard share one path to the command. The checks follow the state object's change signal
 * and not the presses.
 */
#include "setuppage.h"

#include "commands.h"
#include "reportedcheck.h"

#include <QKeyEvent>

SetupPage::SetupPage(ReceiverSession& session, QWidget* parent)
    : QWidget(parent), session_(session), state_(session.state()) {
    ui.setupUi(this);
    const std::pair<QAbstractButton*, cmd::Word> commands[] = {
        {ui.btnMenuUp, cmd::MenuUp},         {ui.btnMenuDown, cmd::MenuDown},
        {ui.btnMenuLeft, cmd::MenuLeft},     {ui.btnMenuRight, cmd::MenuRight},
        {ui.btnMenuEnter, cmd::MenuEnter},   {ui.btnMenuBack, cmd::MenuBack},
        {ui.btnMenuOption, cmd::MenuOption}, {ui.btnMenuInfo, cmd::MenuInfo},
    };
    for (const auto& buttonCommand : commands) {
        // The table lives only as long as the constructor, so each handler keeps its own copy of
        // the command.
        const cmd::Word command = buttonCommand.second;
        connect(buttonCommand.first, &QAbstractButton::clicked, this,
                [this, command] { session_.SendCommand(command); });
    }
    // The filter sits on the pad's buttons because key events go to the widget with the focus, not
    // to the page.
    for (QAbstractButton* key : ui.cursorPad->findChildren<QAbstractButton*>()) {
        key->installEventFilter(this);
    }
    // Each shows whether the receiver reports the menu so; any toggle sends its command.
    menuOn_ = new ReportedCheck(ui.btnMenuOn, [this](bool) { session_.SendCommand(cmd::MenuOn); });
    menuOff_ =
        new ReportedCheck(ui.btnMenuOff, [this](bool) { session_.SendCommand(cmd::MenuOff); });
    connect(&state_, &ReceiverState::changed, this, &SetupPage::showState);
    showState(ReceiverState::SetupMenu);
}

bool SetupPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad arrows and the keypad's Enter carry the keypad modifier, which is masked out so that
    // they work too. With Shift, Ctrl or Alt held, the key goes on to its usual handling.
    if (key->modifiers() & ~Qt::KeypadModifier) {
        return QWidget::eventFilter(watched, event);
    }
    QAbstractButton* pressed = nullptr;
    switch (key->key()) {
        case Qt::Key_Up:
            pressed = ui.btnMenuUp;
            break;
        case Qt::Key_Down:
            pressed = ui.btnMenuDown;
            break;
        case Qt::Key_Left:
            pressed = ui.btnMenuLeft;
            break;
        case Qt::Key_Right:
            pressed = ui.btnMenuRight;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pressed = ui.btnMenuEnter;
            break;
        case Qt::Key_Backspace:
            pressed = ui.btnMenuBack;
            break;
        default:
            return QWidget::eventFilter(watched, event);
    }
    // Held keys repeat, as the remote's keys do.
    pressed->click();
    // Consumed, or the button would also act on the key itself: an arrow would move the focus to a
    // neighbouring button.
    return true;
}

void SetupPage::showState(ReceiverState::Changes what) {
    if (what & ReceiverState::SetupMenu) {
        const std::optional<bool> on = state_.setupMenuOn();
        // An empty optional equals neither true nor false, so both checks stay off until the menu
        // state is known; a reported true checks On alone, a reported false Off alone.
        menuOn_->show(on == true);
        menuOff_->show(on == false);
    }
}
