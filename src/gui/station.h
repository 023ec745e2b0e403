#pragma once

#include <QButtonGroup>
#include <QChar>
#include <QDialog>
#include <QString>

#include "ui_station.h"

class QKeyEvent;

namespace merido {

// The frequency box's key filter: with the DAB band anything goes (DAB stations
// are picked by name); otherwise only digits, backspace and the decimal separator.
bool frequencyCharAllowed(QChar c, bool dabSelected, QChar decimalSeparator);

}  // namespace merido

// Asks for a new radio station preset. Created once and only hidden between
// uses, so the boxes keep what the user typed last time.
class TStationForm : public QDialog {
    Q_OBJECT

public:
    // exec() returns one of these.
    enum Result { ResultOk = 1, ResultCancel = 2 };
    // Band ids in the band button group, in the order of the radio buttons.
    enum Band { BandAM = 0, BandFM = 1, BandDAB = 2 };

    explicit TStationForm(QWidget* parent = nullptr);

    int bandIndex() const;
    QString bandText() const;

    Ui::TStationForm ui;

    // The last confirmed entry; Cancel leaves them as they were.
    QString StationBand;
    QString StationFrequency;
    QString StationName;

public slots:
    void BitBtn1Click();
    // Cancel, Escape and the close button all end here.
    void reject() override;
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Returns true when the key press must be dropped.
    bool edFrequencyKeyPress(const QKeyEvent& key) const;

    QButtonGroup bandButtons_;
};
