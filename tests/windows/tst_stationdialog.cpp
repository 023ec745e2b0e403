// The station dialog: its layout, the frequency key filter and how it closes.
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLocale>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>

#include "station.h"

namespace {

// Runs the dialog modally and performs action once it is on screen. Returns what
// exec() returned, or -1 when the action left the dialog open.
int runModal(TStationForm& dialog, const std::function<void()>& action) {
    // The shot is queued before exec() blocks, so it fires inside the event loop that exec()
    // starts. The lambda may capture by reference because runModal is still waiting in exec()
    // while it runs.
    QTimer::singleShot(0, &dialog, [&] {
        // If the window is not exposed in time the action is skipped and the dialog is closed
        // below, so the caller sees -1 instead of waiting forever.
        if (QTest::qWaitForWindowExposed(&dialog)) {
            action();
        }
        // A dialog that the action confirmed or cancelled is already hidden, and its own result
        // stands. One still open would keep exec() running, also after a failed QVERIFY in the
        // action, which returns from the action only.
        if (dialog.isVisible()) {
            dialog.done(-1);
        }
    });
    return dialog.exec();
}

// Takes the same numbering as bandIndex(): 0 is AM, 1 is FM, 2 is DAB. There is no range check, so
// the band has to be 0 to 2.
void clickBand(TStationForm& dialog, int band) {
    QRadioButton* buttons[] = {dialog.ui.rbAM, dialog.ui.rbFM, dialog.ui.rbDAB};
    QTest::mouseClick(buttons[band], Qt::LeftButton);
}

// Empties the box first because typing adds to what is there, such as the name box's design text.
// The new text goes in as key events, as a user's would, so it passes through key handling that
// setText() would bypass.
void retype(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. init() and cleanup() surround each row, so every row works on a dialog of
// its own.
class TestStationDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designLayout();
    void bandSelection_data();
    void bandSelection();
    void frequencyCharAllowed_data();
    void frequencyCharAllowed();
    void typingIntoFrequency_data();
    void typingIntoFrequency();
    void editingKeysAreNotFiltered_data();
    void editingKeysAreNotFiltered();
    void textTypedWithDabStays_data();
    void textTypedWithDabStays();
    void confirmingReturnsOkAndTheEntry_data();
    void confirmingReturnsOkAndTheEntry();
    void cancellingKeepsThePreviousEntry_data();
    void cancellingKeepsThePreviousEntry();
    void okWithoutChangesGivesTheDesignValues();
    void controlsKeepTheirContentsBetweenUses();

private:
    QLocale systemLocale_;
    // Owned by the fixture: created in init(), deleted in cleanup() and null in between.
    TStationForm* dialog_ = nullptr;
};

void TestStationDialog::initTestCase() {
    // A default-constructed QLocale is the current default, so this has to be read before a test
    // calls QLocale::setDefault().
    systemLocale_ = QLocale();
}

void TestStationDialog::init() {
    dialog_ = new TStationForm;
}

// Runs after a failed row as well. The locale is put back here and not at the end of the test
// because a failing QCOMPARE returns early and would leave the changed locale to the following
// tests.
void TestStationDialog::cleanup() {
    delete dialog_;
    dialog_ = nullptr;
    QLocale::setDefault(systemLocale_);
}

// The order matters: position, empty results and missing icons are checked before show(), the
// icons and the band row after it.
void TestStationDialog::designLayout() {
    TStationForm& d = *dialog_;
    QCOMPARE(d.windowTitle(), QStringLiteral("Radio Station"));
    QCOMPARE(d.size(), QSize(437, 135));
    // Checked while hidden, since a window system may place the shown window elsewhere.
    QCOMPARE(d.pos(), QPoint(550, 495));
    // The three result fields stay empty until the dialog is confirmed.
    QVERIFY(d.StationBand.isEmpty());
    QVERIFY(d.StationFrequency.isEmpty());
    QVERIFY(d.StationName.isEmpty());

    const struct {
        QWidget* widget;
        QRect geometry;
        QString text;
    } controls[] = {
        {d.ui.Label1, {16, 19, 76, 16}, "Station Name:"},
        {d.ui.edName, {16, 40, 264, 23}, "Enter station name here"},
        {d.ui.rgBands, {16, 72, 216, 41}, ""},
        {d.ui.Label2, {293, 19, 59, 16}, "Frequency:"},
        {d.ui.edFrequency, {293, 40, 131, 23}, ""},
        {d.ui.BitBtn1, {256, 83, 75, 30}, "OK"},
        {d.ui.BitBtn2, {349, 83, 75, 30}, "Cancel"},
    };
    for (const auto& c : controls) {
        const QString name = c.widget->objectName();
        // A widget's geometry is relative to its parent, so the rectangles in the table are dialog
        // coordinates only if the dialog is the direct parent.
        QVERIFY2(c.widget->parentWidget() == &d, qPrintable(name));
        QCOMPARE(c.widget->geometry(), c.geometry);
        // The group's caption is in another property. Reading a property that a widget lacks gives
        // an invalid QVariant, which turns into an empty string and would match the empty caption
        // expected here whatever the title was.
        const char* textProperty = c.widget == d.ui.rgBands ? "title" : "text";
        QCOMPARE(c.widget->property(textProperty).toString(), c.text);
        // Captions fit their control in the dialog's font.
        if (qobject_cast<QLabel*>(c.widget)) {
            // Measured in pixels: "Frequency:", for example, may be at most 59 wide.
            QVERIFY2(c.widget->fontMetrics().horizontalAdvance(c.text) <= c.geometry.width(),
                     qPrintable(name));
        }
    }

    QVERIFY(d.ui.BitBtn1->isDefault());
    QVERIFY(!d.ui.BitBtn2->isDefault());
    QVERIFY(d.ui.rbAM->isChecked());
    QCOMPARE(d.bandIndex(), 0);
    QCOMPARE(d.bandText(), QStringLiteral("AM"));

    // The OK and Cancel icons are looked up when the dialog is first shown, not at start-up.
    QVERIFY(d.ui.BitBtn1->icon().isNull());
    QVERIFY(d.ui.BitBtn2->icon().isNull());
    // The three bands share the group's width evenly, in one row.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(!d.ui.BitBtn1->icon().isNull());
    QVERIFY(!d.ui.BitBtn2->icon().isNull());
    // QIcon has no comparison operator, so both icons are rendered at the same size and their
    // images compared.
    QCOMPARE(d.ui.BitBtn1->icon().pixmap(16).toImage(),
             d.style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());
    QCOMPARE(d.ui.BitBtn2->icon().pixmap(16).toImage(),
             d.style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(16).toImage());
    const QRect am = d.ui.rbAM->geometry();
    const QRect fm = d.ui.rbFM->geometry();
    const QRect dab = d.ui.rbDAB->geometry();
    QCOMPARE(am.top(), fm.top());
    QCOMPARE(fm.top(), dab.top());
    // Widths are whole pixels, so an even split may leave a difference of one.
    QVERIFY(qAbs(am.width() - fm.width()) <= 1 && qAbs(fm.width() - dab.width()) <= 1);
    // Compares the step from AM to FM with the step from FM to DAB, which also catches uneven gaps
    // between buttons of equal width.
    QVERIFY(qAbs((fm.left() - am.left()) - (dab.left() - fm.left())) <= 1);
    // The row has to reach within 16 pixels of both edges. With the group 216 wide, DAB's right
    // edge must be at 200 or beyond.
    QVERIFY(am.left() <= 16 && dab.right() >= d.ui.rgBands->width() - 16);
}

void TestStationDialog::bandSelection_data() {
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("text");
    QTest::newRow("AM") << 0 << "AM";
    QTest::newRow("FM") << 1 << "FM";
    QTest::newRow("DAB") << 2 << "DAB";
}

void TestStationDialog::bandSelection() {
    QFETCH(int, band);
    QFETCH(QString, text);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_));
    // Start from another band so the click has to change something.
    clickBand(*dialog_, (band + 1) % 3);
    // The AM row needs the detour most, as AM is checked by design. The index wraps round: DAB, 2,
    // starts from (2 + 1) % 3 = 0, AM.
    clickBand(*dialog_, band);
    QCOMPARE(dialog_->bandIndex(), band);
    QCOMPARE(dialog_->bandText(), text);
}

