#include "station.h"
#include "firstlineonly.h"

#include <QKeyEvent>
#include <QLocale>
#include <QStyle>

namespace merido {

bool frequencyCharAllowed(QChar c, bool dabSelected, QChar decimalSeparator) {
    if (dabSelected) {
        return true;
    }
    return (c >= u'0' && c <= u'9') || c == QChar(u'\b') || c == decimalSeparator;
}

}  // namespace merido

namespace {

// Whether a key press would type a character into a line edit. Navigation and
// editing keys (arrows, Delete, Return, Escape) and shortcuts such as Ctrl+V
// type none and must reach the edit box untouched. Ctrl+Alt is AltGr on some
// keyboards and does type characters.
bool typesCharacter(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.size() != 1) {
        return false;
    }
    const QChar c = text.front();
    if (!c.isPrint() && c != QChar(u'\b')) {
        return false;
    }
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool altGr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    if (!altGr && (mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        return false;
    }
    return true;
}

}  // namespace

TStationForm::TStationForm(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    move(550, 495);

    bandButtons_.addButton(ui.rbAM, BandAM);
    bandButtons_.addButton(ui.rbFM, BandFM);
    bandButtons_.addButton(ui.rbDAB, BandDAB);

    connect(ui.BitBtn1, &QPushButton::clicked, this, &TStationForm::BitBtn1Click);
    connect(ui.BitBtn2, &QPushButton::clicked, this, &TStationForm::reject);

    ui.edFrequency->installEventFilter(this);
    FirstLineOnly::install({ui.edName, ui.edFrequency});
}

void TStationForm::setVisible(bool visible) {
    // Looking the button icons up in the icon theme costs more than building the rest of the
    // program's windows; a dialog that may never be opened does it when it is first shown.
    if (visible && ui.BitBtn1->icon().isNull()) {
        ui.BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        ui.BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    QDialog::setVisible(visible);
}

int TStationForm::bandIndex() const {
    return bandButtons_.checkedId();
}

QString TStationForm::bandText() const {
    const QAbstractButton* checked = bandButtons_.checkedButton();
    return checked ? checked->text() : QString();
}

void TStationForm::BitBtn1Click() {
    StationName = ui.edName->text();
    StationFrequency = ui.edFrequency->text();
    StationBand = bandText();
    done(ResultOk);
}

void TStationForm::reject() {
    done(ResultCancel);
}

bool TStationForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.edFrequency && event->type() == QEvent::KeyPress) {
        if (edFrequencyKeyPress(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TStationForm::edFrequencyKeyPress(const QKeyEvent& key) const {
    if (!typesCharacter(key)) {
        return false;
    }
    const QChar separator = QLocale().decimalPoint().front();
    return !merido::frequencyCharAllowed(key.text().front(), bandIndex() == BandDAB, separator);
}
