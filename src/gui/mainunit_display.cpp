// The receiver's nine-row network display, mirrored on the "Display" page.
#include "commands.h"
#include "mainunit.h"
#include "responseparse.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Hands the painting of every display row to the window, which draws the receiver's cursor row;
// the list's own selection and focus highlight are not drawn.
class DisplayRowDelegate : public QStyledItemDelegate {
public:
    DisplayRowDelegate(TForm1* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // lbNSEDrawItem sets its own font and pen on the view's shared painter; without the save
        // and restore they would carry over into whatever is painted next.
        painter->save();
        form_->lbNSEDrawItem(*painter, index.row(), option.rect);
        painter->restore();
    }

private:
    TForm1* form_;
};

// Drawing, the accessible text and the click comparison all use this form of a row, so what is
// shown is also what is matched.
QString trimmedRow(const QString& text) {
    return response::toText(response::trimControl(text.toLatin1()));
}

}  // namespace

void TForm1::setupDisplayList() {
    // A view does not own its delegate; the list is passed as parent so that the delegate is
    // deleted with it.
    ui.lbNSE->setItemDelegate(new DisplayRowDelegate(this, ui.lbNSE));
    ui.lbNSE->setUniformItemSizes(true);
}

void TForm1::showDisplayPage() {
    // Clearing deletes the old items and the current row with them, so no item pointer may be kept
    // across a refresh.
    ui.lbNSE->clear();
    for (const QString& text : state_.displayPage()) {
        // The item keeps the untrimmed text because lbNSEDrawItem reads the cursor mark from its
        // first character.
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::AccessibleTextRole, trimmedRow(text));
        ui.lbNSE->addItem(item);
    }
}

void TForm1::lbNSEDrawItem(QPainter& canvas, int index, const QRect& rect) {
    const QListWidgetItem* item = ui.lbNSE->item(index);
    const QString text = item ? item->text() : QString();
    // Bit 3 of the first character marks the cursor row: 0x09 & 8 gives 8 and a grey row, 0x01 & 8
    // gives 0 and a white one. Row 0 is left out because a title starting with an ordinary letter
    // could pass the test, as "M" (0x4D) does.
    const bool cursorRow = index > 0 && !text.isEmpty() && (text.at(0).unicode() & 8) != 0;
    const QColor background = cursorRow ? QColor(192, 192, 192) : QColor(255, 255, 255);
    canvas.fillRect(rect, background);
    canvas.setFont(ui.lbNSE->font());
    canvas.setPen(ui.lbNSE->palette().color(QPalette::Text));
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, trimmedRow(text));
}

void TForm1::lbNSEClick() {
    const int selected = ui.lbNSE->currentRow();
    // currentRow() is -1 when no row is current, and row 0 is the title.
    if (selected <= 0) {
        return;
    }
    const QListWidgetItem* title = ui.lbNSE->item(0);
    // The entries count only on a page with this word in its title; on another page, a row that
    // happens to read "USB" must not switch the source.
    if (!title || !title->text().contains(QLatin1String("Marantz"))) {
        return;
    }
    const QString entry = trimmedRow(ui.lbNSE->item(selected)->text());
    if (entry == QLatin1String("USB")) {
        btnUSBClick();
    } else if (entry == QLatin1String("Internet Radio")) {
        btnInternetRadioClick();
    } else if (entry == QLatin1String("Media Server")) {
        btnServerClick();
    }
}

void TForm1::sbCursorUpClick() {
    session_.displayKey(cmd::DisplayCursorUp);
}

void TForm1::sbCursorDownClick() {
    session_.displayKey(cmd::DisplayCursorDown);
}

void TForm1::sbPageUpClick() {
    session_.displayKey(cmd::DisplayPageUp);
}

void TForm1::sbPageDownClick() {
    session_.displayKey(cmd::DisplayPageDown);
}

void TForm1::sbEnterClick() {
    session_.displayEnter();
}

void TForm1::sbRefreshClick() {
    // The same query as queryTick sends for the USB and media server sources, but here it goes out
    // whatever the source is.
    session_.SendCommand(cmd::DisplayRows);
}

void TForm1::sbModeClick() {
    session_.SendCommand(cmd::DisplayMode);
}