// Each row gives a character, whether DAB is selected, the decimal separator in force and the
// expected answer.
void TestStationDialog::frequencyCharAllowed_data() {
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("dab");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("0") << QChar(u'0') << false << QChar(u'.') << true;
    QTest::newRow("9") << QChar(u'9') << false << QChar(u'.') << true;
    // Backspace reaches the filter as a character, so rejecting it would stop the key from
    // deleting.
    QTest::newRow("backspace") << QChar(u'\b') << false << QChar(u'.') << true;
    QTest::newRow("full stop as separator") << QChar(u'.') << false << QChar(u'.') << true;
    QTest::newRow("comma as separator") << QChar(u',') << false << QChar(u',') << true;
    QTest::newRow("full stop under a comma") << QChar(u'.') << false << QChar(u',') << false;
    QTest::newRow("comma under a full stop") << QChar(u',') << false << QChar(u'.') << false;
    QTest::newRow("letter") << QChar(u'a') << false << QChar(u'.') << false;
    QTest::newRow("blank") << QChar(u' ') << false << QChar(u'.') << false;
    QTest::newRow("minus") << QChar(u'-') << false << QChar(u'.') << false;
    // The slash and the colon are the direct neighbours of 0 and 9 in the character table, so
    // these two rows catch a digit range that is one too wide.
    QTest::newRow("slash before 0") << QChar(u'/') << false << QChar(u'.') << false;
    QTest::newRow("colon after 9") << QChar(u':') << false << QChar(u'.') << false;
    // QChar::isDigit() accepts this character and the fullwidth one below, so the filter has to
    // compare with 0 to 9 instead.
    QTest::newRow("arabic-indic three") << QChar(0x0663) << false << QChar(u'.') << false;
    QTest::newRow("fullwidth one") << QChar(0xff11) << false << QChar(u'.') << false;
    // With DAB the answer is yes whatever the character or separator: the rows from here on use
    // ones that are refused or not tried without DAB.
    QTest::newRow("DAB letter") << QChar(u'a') << true << QChar(u'.') << true;
    QTest::newRow("DAB blank") << QChar(u' ') << true << QChar(u'.') << true;
    QTest::newRow("DAB other separator") << QChar(u',') << true << QChar(u'.') << true;
    QTest::newRow("DAB accented") << QChar(0x00e9) << true << QChar(u'.') << true;
}

