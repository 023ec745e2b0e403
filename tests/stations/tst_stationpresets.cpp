// The presets grid on the "Radio Stations" page: adding through the real station dialog,
// removing, column widths and header texts.
#include "formfixture.h"
#include "presetgrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <functional>

namespace {

// The order is shared: chooseBand maps 0, 1 and 2 to the AM, FM and DAB buttons, and the "band"
// column of dialogEndings_data uses the same numbers.
const QStringList BandTexts{"AM", "FM", "DAB"};

// Acts on the station dialog from inside its modal loop, once it is on screen. Should the
// action leave the dialog open, it is cancelled after a while so that a failing test ends.
class WhenDialogShows {
public:
    // Build the driver before the click on "+": that click returns only after the modal dialog has
    // closed, so nothing after it could act on the open dialog. The timers fire inside the
    // dialog's own event loop. The dialog must outlive the driver, which keeps only a reference.
    WhenDialogShows(TStationForm& dialog, std::function<void()> action) : dialog_(dialog) {
        lookout_.setInterval(10);
        QObject::connect(&lookout_, &QTimer::timeout, [this, action] {
            // The action may run an event loop of its own, as the qWait(1000) in the polling test
            // does. Setting acted_ and stopping the timer before the call keeps the action from
            // being entered twice.
            if (acted_ || !dialog_.isVisible()) {
                return;
            }
            acted_ = true;
            lookout_.stop();
            action();
            // An action that ends the dialog leaves it hidden here, so the five-second rescue
            // starts only for one that is still open.
            if (dialog_.isVisible()) {
                rescue_.start();
            }
        });
        rescue_.setSingleShot(true);
        rescue_.setInterval(5000);
        QObject::connect(&rescue_, &QTimer::timeout, [this] {
            if (dialog_.isVisible()) {
                // Recorded before the dialog is closed by force, so the test can tell a rescue
                // from an ending of its own. The result -1 is neither QDialog::Accepted (1) nor
                // QDialog::Rejected (0).
                leftOpen_ = true;
                dialog_.done(-1);
            }
        });
        lookout_.start();
    }

    // False after the click means that the dialog was not seen on screen; addStopsAtTheListBound
    // relies on this to show that a full list opens no dialog.
    bool acted() const { return acted_; }
    bool leftOpen() const { return leftOpen_; }

private:
    TStationForm& dialog_;
    QTimer lookout_;
    QTimer rescue_;
    bool acted_ = false;
    bool leftOpen_ = false;
};

// The band is an index from 0 to 2 and goes into the array unchecked, so callers must pass a band
// that BandTexts holds.
void chooseBand(TStationForm& dialog, int band) {
    QRadioButton* buttons[] = {dialog.ui.rbAM, dialog.ui.rbFM, dialog.ui.rbDAB};
    QTest::mouseClick(buttons[band], Qt::LeftButton);
}

// The old text has to go first because the dialog keeps its last entry. Keys are sent one by one
// so that the field's key filter sees them, which setText would bypass; choose the band before
// typing a frequency, as the filter depends on it.
void retype(QLineEdit* edit, const QString& keys) {
    edit->clear();
    QTest::keyClicks(edit, keys);
}

// The ways the user leaves the dialog.
void finishDialog(TStationForm& dialog, const QString& ending) {
    // A text that matches no branch does nothing; the dialog then stays open until the driver's
    // rescue closes it, and leftOpen() reports it.
    if (ending == "OK button") {
        QTest::mouseClick(dialog.ui.BitBtn1, Qt::LeftButton);
    } else if (ending == "Enter in name") {
        QTest::keyClick(dialog.ui.edName, Qt::Key_Return);
    } else if (ending == "Enter in frequency") {
        QTest::keyClick(dialog.ui.edFrequency, Qt::Key_Return);
    } else if (ending == "keypad Enter") {
        // Qt gives the keypad key a code of its own, Key_Enter, while the main key is Key_Return,
        // so both need a case.
        QTest::keyClick(dialog.ui.edName, Qt::Key_Enter, Qt::KeypadModifier);
    } else if (ending == "Escape") {
        QTest::keyClick(dialog.ui.edFrequency, Qt::Key_Escape);
    } else if (ending == "Cancel button") {
        QTest::mouseClick(dialog.ui.BitBtn2, Qt::LeftButton);
    } else if (ending == "close button") {
        dialog.close();
    }
}

// "+" with the dialog filled in as given and left with OK.
void addThroughDialog(FormFixture& f, const Preset& preset) {
    // The lambda may capture by reference because it runs during the click below, while this
    // function is still on the stack.
    WhenDialogShows driver(*f.stationForm, [&] {
        chooseBand(*f.stationForm, int(BandTexts.indexOf(preset.band)));
        retype(f.stationForm->ui.edName, preset.name);
        retype(f.stationForm->ui.edFrequency, preset.frequency);
        finishDialog(*f.stationForm, "OK button");
    });
    QTest::mouseClick(f.form->ui.sbAddStation, Qt::LeftButton);
    // QVERIFY returns from this helper only. A failure is recorded, but the calling test goes on
    // with its next line.
    QVERIFY(driver.acted());
    QVERIFY(!driver.leftOpen());
}

// Row 0 is the header in the form's numbering and gridRowCount() counts it, so a grid of 5 rows
// gives 4 entries here, empty rows included as blank presets.
QList<Preset> gridRows(const TForm1& form) {
    QList<Preset> rows;
    for (int row = 1; row < form.gridRowCount(); ++row) {
        rows.append(presetInRow(form, row));
    }
    return rows;
}

QStringList headerTexts(const TForm1& form) {
    return {form.gridCell(0, 0), form.gridCell(1, 0), form.gridCell(2, 0)};
}

const QStringList Headers{"Band", "Frequency", "Staion Name"};

}  // namespace

