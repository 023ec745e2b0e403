#include "accessibility.h"

#include "debug.h"
#include "mainunit.h"
#include "station.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QList>
#include <utility>

namespace merido {
namespace {

// One key on one control standing for a click: the key runs the handler while the button it
// stands for is enabled (no button: always).
struct KeyBinding {
    int key;
    QAbstractButton* button;
    void (TForm1::*handler)();
};

// Takes the bound keys from a control, unmodified (keypad keys included), before the control
// itself sees them; every other key, and a bound key whose button is disabled, reaches the
// control as before. F2 is never bound here: the main window sees it first anyway.
class KeyBindings : public QObject {
public:
    KeyBindings(TForm1& form, QWidget* control, QList<KeyBinding> bindings)
        : QObject(control), form_(form), bindings_(std::move(bindings)) {
        control->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        for (const KeyBinding& binding : bindings_) {
            if (binding.key == key->key() && (!binding.button || binding.button->isEnabled())) {
                (form_.*binding.handler)();
                return true;
            }
        }
        return false;
    }

private:
    TForm1& form_;
    QList<KeyBinding> bindings_;
};

// The main window and the log window are plain widgets, which the toolkit reports as fillers;
// screen readers look for a window (a frame) to announce its title.
QAccessibleInterface* windowsAsFrames(const QString& className, QObject* object) {
    if ((className == QLatin1String("TForm1") || className == QLatin1String("TDebugForm")) &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

constexpr int kDisplayRows = 9;

// The row the receiver's cursor stands on, as the list draws it grey; without one, the title.
int cursorRow(const QListWidget& list) {
    for (int row = 1; row < list.count(); ++row) {
        const QString text = list.item(row)->text();
        if (!text.isEmpty() && (text.at(0).unicode() & 8) != 0) {
            return row;
        }
    }
    return 0;
}

// The list is refilled one row at a time for each page; once the last row is in, the current
// item moves to the receiver's cursor, so assistive technology reports that row. The drawing
// ignores the list's selection and focus, so nothing changes on screen.
void followReceiverCursor(QListWidget* list) {
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, [list] {
        if (list->count() == kDisplayRows) {
            list->setCurrentRow(cursorRow(*list));
        }
    });
}

void nameMainWindow(Ui::TForm1& ui) {
    // Controls whose caption is a symbol or hidden are named by their hint.
    for (QWidget* control : QList<QWidget*>{ui.sbVolDown, ui.sbVolUp, ui.btnTuneDown, ui.btnTuneUp,
                                            ui.sbAddStation, ui.sbRemoveStation}) {
        control->setAccessibleName(control->toolTip());
    }
    ui.edIPAddr->setAccessibleName(QStringLiteral("Receiver address"));
    ui.pbVolume->setAccessibleName(QStringLiteral("Volume"));
    ui.lbNSE->setAccessibleName(QStringLiteral("Receiver display"));
    ui.sgStations->setAccessibleName(QStringLiteral("Radio stations"));
    ui.Image1->setAccessibleName(QStringLiteral("MERIDO"));
    ui.edCmd->setAccessibleName(QStringLiteral("Command"));
    ui.pnConnectStatus->setAccessibleDescription(QStringLiteral("Receiver connection"));
}

void bindMainWindowKeys(TForm1& form) {
    Ui::TForm1& ui = form.ui;
    new KeyBindings(form, ui.lbNSE,
                    {{Qt::Key_Up, ui.sbCursorUp, &TForm1::sbCursorUpClick},
                     {Qt::Key_Down, ui.sbCursorDown, &TForm1::sbCursorDownClick},
                     {Qt::Key_PageUp, ui.sbPageUp, &TForm1::sbPageUpClick},
                     {Qt::Key_PageDown, ui.sbPageDown, &TForm1::sbPageDownClick},
                     {Qt::Key_Return, ui.sbEnter, &TForm1::sbEnterClick},
                     {Qt::Key_Enter, ui.sbEnter, &TForm1::sbEnterClick},
                     {Qt::Key_F5, ui.sbRefresh, &TForm1::sbRefreshClick},
                     {Qt::Key_Space, nullptr, &TForm1::lbNSEClick}});
    new KeyBindings(form, ui.sgStations,
                    {{Qt::Key_Insert, ui.sbAddStation, &TForm1::sbAddStationClick},
                     {Qt::Key_Delete, ui.sbRemoveStation, &TForm1::sbRemoveStationClick},
                     {Qt::Key_Return, ui.sbTuneStation, &TForm1::sbTuneStationClick},
                     {Qt::Key_Enter, ui.sbTuneStation, &TForm1::sbTuneStationClick}});
}

}  // namespace

void installAccessibility(TForm1& form, TStationForm* stationForm, TDebugForm* debugForm) {
    // Asked only once a screen reader switches accessibility on; installed once per program.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(windowsAsFrames);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    nameMainWindow(form.ui);
    followReceiverCursor(form.ui.lbNSE);
    bindMainWindowKeys(form);
    if (stationForm) {
        stationForm->ui.edName->setAccessibleName(QStringLiteral("Station name"));
        stationForm->ui.edFrequency->setAccessibleName(QStringLiteral("Frequency"));
        stationForm->ui.rgBands->setAccessibleName(QStringLiteral("Band"));
    }
    if (debugForm) {
        debugForm->ui.Msgs->setAccessibleName(QStringLiteral("Log"));
    }
}

}  // namespace merido