void TestStationDialog::frequencyCharAllowed() {
    QFETCH(QChar, c);
    QFETCH(bool, dab);
    QFETCH(QChar, separator);
    QFETCH(bool, allowed);
    QCOMPARE(merido::frequencyCharAllowed(c, dab, separator), allowed);
}

void TestStationDialog::typingIntoFrequency_data() {
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("FM frequency") << 1 << "C"
                                  << "96.3"
                                  << "96.3";
    // The a, the blank and the x are dropped one by one and the rest closes up to 96.3.
    QTest::newRow("FM letters and blanks dropped") << 1 << "C"
                                                   << "9a6 .x3"
                                                   << "96.3";
    // The \b is sent as the Backspace key: 96.4 becomes "96." and the 3 then completes 96.3.
    QTest::newRow("FM backspace deletes") << 1 << "C"
                                          << "96.4\b3"
                                          << "96.3";
    // The filter judges single characters, not the number as a whole, so a second separator gets
    // in.
    QTest::newRow("FM several separators kept") << 1 << "C"
                                                << "9..6"
                                                << "9..6";
    QTest::newRow("FM comma dropped") << 1 << "C"
                                      << "96,3"
                                      << "963";
    QTest::newRow("AM frequency") << 0 << "C"
                                  << "1053"
                                  << "1053";
    QTest::newRow("AM signs and exponent dropped") << 0 << "C"
                                                   << "+1-0e5_3"
                                                   << "1053";
    QTest::newRow("AM upper case dropped") << 0 << "C"
                                           << "KHZ531"
                                           << "531";
    QTest::newRow("FM comma locale") << 1 << "de_DE"
                                     << "96,3"
                                     << "96,3";
    // German uses the comma as its decimal separator, so the full stop is dropped like a letter
    // and 963 remains.
    QTest::newRow("FM comma locale drops full stop") << 1 << "de_DE"
                                                     << "96.3"
                                                     << "963";
    QTest::newRow("AM comma locale") << 0 << "de_DE"
                                     << "5,31."
                                     << "5,31";
    QTest::newRow("DAB name") << 2 << "C"
                              << "Radio X 1.5!"
                              << "Radio X 1.5!";
    QTest::newRow("DAB comma locale") << 2 << "de_DE"
                                      << "BBC R4, 12B."
                                      << "BBC R4, 12B.";
    QTest::newRow("DAB backspace deletes") << 2 << "C"
                                           << "Heartt\b"
                                           << "Heart";
}

