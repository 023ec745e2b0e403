// What a screen reader gets from the windows through the toolkit's accessibility interface, and
// the keys of the display list and the presets grid, driven on the real windows.
#include "accessibility.h"
#include "displaypages.h"
#include "formfixture.h"
#include "simulatorrunner.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// A copy of what the tests need from an event, since the toolkit's event object need not outlive
// the handler call. The QPointer turns null when its widget is destroyed, so a later widget at the
// same address is not taken for the old one.
struct RecordedEvent {
    QPointer<QObject> object;
    QAccessible::Event type;
    int child;
};
// Global because the toolkit takes a plain function as its update handler, with no room for a
// context pointer. init() empties it before each test row, and tests empty it again just before
// the step whose events they count.
QList<RecordedEvent> recordedEvents;

void recordEvent(QAccessibleEvent* event) {
    recordedEvents.append({event->object(), event->type(), event->child()});
}

// Counts exact matches of all three values. A child of -1 stands for the object itself, so a focus
// event for row 1 of a list is counted only when 1 is passed as `child`.
int eventCount(const QObject* object, QAccessible::Event type, int child = -1) {
    int count = 0;
    for (const RecordedEvent& event : recordedEvents) {
        count += event.object == object && event.type == type && event.child == child;
    }
    return count;
}

// The toolkit keeps ownership of the interface, so callers must not delete it. The result is null
// for an object that has none.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The marker text keeps a missing interface apart from an empty name when a comparison fails.
QString nameOf(QObject* object) {
    QAccessibleInterface* iface = accessible(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// The windows as start-up wires them, accessibility included, and a keyboard user's focus.
struct AccessibleFixture : FormFixture {
    using FormFixture::FormFixture;

    // The window active and the control focused, as a keyboard user has it.
    bool focus(QWidget* page, QWidget* control) {
        // The order matters: a control on a page that is not current cannot take the focus, and
        // hasFocus() stays false until its window is active. Returns false when either wait runs
        // out, so callers wrap it in QVERIFY.
        form->ui.PageControl1->setCurrentWidget(page);
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form)) {
            return false;
        }
        control->setFocus();
        return QTest::qWaitFor([control] { return control->hasFocus(); });
    }
};

// The name a screen reader hears for the list's selected row.
QString selectedRowName(QListWidget* list) {
    // Goes through the table interface rather than the widget's own selection, because that is the
    // way assistive software asks. The result is empty unless exactly one cell is selected, so a
    // second selected row fails the comparison too.
    QAccessibleTableInterface* table = accessible(list)->tableInterface();
    const QList<QAccessibleInterface*> cells =
        table ? table->selectedCells() : QList<QAccessibleInterface*>();
    return cells.size() == 1 ? cells.first()->text(QAccessible::Name) : QString();
}

// The name a screen reader hears for the row that has the focus.
QString focusedRowName(QListWidget* list) {
    // Focus and selection are reported separately, so they are checked separately; a null child
    // means that no row has the focus.
    QAccessibleInterface* row = accessible(list)->focusChild();
    return row ? row->text(QAccessible::Name) : QString();
}

// Acts from inside the modal loop of a dialog once it is on screen; closes it after a while
// should the action leave it open, so that a failing test ends.
void whenShown(QDialog& dialog, std::function<void()> action) {
    // Has to be called before the key press that opens the dialog: that key press does not return
    // until the dialog has closed. The timer keeps ticking in the dialog's own event loop and
    // looks for it every 10 ms.
    auto* lookout = new QTimer(&dialog);
    lookout->setInterval(10);
    QObject::connect(lookout, &QTimer::timeout, &dialog, [&dialog, lookout, action] {
        if (!dialog.isVisible()) {
            return;
        }
        // The lookout has done its work once the dialog is seen. Deleting it later, not at once,
        // is needed because this code runs inside its own timeout signal.
        lookout->deleteLater();
        action();
        // With the dialog as context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(5000, &dialog, [&dialog] {
            if (dialog.isVisible()) {
                dialog.done(-1);
            }
        });
    });
    lookout->start();
}

}  // namespace

