// The presets on the "Radio Stations" page and tuning one of them.
#include "mainunit.h"
#include "station.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>

namespace {

// Resizes of the grid's client area reach the window as sgStationsResize. While the page is
// hidden, the toolkit may give the client area its final size without a resize event (a scroll
// bar comes and goes as the hidden grid is laid out), so showing it counts as a resize too.
class GridResizeWatcher : public QObject {
public:
    GridResizeWatcher(TForm1* form, QObject* parent) : QObject(parent), form_(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            form_->sgStationsResize();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1* form_;
};

}  // namespace

void TForm1::setupStationsGrid() {
    ui.sgStations->viewport()->installEventFilter(new GridResizeWatcher(this, ui.sgStations));
    // Like any grid, the first preset row is the current one until the user picks another.
    ui.sgStations->setCurrentCell(0, 0);
}

int TForm1::gridRowCount() const {
    return ui.sgStations->rowCount() + 1;
}

QString TForm1::gridCell(int column, int row) const {
    if (row == 0) {
        const QTableWidgetItem* header = ui.sgStations->horizontalHeaderItem(column);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem* item = ui.sgStations->item(row - 1, column);
    return item ? item->text() : QString();
}

void TForm1::setGridCell(int column, int row, const QString& text) {
    if (row == 0) {
        ui.sgStations->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    if (QTableWidgetItem* item = ui.sgStations->item(row - 1, column)) {
        item->setText(text);
    } else {
        ui.sgStations->setItem(row - 1, column, new QTableWidgetItem(text));
    }
}

void TForm1::addGridRow() {
    ui.sgStations->insertRow(ui.sgStations->rowCount());
}

int TForm1::gridCurrentRow() const {
    return ui.sgStations->currentRow() + 1;
}

void TForm1::sbAddStationClick() {
    // The settings load reads no more presets than this: one more would be saved, then lost.
    if (StationCount >= MaxStationCount) {
        showWarning(QStringLiteral("The list is full: %1 radio stations.").arg(MaxStationCount));
        return;
    }
    // The poll leaves the link alone while the dialog is open.
    session_.suspendPoll();
    if (StationForm && StationForm->exec() == 1) {
        appendStation(StationForm->StationBand, StationForm->StationFrequency,
                      StationForm->StationName);
    }
    session_.allowPoll();
}

void TForm1::appendStation(const QString& band, const QString& frequency, const QString& name) {
    ++StationCount;
    if (gridRowCount() <= StationCount) {
        addGridRow();
    }
    setGridCell(0, StationCount, band);
    setGridCell(1, StationCount, frequency);
    setGridCell(2, StationCount, name);
    keepAPresetCurrent();
}

void TForm1::sbRemoveStationClick() {
    const int row = gridCurrentRow();
    if (row < 1 || row > StationCount) {
        return;  // an empty row holds no preset
    }
    --StationCount;
    ui.sgStations->removeRow(row - 1);
    keepAPresetCurrent();
}

void TForm1::keepAPresetCurrent() {
    // The grid forgets its current row when the last row goes, and may move it to an empty row
    // below the presets; "TUNE" and "-" act on a preset then, the nearest one.
    const int row = gridCurrentRow();
    if (StationCount > 0 && (row < 1 || row > StationCount)) {
        ui.sgStations->setCurrentCell(qBound(1, row, StationCount) - 1, 0);
    }
}

void TForm1::sgStationsResize() {
    const int width = ui.sgStations->viewport()->width();
    ui.sgStations->setColumnWidth(0, width / 10);
    ui.sgStations->setColumnWidth(1, width / 5);
    ui.sgStations->setColumnWidth(2, width * 7 / 10);
    setGridCell(0, 0, QStringLiteral("Band"));
    setGridCell(1, 0, QStringLiteral("Frequency"));
    setGridCell(2, 0, QStringLiteral("Staion Name"));
}

void TForm1::sbTuneStationClick() {
    ui.sbTuneStation->setEnabled(false);
    // Row 0 is the header: with no row current there is no preset to read.
    const int row = gridCurrentRow();
    const QString band = row > 0 ? gridCell(0, row) : QString();
    const QString frequency = row > 0 ? gridCell(1, row) : QString();
    // Enabled again once the tuning is done (connected in connectHandlers).
    session_.tuneStation(band, frequency);
}