void TestStationDialog::typingIntoFrequency() {
    QFETCH(int, band);
    QFETCH(QString, locale);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    // init() has already built the dialog under the system locale. The rows for both locales can
    // pass only if the separator is looked up after construction. cleanup() restores the default.
    QLocale::setDefault(QLocale(locale));
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_));
    // The band has to be chosen before typing, because it decides which keys get through.
    clickBand(*dialog_, band);
    dialog_->ui.edFrequency->setFocus();
    QTest::keyClicks(dialog_->ui.edFrequency, keys);
    QCOMPARE(dialog_->ui.edFrequency->text(), expected);
}

// Keys that move, delete, select or paste have to work although the filter is on. Each row types a
// start text, presses the sequence and then types some more.
void TestStationDialog::editingKeysAreNotFiltered_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("thenTyped");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Home and Delete") << "123" << QKeySequence(Qt::Key_Home, Qt::Key_Delete) << ""
                                     << "23";
    // Two steps left from the end of 123 put the cursor behind the 1, so the 9 gives 1923.
    QTest::newRow("arrows move the cursor")
        << "123" << QKeySequence(Qt::Key_Left, Qt::Key_Left) << "9"
        << "1923";
    QTest::newRow("End and Backspace")
        << "123" << QKeySequence(Qt::Key_Home, Qt::Key_End, Qt::Key_Backspace) << ""
        << "12";
    QTest::newRow("Ctrl+A selects all") << "123" << QKeySequence(QKeySequence::SelectAll) << "7"
                                        << "7";
    // Pasting is not filtered: the letters and the blank of "FM 1" arrive even though AM is
    // selected.
    QTest::newRow("Ctrl+V pastes") << "" << QKeySequence(QKeySequence::Paste) << ""
                                   << "FM 1";
}

void TestStationDialog::editingKeysAreNotFiltered() {
    QFETCH(QString, start);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, thenTyped);
    QFETCH(QString, expected);
    // Set for every row, so the pasted text does not depend on what the desktop's clipboard held.
    QApplication::clipboard()->setText(QStringLiteral("FM 1"));
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_));
    // AM turns the filter on; with DAB these rows would prove nothing about it.
    clickBand(*dialog_, 0);
    QLineEdit* edit = dialog_->ui.edFrequency;
    edit->setFocus();
    QTest::keyClicks(edit, start);
    QTest::keySequence(edit, keys);
    QTest::keyClicks(edit, thenTyped);
    QCOMPARE(edit->text(), expected);
}