// Checks two sides of the same windows: what the accessibility interfaces report, and which bytes
// reach the receiver's side when keys are pressed. In most tests the receiver is a scripted peer,
// so deliver() plays its reports and received() holds what the program sent;
// keysWalkTheReceiverMenu uses the simulator instead.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // From here on the toolkit passes its accessibility updates to recordEvent, which is how
        // eventCount() gets its data.
        QAccessible::installUpdateHandler(recordEvent);
        // A screen reader switches the toolkit's accessibility on; offscreen nobody does.
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        // A platform plugin may have no accessibility support, and then there is nothing to switch
        // on. A failure in initTestCase() ends the run before the other tests start.
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
    }

    void init() { recordedEvents.clear(); }

    void controlNames_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        // Builds the row's tag from window and control, such as "main sbVolDown", so that a
        // failure names the widget.
        const auto row = [](const char* window, const char* control, const char* name) {
            QTest::addRow("%s %s", window, control) << window << control << name;
        };
        // Symbols and hidden captions are read by their hints.
        row("main", "sbVolDown", "VOLUME DOWN");
        row("main", "sbVolUp", "VOLUME UP");
        row("main", "btnTuneDown", "Tuner Band Down");
        row("main", "btnTuneUp", "Tuner Band Up");
        row("main", "sbAddStation", "Add Radio Station");
        row("main", "sbRemoveStation", "Remove Radio Station");
        // Controls without a caption of their own.
        row("main", "edIPAddr", "Receiver address");
        row("main", "pbVolume", "Volume");
        row("main", "lbNSE", "Receiver display");
        row("main", "sgStations", "Radio stations");
        row("main", "Image1", "MERIDO");
        row("main", "edCmd", "Command");
        row("debug", "Msgs", "Log");
        row("station", "edName", "Station name");
        row("station", "edFrequency", "Frequency");
        row("station", "rgBands", "Band");
        // The display buttons keep theirs; captions read as they are.
        row("main", "sbPageDown", "PG DN");
        row("main", "sbCursorUp", "Cursor Up");
        row("main", "sbRefresh", "Refresh");
        row("main", "sbMuteOff", "Mute On/Off");
        row("main", "sbMode", "MODE");
        row("main", "sbTuneStation", "TUNE");
        row("main", "btnMute", "MUTE (F2)");
        row("main", "pnConnectStatus", "NOT CONNECTED");
    }
    void controlNames() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        AccessibleFixture f(false);
        // The three windows have different types, so each pointer is cast to QWidget* to give the
        // conditional one common type. A name other than "main" or "station" selects the log
        // window.
        QWidget* root = window == "main"      ? static_cast<QWidget*>(f.form)
                        : window == "station" ? static_cast<QWidget*>(f.stationForm)
                                              : static_cast<QWidget*>(f.debugForm);
        auto* widget = root->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(nameOf(widget), name);
    }

    // Walks what a screen reader can reach in each of the four windows: every control has a
    // name; plain containers need none, and rows and cells of lists are read by their text.
    void noControlWithoutName() {
        AccessibleFixture f(false);
        TCheckUpdateForm checkUpdate;
        QStringList unnamed;
        // A std::function instead of `auto`, because the lambda calls itself through the captured
        // variable.
        std::function<void(QAccessibleInterface*, const QString&)> walk =
            [&](QAccessibleInterface* iface, const QString& path) {
                const auto* widget = qobject_cast<QWidget*>(iface->object());
                if (widget && widget->isHidden()) {
                    return;  // never on screen, such as the log's switched-off scroll bars
                }
                const QAccessible::Role role = iface->role();
                // The path grows by one step per level, with object name and role number, so that
                // an entry in the failure message leads to a nameless control.
                const QString where = path + "/" +
                                      (iface->object() ? iface->object()->objectName() : "?") +
                                      QString(" role %1").arg(int(role));
                const bool container = role == QAccessible::Client || role == QAccessible::Pane ||
                                       role == QAccessible::LayeredPane ||
                                       role == QAccessible::Border;
                // A panel that shows nothing at the moment has an empty text as its name. It
                // passes as long as its description tells what it is for.
                const bool emptyPanel = role == QAccessible::StaticText &&
                                        !iface->text(QAccessible::Description).isEmpty();
                // A name made only of blanks counts as none.
                if (!container && !emptyPanel &&
                    iface->text(QAccessible::Name).trimmed().isEmpty()) {
                    unnamed << where;
                }
                if (role == QAccessible::List || role == QAccessible::Table) {
                    return;
                }
                for (int i = 0; i < iface->childCount(); ++i) {
                    // An interface may return null for a child index, so each child is checked
                    // before the walk goes down into it.
                    if (QAccessibleInterface* child = iface->child(i)) {
                        walk(child, where);
                    }
                }
            };
        for (QWidget* window : QList<QWidget*>{f.form, f.stationForm, f.debugForm, &checkUpdate}) {
            walk(accessible(window), QString());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    }

    // Screen readers announce a window by its title when they find a window (frame).
    void windowsReadAsWindows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("title");
        QTest::newRow("main") << "main" << int(QAccessible::Window) << "MERIDO 1.0";
        QTest::newRow("log") << "debug" << int(QAccessible::Window) << "MERIDO - DEBUG";
        // The station window is expected as a dialog, unlike the other two, which are plain
        // windows.
        QTest::newRow("station") << "station" << int(QAccessible::Dialog) << "Radio Station";
    }
    void windowsReadAsWindows() {
        QFETCH(QString, window);
        QFETCH(int, role);
        QFETCH(QString, title);
        AccessibleFixture f;
        QWidget* widget = window == "main"    ? static_cast<QWidget*>(f.form)
                          : window == "debug" ? static_cast<QWidget*>(f.debugForm)
                                              : static_cast<QWidget*>(f.stationForm);
        QAccessibleInterface* iface = accessible(widget);
        // Compared as int, the type in which the data column holds the role.
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), title);
    }

    void volumeReadsItsValue() {
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.deliver("MV45\r");
        QAccessibleInterface* bar = accessible(f.form->ui.pbVolume);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Volume"));
        // The number comes from the value interface, apart from the name: the name stays "Volume"
        // while the value follows the MV45 report.
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), 45);
    }

    // Each panel reads what it shows; its purpose is its description, and a new text is
    // announced with a name change.
    void panelsReadTheirText_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("purpose");
        QTest::newRow("source") << int(srcUndefined) << QByteArray("SICD\r") << 0 << "CD"
                                << "Source";
        // The six digits count hundredths of a megahertz: 010570 is 10570 hundredths, shown as
        // 105.70MHz.
        QTest::newRow("frequency") << int(srcFM) << QByteArray("TFAN010570\r") << 1 << "105.70MHz"
                                   << "Frequency or time";
        // The same status line fills two panels. Its last four digits, 0345, become the time
        // 03:45, and the digits 0012 after the eleven letters become TRACK 0012 in the next row.
        QTest::newRow("disc time")
            << int(srcCD) << QByteArray("BDSTATUS ABCDEFGHIJK0012XYZ0345\r") << 1 << "03:45"
            << "Frequency or time";
        QTest::newRow("disc track")
            << int(srcCD) << QByteArray("BDSTATUS ABCDEFGHIJK0012XYZ0345\r") << 2 << "TRACK 0012"
            << "Track or title";
    }
    void panelsReadTheirText() {
        QFETCH(int, source);
        QFETCH(QByteArray, lines);
        QFETCH(int, panel);
        QFETCH(QString, text);
        QFETCH(QString, purpose);
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QLabel* panels[] = {f.form->ui.StatusPanel0, f.form->ui.StatusPanel1,
                            f.form->ui.StatusPanel2};
        QLabel* label = panels[panel];
        // The source is set first because the reports are read in its light: the tuner line is
        // tried under FM and the disc line under CD. The "source" row starts from undefined, so
        // that SICD brings a change.
        f.setSource(TSource(source));
        // Setting the source may change panels as well, so the list is emptied to leave just the
        // events caused by the delivered lines.
        recordedEvents.clear();

        f.deliver(lines);

        QCOMPARE(label->text(), text);
        QAccessibleInterface* iface = accessible(label);
        QCOMPARE(iface->text(QAccessible::Name), text);
        QCOMPARE(iface->text(QAccessible::Description), purpose);
        // Exactly one: a missing event would leave the user uninformed, and a second would have
        // the same text read out twice.
        QCOMPARE(eventCount(label, QAccessible::NameChanged), 1);
    }

    void muteIsAnnounced() {
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        // Puts the window in a known state, CD and not muted, so that F2 has to ask for mute on
        // and not off.
        f.deliver("SICD\rMUOFF\r");
        QCOMPARE(nameOf(f.form->ui.StatusPanel0), QStringLiteral("CD"));
        recordedEvents.clear();
        // The focus is on the Connect button, which has nothing to do with muting, so the key must
        // work from outside the volume controls.
        QVERIFY(f.focus(f.form->ui.TabSheet1, f.form->ui.btnConnect));
        QTest::keyClick(f.form->ui.btnConnect, Qt::Key_F2);
        QVERIFY(f.peer->waitForReceivedSize(5));
        QCOMPARE(f.peer->received(), QByteArray("MUON\r"));
        // The test delivers no answer to MUON, so the panel changes to MUTE on the key press
        // itself, without waiting for a report.
        QCOMPARE(nameOf(f.form->ui.StatusPanel0), QStringLiteral("MUTE"));
        QCOMPARE(eventCount(f.form->ui.StatusPanel0, QAccessible::NameChanged), 1);
    }

    // After each page the list's current row is the receiver's cursor row (the title row when
    // the page has none), reported to a screen reader as the focused and selected row; the
    // picture still shows only the receiver's cursor.
    void currentRowFollowsTheReceiverCursor() {
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QListWidget* list = f.form->ui.lbNSE;
        QVERIFY(f.focus(f.form->ui.TabSheet2, list));

        // Row 0 holds the page's title and the entries start at row 1. The cursor in TopMenu is on
        // its first entry, hence row 1 and "Internet Radio".
        f.deliver(page("Marantz SR6015", TopMenu));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(selectedRowName(list), QStringLiteral("Internet Radio"));
        QCOMPARE(focusedRowName(list), QStringLiteral("Internet Radio"));
        // At least one, not exactly one, because giving the list the focus may add events of its
        // own. The child number in the event is the row.
        QVERIFY(eventCount(list, QAccessible::Focus, 1) >= 1);

        recordedEvents.clear();
        // The first byte of an entry tells its kind: 0x09 marks the cursor row and 0x01 a plain
        // entry, so the cursor is on the fourth entry. "\x09" and "Favorites" are separate
        // literals because F and a are hex digits and would otherwise be read as part of the
        // escape.
        f.deliver(page("Marantz SR6015", {"\x01Internet Radio", "\x01Media Server", "\x01USB",
                                          "\x09"
                                          "Favorites"}));
        QCOMPARE(list->currentRow(), 4);
        QCOMPARE(selectedRowName(list), QStringLiteral("Favorites"));
        QVERIFY(eventCount(list, QAccessible::Focus, 4) >= 1);

        // No entry carries the cursor mark here, so the current row falls back to the title in row
        // 0.
        f.deliver(page("Now Playing", {"\x01Song",
                                       "\x01"
                                       "Artist"}));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(selectedRowName(list), QStringLiteral("Now Playing"));

        // Focus and selection are not drawn: only a cursor row is grey.
        f.deliver(page("Music", {"\x01One", "\x09Two", "\x01Three"}));
        QCOMPARE(list->currentRow(), 2);
        const QImage image = list->viewport()->grab().toImage();
        for (int row = 0; row < 9; ++row) {
            const QRect rect = list->visualItemRect(list->item(row));
            const QColor expected = row == 2 ? QColor(192, 192, 192) : QColor(255, 255, 255);
            // The three points lie at the row's edges, away from the text, where the background
            // shows. A focus frame or a selection colour would change them, also in the rows that
            // should stay white.
            for (const QPoint& at : {rect.topLeft(), rect.bottomRight() - QPoint(3, 0),
                                     QPoint(rect.right() - 3, rect.center().y())}) {
                QCOMPARE(image.pixelColor(at), expected);
            }
        }
    }

    // Keys on the focused display list act on the receiver; the list's own selection stays on
    // the receiver's cursor row. Keys with modifiers stay the list's own.
    void displayListKeys_data() {
        // An empty `wire` means that nothing may be sent. `needNse` is the state's needNSE() after
        // the key, and `currentRow` the list's row, which starts at 1.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("needNse");
        QTest::addColumn<int>("currentRow");
        const int none = Qt::NoModifier;
        // The command is followed by NSE in the same go. The row stays at 1 although Down was
        // pressed, because the list moves with the next page and this test delivers none.
        QTest::newRow("Up") << int(Qt::Key_Up) << none << QByteArray("NS90\rNSE\r") << false << 1;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << QByteArray("NS91\rNSE\r") << false
                              << 1;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << QByteArray("NS9X\rNSE\r")
                                 << false << 1;
        QTest::newRow("Page Down")
            << int(Qt::Key_PageDown) << none << QByteArray("NS9Y\rNSE\r") << false << 1;
        // Return and Enter are the two keys that leave needNSE() set although an NSE has already
        // gone out with them.
        QTest::newRow("Return") << int(Qt::Key_Return) << none << QByteArray("NS94\rNSE\r") << true
                                << 1;
        // Keys on the number pad arrive with KeypadModifier set. It must not count as a modifier,
        // or these keys would fall through to the list like Shift+Down.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                      << QByteArray("NS94\rNSE\r") << true << 1;
        QTest::newRow("keypad Down") << int(Qt::Key_Down) << int(Qt::KeypadModifier)
                                     << QByteArray("NS91\rNSE\r") << false << 1;
        QTest::newRow("F5") << int(Qt::Key_F5) << none << QByteArray("NSE\r") << false << 1;
        QTest::newRow("Space on the cursor row")
            << int(Qt::Key_Space) << none << QByteArray("SIIRADIO\r") << false << 1;
        // The list handles End itself and goes to the last of its nine rows, number 8, without a
        // word to the receiver.
        QTest::newRow("End stays the list's")
            << int(Qt::Key_End) << none << QByteArray() << false << 8;
        QTest::newRow("Shift+Down stays the list's")
            << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QByteArray() << false << 2;
        QTest::newRow("Ctrl+F5 sends nothing")
            << int(Qt::Key_F5) << int(Qt::ControlModifier) << QByteArray() << false << 1;
    }
    void displayListKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, wire);
        QFETCH(bool, needNse);
        QFETCH(int, currentRow);
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(srcCD);
        QListWidget* list = f.form->ui.lbNSE;
        QVERIFY(f.focus(f.form->ui.TabSheet2, list));
        f.deliver(page("Marantz SR6015", TopMenu));
        QCOMPARE(list->currentRow(), 1);
        // Drops what connecting and the set-up have sent, so that the comparison below sees just
        // the bytes of the key.
        f.peer->clearReceived();

        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        if (!wire.isEmpty()) {
            QVERIFY(f.peer->waitForReceivedSize(wire.size()));
        }
        // Waiting for the expected size would miss surplus bytes and cannot show that nothing was
        // sent; the pause gives such bytes time to arrive before the exact comparison.
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(f.state().needNSE(), needNse);
        QCOMPARE(list->currentRow(), currentRow);
    }

    // Space on a row does what a click on it does.
    void spaceActsAsAClick_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("media server")
            << QByteArray("Marantz SR6015") << 2 << QByteArray("SISERVER\r");
        QTest::newRow("USB") << QByteArray("Marantz SR6015") << 3 << QByteArray("SIUSB\r");
        QTest::newRow("other entry") << QByteArray("Marantz SR6015") << 4 << QByteArray();
        QTest::newRow("title row") << QByteArray("Marantz SR6015") << 0 << QByteArray();
        // The same menu and the same USB row as above, but with a Denon title the row sends
        // nothing, so the page's title takes part in the decision.
        QTest::newRow("Denon") << QByteArray("Denon AVR-X2700H") << 3 << QByteArray();
    }
    void spaceActsAsAClick() {
        QFETCH(QByteArray, title);
        QFETCH(int, row);
        QFETCH(QByteArray, wire);
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(srcCD);
        QListWidget* list = f.form->ui.lbNSE;
        QVERIFY(f.focus(f.form->ui.TabSheet2, list));
        f.deliver(page(title, TopMenu));
        // Moves the list's own current row away from the receiver's cursor, which is on row 1.
        // Space therefore has to act on the list's row and not on the cursor's.
        list->setCurrentRow(row);
        f.peer->clearReceived();

        QTest::keyClick(list, Qt::Key_Space);

        if (!wire.isEmpty()) {
            QVERIFY(f.peer->waitForReceivedSize(wire.size()));
            // After the command the source is undefined, no longer the CD set above; no report
            // from the receiver has been delivered yet.
            QCOMPARE(f.state().currentSource(), srcUndefined);
        }
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), wire);
    }

    // Against the receiver simulator: the keys move the receiver's cursor, the next page
    // arrives, and the list's current row, as a screen reader hears it, moves with it.
    void keysWalkTheReceiverMenu() {
        AccessibleFixture f;
        SimulatorRunner receiver;
        const quint16 port = receiver.start();
        // Port 0 means that the simulator could not start listening; the port must be set before
        // Connect is pressed.
        QVERIFY(port != 0);
        f.session().setPort(port);
        f.form->btnConnectClick();
        QTRY_COMPARE(f.state().currentSource(), srcCD);
        QListWidget* list = f.form->ui.lbNSE;
        QVERIFY(f.focus(f.form->ui.TabSheet2, list));

        QTest::keyClick(list, Qt::Key_F5);
        // Retried, not compared at once: the request has to reach the simulator and its page has
        // to come back before the row can change.
        QTRY_COMPARE(selectedRowName(list), QStringLiteral("Internet Radio"));
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_COMPARE(selectedRowName(list), QStringLiteral("Media Server"));
        QCOMPARE(focusedRowName(list), QStringLiteral("Media Server"));
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_COMPARE(selectedRowName(list), QStringLiteral("USB"));
        QTest::keyClick(list, Qt::Key_Up);
        QTRY_COMPARE(selectedRowName(list), QStringLiteral("Media Server"));

        // Empties the simulator's record, so that the wait below can be met only by a command sent
        // after this point.
        receiver.clearRecord();
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(receiver.waitForCommand("SISERVER"));
        QTRY_COMPARE(receiver.state().source, QByteArray("SERVER"));
    }

    void presetKeysAddAndRemove() {
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QTableWidget* grid = f.form->ui.sgStations;
        QVERIFY(f.focus(f.form->ui.TabSheet4, grid));
        TStationForm& dialog = *f.stationForm;

        for (const char* name : {"One", "Two", "Three"}) {
            // Queued before the Insert key because the dialog is modal. `name` is captured by
            // value, since the action runs later, from inside the dialog's loop.
            whenShown(dialog, [&dialog, name] {
                dialog.ui.edName->setText(QString::fromLatin1(name));
                dialog.ui.edFrequency->setText(QStringLiteral("96.3"));
                QTest::mouseClick(dialog.ui.BitBtn1, Qt::LeftButton);
            });
            // Returns only when the dialog has been closed, by the OK click above or by the
            // five-second guard, so the next line can look at the result at once.
            QTest::keyClick(grid, Qt::Key_Insert);
            QVERIFY(!dialog.isVisible());
        }
        QCOMPARE(f.form->stationCount(), 3);
        QCOMPARE(f.form->gridCell(2, 3), QStringLiteral("Three"));

        // Arrows move the current row as in any grid; Delete removes that preset.
        grid->setCurrentCell(0, 0);
        QTest::keyClick(grid, Qt::Key_Down);
        // gridCurrentRow() counts the heading as row 0 while the widget does not: the test starts
        // at widget row 0, Down leads to widget row 1, and that is row 2 here, the preset "Two".
        QCOMPARE(f.form->gridCurrentRow(), 2);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(f.form->stationCount(), 2);
        QCOMPARE(f.form->gridCell(2, 1), QStringLiteral("One"));
        // The preset below moves up, so "Three" goes from row 3 to row 2 and the numbering keeps
        // no gap.
        QCOMPARE(f.form->gridCell(2, 2), QStringLiteral("Three"));
        QTest::qWait(50);
        // Adding and removing presets concerns the list alone; nothing may be sent to the
        // receiver.
        QCOMPARE(f.peer->received(), QByteArray());
    }

    // Enter tunes the current preset while TUNE can be clicked; the receiver's tuner report is
    // read by a poll tick while the handler waits for it.
    void presetEnterTunes_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("tuneEnabled");
        QTest::addColumn<QByteArray>("wire");
        // The full tuning sequence in its order: tuner as source, FM band, manual mode, frequency.
        // 96.3 MHz is 9630 hundredths, padded to the six digits 009630.
        const QByteArray tuned = "SITUNER\rTMANFM\rTMANMANUAL\rTFAN009630\r";
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << tuned;
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << tuned;
        QTest::newRow("TUNE disabled")
            << int(Qt::Key_Return) << int(Qt::NoModifier) << false << QByteArray();
    }
    void presetEnterTunes() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, tuneEnabled);
        QFETCH(QByteArray, wire);
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QTableWidget* grid = f.form->ui.sgStations;
        QVERIFY(f.focus(f.form->ui.TabSheet4, grid));
        f.form->appendStation("FM", "96.3", "Heart");
        grid->setCurrentCell(0, 0);
        f.form->ui.sbTuneStation->setEnabled(tuneEnabled);
        // The receiver reports the tuner soon after it was asked for it.
        QTimer answer;
        // keyClick() stays inside the tuning handler while that waits for the report, so the
        // answer has to come from a timer that runs in the handler's event loop. Each tick looks
        // whether SITUNER has arrived at the peer yet.
        QObject::connect(&answer, &QTimer::timeout, [&f, &answer] {
            if (f.peer->received().startsWith("SITUNER\r")) {
                // Stopped before the delivery, so that the report is sent once even if delivering
                // it serves further events.
                answer.stop();
                f.deliver("SITUNER\r");
            }
        });
        answer.start(20);

        QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        if (!wire.isEmpty()) {
            QVERIFY(f.peer->waitForReceivedSize(wire.size()));
        }
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), wire);
        // The button must end as it began: enabled again after a tune, and still disabled where
        // Enter was refused.
        QCOMPARE(f.form->ui.sbTuneStation->isEnabled(), tuneEnabled);
    }

    // F2 toggles mute whichever of the new keyboard controls has the focus.
    void f2StillMutes_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("display list") << "lbNSE";
        QTest::newRow("presets grid") << "sgStations";
    }
    void f2StillMutes() {
        QFETCH(QString, control);
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        auto* widget = f.form->findChild<QWidget*>(control);
        QWidget* page = control == "lbNSE" ? f.form->ui.TabSheet2 : f.form->ui.TabSheet4;
        QVERIFY(f.focus(page, widget));
        // 2 stands for not muted and 1 for muted. The state is set directly, so F2 must send MUON
        // from the first and MUOFF from the second, whatever was reported before.
        f.state().setMuteState(2);
        QTest::keyClick(widget, Qt::Key_F2);
        QVERIFY(f.peer->waitForReceivedSize(5));
        QCOMPARE(f.peer->received(), QByteArray("MUON\r"));
        f.state().setMuteState(1);
        f.peer->clearReceived();
        QTest::keyClick(widget, Qt::Key_F2);
        // MUOFF is one byte longer than MUON: six with its carriage return.
        QVERIFY(f.peer->waitForReceivedSize(6));
        QCOMPARE(f.peer->received(), QByteArray("MUOFF\r"));
    }

    // The edit boxes keep every key the display list and the grid take.
    void editBoxesKeepTheirKeys_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("text");
        QTest::newRow("receiver address") << "edIPAddr"
                                          << "127.0.0.1"
                                          << "2"
                                          << "27.0.0.21";
        // "MV 50" loses its M and gets a space before the 0, giving "V 5 0". The inserted
        // character is a space because Space is one of the keys the display list acts on.
        QTest::newRow("command") << "edCmd"
                                 << "MV 50"
                                 << " "
                                 << "V 5 0";
    }
    void editBoxesKeepTheirKeys() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, inserted);
        QFETCH(QString, text);
        AccessibleFixture f;
        QVERIFY(f.connectAndHoldTimer());
        auto* edit = f.form->findChild<QLineEdit*>(control);
        QWidget* page = control == "edIPAddr" ? f.form->ui.TabSheet1 : f.form->ui.TabSheet3;
        QVERIFY(f.focus(page, edit));
        // Removes whatever address or command the box already holds, so that the result depends on
        // the typed text alone.
        edit->clear();
        QTest::keyClicks(edit, typed);
        for (const Qt::Key key :
             {Qt::Key_Home, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_F5, Qt::Key_PageUp,
              Qt::Key_PageDown, Qt::Key_Return, Qt::Key_End, Qt::Key_Left}) {
            QTest::keyClick(edit, key);
        }
        QTest::keyClicks(edit, inserted);
        QCOMPARE(edit->text(), text);
        QTest::qWait(50);
        // Covers the keys that send commands from the display list, F5, Page Up, Page Down and
        // Return among them; pressed in an edit box they must send nothing.
        QCOMPARE(f.peer->received(), QByteArray());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