// Drives the real main form and station dialog with mouse and key events, then compares the grid,
// the station count, the polling state and, where a receiver is connected, the bytes it got. Each
// case builds its own FormFixture, so no presets or dialog texts carry over. Rows use the form's
// numbering, where 0 is the header and presets start at 1, while direct calls on the table widget
// count from 0 below the header. Cases that open the dialog set up a WhenDialogShows first and
// check its result once the click returns.
class TestStationPresets : public QObject {
    Q_OBJECT
private slots:
    void startsWithHeaderAndFourEmptyRows() {
        FormFixture f;
        QCOMPARE(f.form->gridRowCount(), 5);
        QCOMPARE(f.form->ui.sgStations->columnCount(), 3);
        // The four blank rows are not stations: stationCount() counts presets, gridRowCount()
        // counts rows with the header.
        QCOMPARE(f.form->stationCount(), 0);
        for (const Preset& row : gridRows(*f.form)) {
            QCOMPARE(row, Preset{});
        }
    }

    void clickSelectsTheWholeRowAndCellsStayReadOnly() {
        FormFixture f;
        showPresetsPage(*f.form);
        seedPresets(*f.form, numberedPresets(2));
        QTableWidget* grid = f.form->ui.sgStations;

        clickGridRow(*f.form, 2);
        QCOMPARE(f.form->gridCurrentRow(), 2);
        QCOMPARE(grid->selectedItems().size(), 3);
        // Form row 2 is row 1 of the table's model, because the model does not count the header.
        QVERIFY(grid->selectionModel()->isRowSelected(1, {}));

        // A double click, typing and Return are tried in turn, since each could start an edit. An
        // open editor would be a QLineEdit child of the viewport.
        const QRect name = grid->visualRect(grid->model()->index(1, 2));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, name.center());
        QTest::keyClicks(grid, "xyz");
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!grid->viewport()->findChild<QLineEdit*>());  // no cell editor was opened
        QCOMPARE(presetInRow(*f.form, 2), numberedPresets(2).at(1));
    }

    void headerTextsAppearWithTheFirstResize() {
        // With false the form is not shown yet, so the header can be read before any resize has
        // filled it.
        FormFixture f(false);
        QCOMPARE(headerTexts(*f.form), QStringList({"", "", ""}));

        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        showPresetsPage(*f.form);
        // Retried, because the resize that fills the header may come only when the event loop has
        // laid out the newly opened page.
        QTRY_COMPARE(headerTexts(*f.form), Headers);
        QCOMPARE(f.form->ui.sgStations->horizontalHeader()->isVisible(), true);
        QCOMPARE(f.form->ui.sgStations->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Staion Name"));
    }

    // The shares are a tenth, a fifth and seven tenths of the client width, each cut on its own.
    // For 449 that is 44.9, 89.8 and 314.3, so 44, 89 and 314; they add up to 447 and two pixels
    // stay unused.
    void columnWidthsFollowTheClientWidth_data() {
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("400") << 400 << QList<int>{40, 80, 280};
        QTest::newRow("449") << 449 << QList<int>{44, 89, 314};
        QTest::newRow("each cut toward zero") << 251 << QList<int>{25, 50, 175};
        QTest::newRow("wide") << 1000 << QList<int>{100, 200, 700};
    }
    void columnWidthsFollowTheClientWidth() {
        QFETCH(int, clientWidth);
        QFETCH(QList<int>, widths);
        FormFixture f;
        showPresetsPage(*f.form);
        QTableWidget* grid = f.form->ui.sgStations;
        QTRY_VERIFY(grid->viewport()->width() > 0);
        // resize() sets the outer width, but the columns share the viewport's. Adding the
        // difference gives the viewport exactly clientWidth, which the next check confirms.
        const int borders = grid->width() - grid->viewport()->width();

        grid->resize(clientWidth + borders, grid->height());
        QCOMPARE(grid->viewport()->width(), clientWidth);
        QCOMPARE((QList<int>{grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2)}),
                 widths);
        QCOMPARE(headerTexts(*f.form), Headers);
    }

    // The page is built hidden; when the user opens it, the columns share out the width the
    // client area has then, with or without a scroll bar.
    void columnsFitTheClientAreaWhenThePageIsFirstOpened_data() {
        QTest::addColumn<int>("presets");
        QTest::newRow("no presets") << 0;
        QTest::newRow("more presets than fit") << 20;
    }
    void columnsFitTheClientAreaWhenThePageIsFirstOpened() {
        QFETCH(int, presets);
        FormFixture f(false);
        // Seeded while the form is still hidden, so the scroll bar's effect on the width is
        // already in play when the page first opens.
        seedPresets(*f.form, numberedPresets(presets));
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        showPresetsPage(*f.form);
        QTableWidget* grid = f.form->ui.sgStations;
        QTRY_VERIFY(grid->viewport()->isVisible());
        const int width = grid->viewport()->width();
        QCOMPARE(grid->verticalScrollBar()->isVisible(), presets > 0);
        // The last share multiplies before it divides. With a width of 449, 449 * 7 / 10 is 314,
        // whereas 449 / 10 * 7 would give 308.
        QCOMPARE((QList<int>{grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2)}),
                 (QList<int>{width / 10, width / 5, width * 7 / 10}));
    }

    // rowsAfter counts the header, so it is the larger of 5 and presets + 2: three presets plus
    // the new one still fit in 5 rows, four plus one need 6. The clicked row varies to show that
    // it has no say in where the preset goes.
    void addPlacesThePresetAfterTheLast_data() {
        QTest::addColumn<int>("presets");
        QTest::addColumn<int>("clickedRow");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("first add into an empty list") << 0 << 1 << 5;
        QTest::newRow("a later empty row is current") << 2 << 4 << 5;
        QTest::newRow("the first preset is current") << 2 << 1 << 5;
        QTest::newRow("third fills the next empty row") << 2 << 2 << 5;
        QTest::newRow("fourth fills the last empty row") << 3 << 4 << 5;
        QTest::newRow("fifth grows the grid") << 4 << 2 << 6;
        QTest::newRow("sixth grows it again") << 5 << 5 << 7;
    }
    void addPlacesThePresetAfterTheLast() {
        QFETCH(int, presets);
        QFETCH(int, clickedRow);
        QFETCH(int, rowsAfter);
        FormFixture f;
        showPresetsPage(*f.form);
        const QList<Preset> before = numberedPresets(presets);
        seedPresets(*f.form, before);
        clickGridRow(*f.form, clickedRow);
        QCOMPARE(f.form->gridCurrentRow(), clickedRow);

        const Preset added{"DAB", "Jazz 1", "Late Jazz"};
        addThroughDialog(f, added);

        QCOMPARE(f.form->stationCount(), presets + 1);
        QCOMPARE(f.form->gridRowCount(), rowsAfter);
        QList<Preset> expected = before;
        expected.append(added);
        // Pads with blank presets up to the rows below the header: two presets plus the added one
        // leave one blank when rowsAfter is 5.
        while (expected.size() < rowsAfter - 1) {
            expected.append(Preset{});
        }
        QCOMPARE(gridRows(*f.form), expected);
        QVERIFY(f.session().pollAllowed());
    }

    // Every way of leaving the dialog, with the key filter of the chosen band on the way.
    void dialogEndings_data() {
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("frequencyKeys");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("frequencyShown");
        // The FM field drops the letter and the space but keeps the point, so "9a6. 3" becomes
        // "96.3". The AM row below loses its comma and dash, and the DAB row keeps its text whole.
        QTest::newRow("FM, OK button") << 1 << "9a6. 3"
                                       << "OK button" << true << "96.3";
        QTest::newRow("AM, Enter in name") << 0 << "1,05-3"
                                           << "Enter in name" << true << "1053";
        QTest::newRow("FM, Enter in frequency") << 1 << "87.5MHz"
                                                << "Enter in frequency" << true << "87.5";
        QTest::newRow("DAB, keypad Enter") << 2 << "Jazz 1, Nr. 5"
                                           << "keypad Enter" << true << "Jazz 1, Nr. 5";
        // For the cancelled endings frequencyShown is still needed: it is compared with the
        // field's text as typed, before the dialog is left.
        QTest::newRow("FM, Escape") << 1 << "96.3"
                                    << "Escape" << false << "96.3";
        QTest::newRow("AM, Cancel button") << 0 << "1053"
                                           << "Cancel button" << false << "1053";
        QTest::newRow("DAB, close button") << 2 << "Pop Hits"
                                           << "close button" << false << "Pop Hits";
    }
    void dialogEndings() {
        QFETCH(int, band);
        QFETCH(QString, frequencyKeys);
        QFETCH(QString, ending);
        QFETCH(bool, added);
        QFETCH(QString, frequencyShown);
        FormFixture f;
        showPresetsPage(*f.form);
        const QList<Preset> before = numberedPresets(2);
        seedPresets(*f.form, before);
        clickGridRow(*f.form, 1);
        TStationForm& dialog = *f.stationForm;

        // Starts as true, the value the test rejects, so an action that never ran cannot pass for
        // a paused poll.
        bool pollAllowedWhileOpen = true;
        QString frequencyTyped;
        WhenDialogShows driver(dialog, [&] {
            pollAllowedWhileOpen = f.session().pollAllowed();
            chooseBand(dialog, band);
            retype(dialog.ui.edName, "My Station");
            retype(dialog.ui.edFrequency, frequencyKeys);
            // Read before the ending, so the key filter is checked apart from what the dialog
            // hands over on OK.
            frequencyTyped = dialog.ui.edFrequency->text();
            finishDialog(dialog, ending);
        });
        QTest::mouseClick(f.form->ui.sbAddStation, Qt::LeftButton);

        QVERIFY(driver.acted());
        QVERIFY(!driver.leftOpen());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(frequencyTyped, frequencyShown);
        QVERIFY(!pollAllowedWhileOpen);
        QVERIFY(f.session().pollAllowed());
        QCOMPARE(f.form->gridRowCount(), 5);
        QList<Preset> expected = before;
        if (added) {
            const Preset entry{BandTexts[band], frequencyShown, "My Station"};
            expected.append(entry);
            QCOMPARE(f.form->stationCount(), 3);
            QCOMPARE(dialog.StationBand, entry.band);
            QCOMPARE(dialog.StationFrequency, entry.frequency);
            QCOMPARE(dialog.StationName, entry.name);
        } else {
            QCOMPARE(f.form->stationCount(), 2);
            // The edit fields were filled in before the cancel, so empty results here show that
            // typing alone does not set them.
            QVERIFY(dialog.StationBand.isEmpty());
            QVERIFY(dialog.StationFrequency.isEmpty());
            QVERIFY(dialog.StationName.isEmpty());
        }
        while (expected.size() < 4) {
            expected.append(Preset{});
        }
        QCOMPARE(gridRows(*f.form), expected);
    }

    // The dialog keeps what was left in it, so "+" then OK again repeats the last entry.
    void secondAddShowsTheLastEntry() {
        FormFixture f;
        showPresetsPage(*f.form);
        const Preset first{"FM", "96.3", "Heart"};
        addThroughDialog(f, first);

        Preset shown;
        // This action types nothing: it only reads the fields and presses OK, so the second preset
        // can come only from what the dialog kept.
        WhenDialogShows driver(*f.stationForm, [&] {
            shown = {f.stationForm->bandText(), f.stationForm->ui.edFrequency->text(),
                     f.stationForm->ui.edName->text()};
            finishDialog(*f.stationForm, "OK button");
        });
        QTest::mouseClick(f.form->ui.sbAddStation, Qt::LeftButton);
        QVERIFY(driver.acted());
        QCOMPARE(shown, first);
        QCOMPARE(f.form->stationCount(), 2);
        QCOMPARE(presetInRow(*f.form, 1), first);
        QCOMPARE(presetInRow(*f.form, 2), first);
    }

    // While the dialog is open the poll timer ticks but leaves the socket alone.
    void pollingPausesWhileTheDialogIsOpen_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("presetsAfter");
        QTest::newRow("OK") << "OK button" << 1;
        QTest::newRow("Cancel") << "Cancel button" << 0;
        QTest::newRow("Escape") << "Escape" << 0;
    }
    void pollingPausesWhileTheDialogIsOpen() {
        QFETCH(QString, ending);
        QFETCH(int, presetsAfter);
        FormFixture f;
        // The fixture leaves the poll timer idle after connecting; the test starts it below, once
        // the tick counter is attached.
        QVERIFY(f.connectAndHoldTimer());
        showPresetsPage(*f.form);
        int ticks = 0;
        QObject::connect(&f.session(), &ReceiverSession::pollTicked, [&] { ++ticks; });
        f.session().setPollTimerActive(true);
        // Polling must be seen to work before the dialog opens, or the silence measured later
        // would prove nothing.
        QTRY_VERIFY(f.peer->received().contains("SI?\r"));

        bool quietWhileOpen = false;
        int ticksWhileOpen = 0;
        bool pollAllowedWhileOpen = true;
        WhenDialogShows driver(*f.stationForm, [&] {
            // Drops the requests sent before the dialog opened, so whatever arrives during the
            // wait was sent while it was open.
            f.peer->clearReceived();
            const int ticksBefore = ticks;
            QTest::qWait(1000);
            ticksWhileOpen = ticks - ticksBefore;
            quietWhileOpen = f.peer->received().isEmpty();
            pollAllowedWhileOpen = f.session().pollAllowed();
            finishDialog(*f.stationForm, ending);
        });
        QTest::mouseClick(f.form->ui.sbAddStation, Qt::LeftButton);

        QVERIFY(driver.acted());
        QVERIFY(!driver.leftOpen());
        // At least two ticks in the second show that the timer kept running, so the silence comes
        // from the paused polling and not from a stopped timer.
        QVERIFY(ticksWhileOpen >= 2);
        QVERIFY(quietWhileOpen);
        QVERIFY(!pollAllowedWhileOpen);
        QVERIFY(f.session().pollAllowed());
        QCOMPARE(f.form->stationCount(), presetsAfter);
        // The received bytes were cleared and found empty while the dialog was open, so this
        // request was sent after that check and shows that polling has resumed.
        QTRY_VERIFY(f.peer->received().contains("SI?\r"));
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    void removeTheCurrentPreset_data() {
        QTest::addColumn<int>("presets");
        QTest::addColumn<int>("clickedRow");
        QTest::addColumn<QStringList>("namesAfter");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("currentAfter");  // 0: no preset is left to be current
        // Removing takes the row out instead of blanking it, so 5 rows become 4, and the current
        // row keeps its number. After the last of three it moves up to 2, the new last preset, not
        // to the blank row 3. On a blank row "-" changes nothing.
        QTest::newRow("second of three") << 3 << 2 << QStringList{"P1", "P3"} << 4 << 2;
        QTest::newRow("first of three") << 3 << 1 << QStringList{"P2", "P3"} << 4 << 1;
        QTest::newRow("last of three") << 3 << 3 << QStringList{"P1", "P2"} << 4 << 2;
        QTest::newRow("the only preset") << 1 << 1 << QStringList{} << 4 << 0;
        QTest::newRow("fifth of five") << 5 << 5 << QStringList{"P1", "P2", "P3", "P4"} << 5 << 4;
        QTest::newRow("empty row below the presets")
            << 3 << 4 << QStringList{"P1", "P2", "P3"} << 5 << 4;
        QTest::newRow("empty row, no presets") << 0 << 2 << QStringList{} << 5 << 0;
    }
    void removeTheCurrentPreset() {
        QFETCH(int, presets);
        QFETCH(int, clickedRow);
        QFETCH(QStringList, namesAfter);
        QFETCH(int, rowsAfter);
        QFETCH(int, currentAfter);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());  // so that anything "-" sent would reach the receiver
        showPresetsPage(*f.form);
        seedPresets(*f.form, numberedPresets(presets));
        clickGridRow(*f.form, clickedRow);
        QCOMPARE(f.form->gridCurrentRow(), clickedRow);

        QTest::mouseClick(f.form->ui.sbRemoveStation, Qt::LeftButton);

        QCOMPARE(f.form->stationCount(), namesAfter.size());
        QCOMPARE(f.form->gridRowCount(), rowsAfter);
        QList<Preset> expected;
        for (const QString& name : namesAfter) {
            // Rebuilds the whole preset from its name: "P3" gives 3, and the third of
            // numberedPresets(3) is P3 with frequency 88.3. This way the bands and frequencies are
            // checked too.
            const int n = name.mid(1).toInt();
            expected.append(numberedPresets(n).at(n - 1));
        }
        while (expected.size() < rowsAfter - 1) {
            expected.append(Preset{});
        }
        QCOMPARE(gridRows(*f.form), expected);
        QCOMPARE(headerTexts(*f.form), Headers);
        if (currentAfter > 0) {
            QCOMPARE(f.form->gridCurrentRow(), currentAfter);
        }
        // Gives bytes sent by mistake time to reach the receiver before its buffer is checked for
        // being empty.
        QTest::qWait(50);
        QVERIFY(f.peer->received().isEmpty());
        QVERIFY(f.session().pollAllowed());
    }

    // Down to the header row alone, which "-" leaves standing; "+" then grows the grid again.
    void removeEveryPresetThenAddAgain() {
        FormFixture f;
        showPresetsPage(*f.form);
        seedPresets(*f.form, numberedPresets(4));
        QCOMPARE(f.form->gridRowCount(), 5);

        // Before each pass the grid holds left presets and the header. After it, left - 1 presets
        // and the header remain, which makes left rows: 4, 3, 2 and finally 1.
        for (int left = 4; left > 0; --left) {
            clickGridRow(*f.form, 1);
            QTest::mouseClick(f.form->ui.sbRemoveStation, Qt::LeftButton);
            QCOMPARE(f.form->stationCount(), left - 1);
            QCOMPARE(f.form->gridRowCount(), left);
        }
        // One more "-" with only the header left must change nothing.
        QTest::mouseClick(f.form->ui.sbRemoveStation, Qt::LeftButton);
        QCOMPARE(f.form->stationCount(), 0);
        QCOMPARE(f.form->gridRowCount(), 1);
        QCOMPARE(headerTexts(*f.form), Headers);

        const Preset added{"AM", "1053", "Talk"};
        addThroughDialog(f, added);
        QCOMPARE(f.form->stationCount(), 1);
        QCOMPARE(f.form->gridRowCount(), 2);
        QCOMPARE(presetInRow(*f.form, 1), added);
        QCOMPARE(headerTexts(*f.form), Headers);
        // The new preset is the current row: "TUNE" tunes it, not the header's texts.
        QCOMPARE(f.form->gridCurrentRow(), 1);
        QVERIFY(f.connectAndHoldTimer());
        // The receiver's tuner report, read while "TUNE" waits for it.
        QTest::mouseClick(f.form->ui.sbTuneStation, Qt::LeftButton);
        QVERIFY(f.peer->waitForReceivedContaining("SITUNER\r"));
        f.setSource(srcTuner);
        // The four commands have 8, 7, 11 and 11 bytes with their carriage returns, 37 in all. The
        // short wait afterwards lets any surplus byte arrive and fail the exact comparison; the
        // preset's 1053 goes out as 105300.
        QVERIFY(f.peer->waitForReceivedSize(37));
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), QByteArray("SITUNER\rTMANAM\rTMANMANUAL\rTFAN105300\r"));
        // "-" removes it.
        QTest::mouseClick(f.form->ui.sbRemoveStation, Qt::LeftButton);
        QCOMPARE(f.form->stationCount(), 0);
        QCOMPARE(f.form->gridRowCount(), 1);
    }

    // The settings load reads at most 10,000 presets, so "+" adds none beyond them: a warning
    // instead of the dialog, and the list, the polling and the saved file stay as they were.
    void addStopsAtTheListBound_data() {
        QTest::addColumn<int>("presets");
        QTest::addColumn<bool>("added");
        QTest::newRow("one below the bound") << TForm1::MaxStationCount - 1 << true;
        QTest::newRow("at the bound") << TForm1::MaxStationCount << false;
    }
    void addStopsAtTheListBound() {
        QFETCH(int, presets);
        QFETCH(bool, added);
        // Not shown yet, because the settings file must be in the fixture's folder before the form
        // loads it. The file also brings in thousands of presets without passing through the
        // dialog.
        FormFixture f(false);
        QByteArray content = "[Stations]\nCount=" + QByteArray::number(presets) + "\n";
        for (int n = 1; n <= presets; ++n) {
            const QByteArray number = QByteArray::number(n);
            content += "Band_" + number + "=FM\nFrequency_" + number + "=88.1\nName_" + number +
                       "=P" + number + "\n";
        }
        QFile ini(f.folder.filePath("merido.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(content);
        // Closing flushes the buffered text to disk; the form would otherwise read a file that is
        // cut short.
        ini.close();
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        showPresetsPage(*f.form);
        QCOMPARE(f.form->stationCount(), presets);
        const int rowsBefore = f.form->gridRowCount();

        const Preset extra{"AM", "531", "Extra"};
        // Set up in both cases: at the bound the action must not run, and if the dialog did open,
        // the driver would still close it.
        WhenDialogShows driver(*f.stationForm, [&] {
            chooseBand(*f.stationForm, 0);
            retype(f.stationForm->ui.edName, extra.name);
            retype(f.stationForm->ui.edFrequency, extra.frequency);
            finishDialog(*f.stationForm, "OK button");
        });
        QTest::mouseClick(f.form->ui.sbAddStation, Qt::LeftButton);
        QCOMPARE(driver.acted(), added);
        QVERIFY(!driver.leftOpen());
        QVERIFY(f.session().pollAllowed());
        // The last loaded preset must be untouched in both cases, for example P9999 in row 9999
        // when one is added below it.
        QCOMPARE(presetInRow(*f.form, presets),
                 (Preset{"FM", "88.1", QStringLiteral("P%1").arg(presets)}));
        if (added) {
            QVERIFY(f.boxes.boxes.isEmpty());
            QCOMPARE(f.form->stationCount(), presets + 1);
            // The loaded presets leave no blank row to fill, so the added one makes the grid a row
            // longer.
            QCOMPARE(f.form->gridRowCount(), rowsBefore + 1);
            QCOMPARE(presetInRow(*f.form, presets + 1), extra);
        } else {
            QCOMPARE(f.boxes.texts(), QStringList{"The list is full: 10000 radio stations."});
            QCOMPARE(f.boxes.boxes.first().icon, QMessageBox::Warning);
            QCOMPARE(f.form->stationCount(), presets);
            QCOMPARE(f.form->gridRowCount(), rowsBefore);
        }

        // Closing the form writes the settings, so the file can be read back right after it.
        f.form->close();
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray saved = ini.readAll();
        // Both cases end at 10000, either as 9999 plus one or as the 10000 that were loaded. Entry
        // 10000 tells them apart: it is "Extra" only when the add went through. The leading line
        // break ties each match to the start of a line.
        QVERIFY(saved.contains("\nCount=10000\n"));
        QCOMPARE(saved.contains("\nName_10000=Extra\n"), added);
        QVERIFY(!saved.contains("_10001="));
    }

    // With no row at all below the header, "TUNE" reads no preset: the header is no preset.
    void tuneWithNoRowLeftReadsNoHeader() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        showPresetsPage(*f.form);
        // The widget's own row count leaves out the header, so 0 here takes away the blank rows
        // too and the form reports row 0 as current.
        f.form->ui.sgStations->setRowCount(0);
        QCOMPARE(f.form->gridCurrentRow(), 0);
        QTest::mouseClick(f.form->ui.sbTuneStation, Qt::LeftButton);
        QVERIFY(f.peer->waitForReceivedContaining("SITUNER\r"));
        f.setSource(srcTuner);
        // Only the source request with 8 bytes and the manual-mode command with 11 are due, 19 in
        // all. A band or frequency command would mean that the header's texts had been read as a
        // preset.
        QVERIFY(f.peer->waitForReceivedSize(19));
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), QByteArray("SITUNER\rTMANMANUAL\r"));
        QCOMPARE(headerTexts(*f.form), Headers);
    }
};

QTEST_MAIN(TestStationPresets)
#include "tst_stationpresets.moc"