void TestStationDialog::textTypedWithDabStays_data() {
    QTest::addColumn<int>("band");
    QTest::newRow("then AM") << 0;
    QTest::newRow("then FM") << 1;
}

void TestStationDialog::textTypedWithDabStays() {
    QFETCH(int, band);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_));
    clickBand(*dialog_, 2);
    QLineEdit* edit = dialog_->ui.edFrequency;
    QTest::keyClicks(edit, QStringLiteral("BBC 1"));
    // Changing the band leaves the existing text alone, even characters that could not be typed
    // now.
    clickBand(*dialog_, band);
    QCOMPARE(edit->text(), QStringLiteral("BBC 1"));
    // The filter is on again for what comes next.
    QTest::keyClicks(edit, QStringLiteral("x2"));
    QCOMPARE(edit->text(), QStringLiteral("BBC 12"));
}

void TestStationDialog::confirmingReturnsOkAndTheEntry_data() {
    QTest::addColumn<QString>("target");
    // A key of 0 means that the target is clicked instead.
    QTest::addColumn<int>("key");
    QTest::newRow("Return in the name box") << "edName" << int(Qt::Key_Return);
    QTest::newRow("Return in the frequency box") << "edFrequency" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in the name box") << "edName" << int(Qt::Key_Enter);
    QTest::newRow("keypad Enter in the frequency box") << "edFrequency" << int(Qt::Key_Enter);
    QTest::newRow("OK button") << "BitBtn1" << 0;
}

void TestStationDialog::confirmingReturnsOkAndTheEntry() {
    QFETCH(QString, target);
    QFETCH(int, key);
    const int result = runModal(*dialog_, [&] {
        retype(dialog_->ui.edName, QStringLiteral("Heart"));
        // FM is selected before the frequency is typed, so 96.3 has to pass the filter.
        clickBand(*dialog_, 1);
        QTest::keyClicks(dialog_->ui.edFrequency, QStringLiteral("96.3"));
        auto* widget = dialog_->findChild<QWidget*>(target);
        // Leaves only the lambda when it fails. runModal then closes the dialog with -1, and the
        // comparison of the result fails too.
        QVERIFY(widget);
        widget->setFocus();
        if (key == 0) {
            QTest::mouseClick(widget, Qt::LeftButton);
        } else {
            // Qt marks keys from the number pad with this modifier, so the simulated Enter looks
            // like a real one.
            const Qt::KeyboardModifiers mods =
                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            QTest::keyClick(widget, Qt::Key(key), mods);
        }
    });
    // The result codes are 1 for OK and 2 for cancelling.
    QCOMPARE(result, 1);
    QVERIFY(dialog_->isHidden());
    QCOMPARE(dialog_->StationBand, QStringLiteral("FM"));
    QCOMPARE(dialog_->StationFrequency, QStringLiteral("96.3"));
    QCOMPARE(dialog_->StationName, QStringLiteral("Heart"));
}

void TestStationDialog::cancellingKeepsThePreviousEntry_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Escape in the name box") << "escape name";
    QTest::newRow("Escape in the frequency box") << "escape frequency";
    QTest::newRow("close button") << "close";
}

