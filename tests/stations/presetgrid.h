#pragma once

#include "mainunit.h"

#include <QList>
#include <QString>
#include <QTableWidget>
#include <QTest>

struct Preset {
    QString band;
    QString frequency;
    QString name;
};

// Puts presets into the grid as "+" does: after the last preset, filling an empty row before the
// grid grows.
inline void seedPresets(TForm1& form, const QList<Preset>& presets) {
    for (const Preset& preset : presets) {
        form.appendStation(preset.band, preset.frequency, preset.name);
    }
}

// Presets "P1", "P2", ... with frequencies 88.1, 88.2, ...
inline QList<Preset> numberedPresets(int count) {
    QList<Preset> presets;
    for (int n = 1; n <= count; ++n) {
        presets.append(
            {QStringLiteral("FM"), QStringLiteral("88.%1").arg(n), QStringLiteral("P%1").arg(n)});
    }
    return presets;
}

inline Preset presetInRow(const TForm1& form, int row) {
    return {form.gridCell(0, row), form.gridCell(1, row), form.gridCell(2, row)};
}

inline bool operator==(const Preset& a, const Preset& b) {
    return a.band == b.band && a.frequency == b.frequency && a.name == b.name;
}

namespace QTest {
template <>
inline char* toString(const Preset& preset) {
    return QTest::toString(
        QStringLiteral("(%1 | %2 | %3)").arg(preset.band, preset.frequency, preset.name));
}
}  // namespace QTest

inline void showPresetsPage(TForm1& form) {
    form.ui.PageControl1->setCurrentWidget(form.ui.TabSheet4);
}

// Makes a row current the way the user does: a click on its name cell (designer numbering).
inline void clickGridRow(TForm1& form, int row) {
    QTableWidget* grid = form.ui.sgStations;
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}