void TestStationDialog::cancellingKeepsThePreviousEntry() {
    QFETCH(QString, how);
    // The first run confirms an entry, so that the second has something to preserve.
    int result = runModal(*dialog_, [&] {
        retype(dialog_->ui.edName, QStringLiteral("Heart"));
        clickBand(*dialog_, 1);
        QTest::keyClicks(dialog_->ui.edFrequency, QStringLiteral("96.3"));
        QTest::mouseClick(dialog_->ui.BitBtn1, Qt::LeftButton);
    });
    QCOMPARE(result, 1);

    result = runModal(*dialog_, [&] {
        retype(dialog_->ui.edName, QStringLiteral("Other"));
        clickBand(*dialog_, 2);
        // Added to the 96.3 left from the first run. The blank and the B get in only because DAB
        // was selected just before.
        QTest::keyClicks(dialog_->ui.edFrequency, QStringLiteral(" 12B"));
        if (how == QLatin1String("button")) {
            QTest::mouseClick(dialog_->ui.BitBtn2, Qt::LeftButton);
        } else if (how == QLatin1String("escape name")) {
            QTest::keyClick(dialog_->ui.edName, Qt::Key_Escape);
        } else if (how == QLatin1String("escape frequency")) {
            QTest::keyClick(dialog_->ui.edFrequency, Qt::Key_Escape);
        } else {
            // Stands for the title bar's close button, which also ends in a close event.
            dialog_->close();
        }
    });
    // All four ways have to give 2, whereas QDialog's own reject() gives 0, so the Escape and
    // close paths need handling in the dialog.
    QCOMPARE(result, 2);
    QVERIFY(dialog_->isHidden());
    QCOMPARE(dialog_->StationBand, QStringLiteral("FM"));
    QCOMPARE(dialog_->StationFrequency, QStringLiteral("96.3"));
    QCOMPARE(dialog_->StationName, QStringLiteral("Heart"));
    // Only hidden: the boxes still show what was typed before cancelling.
    QCOMPARE(dialog_->ui.edName->text(), QStringLiteral("Other"));
    QCOMPARE(dialog_->ui.edFrequency->text(), QStringLiteral("96.3 12B"));
    QCOMPARE(dialog_->bandText(), QStringLiteral("DAB"));
}

void TestStationDialog::okWithoutChangesGivesTheDesignValues() {
    const int result =
        runModal(*dialog_, [&] { QTest::mouseClick(dialog_->ui.BitBtn1, Qt::LeftButton); });
    QCOMPARE(result, 1);
    QCOMPARE(dialog_->StationBand, QStringLiteral("AM"));
    // An empty QString equals a null one, so this holds for either.
    QCOMPARE(dialog_->StationFrequency, QString());
    // The prompt is ordinary text in the box, not a placeholder, so it comes back as the name when
    // left unchanged.
    QCOMPARE(dialog_->StationName, QStringLiteral("Enter station name here"));
}

void TestStationDialog::controlsKeepTheirContentsBetweenUses() {
    int result = runModal(*dialog_, [&] {
        retype(dialog_->ui.edName, QStringLiteral("Jazz"));
        clickBand(*dialog_, 0);
        QTest::keyClicks(dialog_->ui.edFrequency, QStringLiteral("1053"));
        QTest::keyClick(dialog_->ui.edName, Qt::Key_Return);
    });
    QCOMPARE(result, 1);

    QString nameShown, frequencyShown, bandShown;
    result = runModal(*dialog_, [&] {
        // Read while the dialog is open and compared after it has closed, because a QCOMPARE in
        // the lambda would not end the test.
        nameShown = dialog_->ui.edName->text();
        frequencyShown = dialog_->ui.edFrequency->text();
        bandShown = dialog_->bandText();
        // Confirms without touching anything, so the fields have to be filled again from the kept
        // contents.
        QTest::keyClick(dialog_->ui.edFrequency, Qt::Key_Return);
    });
    QCOMPARE(result, 1);
    QCOMPARE(nameShown, QStringLiteral("Jazz"));
    QCOMPARE(frequencyShown, QStringLiteral("1053"));
    QCOMPARE(bandShown, QStringLiteral("AM"));
    QCOMPARE(dialog_->StationName, QStringLiteral("Jazz"));
    QCOMPARE(dialog_->StationFrequency, QStringLiteral("1053"));
    QCOMPARE(dialog_->StationBand, QStringLiteral("AM"));
}

// Supplies main() with the application object. The moc file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStationDialog)
#include "tst_stationdialog.moc"
