// The main window's design: every control where the window's code expects it,
// with its kind, place, caption, hint and start state.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "glyphs.h"
#include "mainunit.h"

#include <QTemporaryDir>

namespace {

// One expected control of the freshly built window. controls_data() makes a test row from each
// entry, noOtherButtonsOrHints() uses the names as the list of permitted buttons, and
// captionsFit() walks the entries again to measure text. A new named button therefore needs an
// entry here.
struct ControlRow {
    // The widget's object name, which doubles as the test row's tag. find() takes the first match
    // in the whole window, so names must be unique.
    const char* name;
    // Compared with the run-time meta-object's class name, so a subclass with its own Q_OBJECT no
    // longer matches "QLabel" or "QPushButton".
    const char* className;
    // Object name of the direct parent, not of some ancestor further up: Button2 belongs to
    // GroupBox1, not to TabSheet3.
    const char* parent;
    // Left, top, width and height relative to the parent. StatusPanel2 at 175 with width 284 ends
    // at 459, the full width of the status bar.
    QRect geometry;
    // What captionOf() returns for the widget. Kinds without a caption, such as lists, frames and
    // the progress bar, have "" here.
    const char* text;
    const char* toolTip;
    // Compared with isEnabled(), which also takes the parents into account: disabling a page would
    // fail the rows of its enabled controls.
    bool enabled;
};

// clang-format off
const ControlRow kControls[] = {
    {"PageControl1", "QTabWidget", "TForm1", {0, 0, 459, 286}, "", "", true},
    // Controls page.
    {"edIPAddr", "QLineEdit", "TabSheet1", {10, 16, 100, 23}, "192.168.3.4", "", true},
    {"btnConnect", "QPushButton", "TabSheet1", {120, 16, 100, 25}, "Connect", "", true},
    {"btnVolUp", "QPushButton", "TabSheet1", {10, 48, 100, 25}, "Volume Up", "", true},
    {"btnVolDown", "QPushButton", "TabSheet1", {10, 80, 100, 25}, "Volume Down", "", true},
    {"btnServer", "QPushButton", "TabSheet1", {120, 48, 100, 25}, "Media Server", "", true},
    {"btnUSB", "QPushButton", "TabSheet1", {120, 80, 100, 25}, "USB", "", true},
    {"btnCD", "QPushButton", "TabSheet1", {120, 112, 100, 25}, "CD", "", true},
    {"btnDAB", "QPushButton", "TabSheet1", {340, 48, 100, 25}, "DAB TUNER", "", true},
    {"btnFM", "QPushButton", "TabSheet1", {340, 80, 100, 25}, "FM TUNER", "", true},
    {"btnNext", "QPushButton", "TabSheet1", {230, 48, 100, 25}, "NEXT", "", false},
    {"btnPrev", "QPushButton", "TabSheet1", {230, 80, 100, 25}, "PREVIOUS", "", false},
    {"btnPlay", "QPushButton", "TabSheet1", {230, 112, 100, 25}, "PLAY", "", false},
    {"btnStop", "QPushButton", "TabSheet1", {230, 144, 100, 25}, "STOP", "", false},
    {"btnRand", "QPushButton", "TabSheet1", {230, 176, 100, 25}, "RANDOM", "", false},
    {"btnMute", "QPushButton", "TabSheet1", {10, 112, 100, 25}, "MUTE (F2)", "", true},
    {"btnInternetRadio", "QPushButton", "TabSheet1", {120, 144, 100, 25}, "INTERNET RADIO", "", true},
    {"btnAM", "QPushButton", "TabSheet1", {340, 112, 100, 25}, "AM TUNER", "", true},
    {"btnStandby", "QPushButton", "TabSheet1", {10, 144, 100, 25}, "STANDBY", "", true},
    {"btnTuneDown", "QPushButton", "TabSheet1", {340, 144, 45, 25}, "<<", "Tuner Band Down", false},
    {"btnTuneUp", "QPushButton", "TabSheet1", {395, 144, 45, 25}, ">>", "Tuner Band Up", false},
    {"pbVolume", "QProgressBar", "TabSheet1", {60, 224, 156, 24}, "", "", true},
    {"pnConnectStatus", "QLabel", "TabSheet1", {230, 16, 210, 25}, "NOT CONNECTED", "", true},
    {"sbVolDown", "QToolButton", "TabSheet1", {36, 224, 34, 24}, "-", "VOLUME DOWN", true},
    {"sbVolUp", "QToolButton", "TabSheet1", {230, 224, 24, 24}, "+", "VOLUME UP", true},
    {"Image1", "QLabel", "TabSheet1", {392, 200, 48, 48}, "", "", true},
    {"lbWebsite", "QLabel", "TabSheet1", {294, 232, 91, 16}, "www.merido.org", "", true},
    // Display page.
    {"lbNSE", "QListWidget", "TabSheet2", {0, 0, 451, 208}, "", "", true},
    {"pnDisplay", "QFrame", "TabSheet2", {0, 208, 451, 50}, "", "", true},
    {"sbPageDown", "QToolButton", "pnDisplay", {4, 4, 38, 38}, "PG DN", "Page Down", true},
    {"sbPageUp", "QToolButton", "pnDisplay", {44, 4, 38, 38}, "PG UP", "Page Up", true},
    {"sbCursorUp", "QToolButton", "pnDisplay", {84, 4, 38, 38}, "", "Cursor Up", true},
    {"sbCursorDown", "QToolButton", "pnDisplay", {124, 4, 38, 38}, "", "Cursor Down", true},
    {"sbEnter", "QToolButton", "pnDisplay", {164, 4, 38, 38}, "", "Enter", true},
    {"sbRefresh", "QToolButton", "pnDisplay", {204, 4, 38, 38}, "", "Mode", true},
    {"sbMuteOff", "QToolButton", "pnDisplay", {244, 4, 38, 38}, "", "Mute On/Off", true},
    {"sbMode", "QToolButton", "pnDisplay", {284, 4, 38, 38}, "MODE", "Mute On/Off", true},
    // Radio Stations page.
    {"sgStations", "QTableWidget", "TabSheet4", {0, 0, 451, 224}, "", "", true},
    {"pnStations", "QFrame", "TabSheet4", {0, 224, 451, 34}, "", "", true},
    {"sbAddStation", "QToolButton", "pnStations", {4, 4, 24, 24}, "+", "Add Radio Station", true},
    {"sbRemoveStation", "QToolButton", "pnStations", {36, 4, 24, 24}, "-", "Remove Radio Station", true},
    {"sbTuneStation", "QToolButton", "pnStations", {68, 4, 72, 24}, "TUNE", "Tune Selected Station", true},
    // Options page; the group's children sit 2, 16 into the box, below its title.
    {"GroupBox1", "QGroupBox", "TabSheet3", {12, 16, 424, 57}, " Send Command To Receiver . . . ", "", true},
    {"Button2", "QPushButton", "GroupBox1", {200, 22, 75, 25}, "Send", "", true},
    {"edCmd", "QLineEdit", "GroupBox1", {16, 22, 168, 23}, "Enter Command Here", "", true},
    {"cbAutoConnect", "QCheckBox", "TabSheet3", {12, 96, 252, 19}, "Automatically connect when program starts", "", true},
    // Status bar.
    {"StatusBar", "QFrame", "TForm1", {0, 286, 459, 23}, "", "", true},
    {"StatusPanel0", "QLabel", "StatusBar", {0, 0, 100, 23}, "", "", true},
    {"StatusPanel1", "QLabel", "StatusBar", {100, 0, 75, 23}, "", "", true},
    {"StatusPanel2", "QLabel", "StatusBar", {175, 0, 284, 23}, "", "", true},
};
// clang-format on

QString captionOf(const QWidget* w) {
    // A group box keeps its caption in "title" and has no "text" property, so it needs its own
    // branch.
    if (auto* group = qobject_cast<const QGroupBox*>(w)) {
        return group->title();
    }
    // These three families share no text() in a common base class, but each has a "text" property,
    // so one lookup by name serves them all.
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
        qobject_cast<const QLineEdit*>(w)) {
        return w->property("text").toString();
    }
    // A null string compares equal to the empty one from the table, so rows with "" pass for
    // widgets without a caption.
    return QString();
}

}  // namespace

// Checks a new TForm1 against the design. Qt Test calls init() and cleanup() around each test
// function, and around each row of the data-driven ones, so a page change or resize in one test
// can't reach the next. The functions ending in _data() fill the rows for their namesakes, with
// the widget's object name as the row tag.
class TestMainWindowDesign : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theWindow();
    void clientAreas();
    void iconFollowsTheFirstPaint();
    void controls_data();
    void controls();
    void noOtherButtonsOrHints();
    void pagesInOrder();
    void controlsPageTabOrder();
    void optionsPageTabOrder();
    void speedButtons_data();
    void speedButtons();
    void textButtonFonts_data();
    void textButtonFonts();
    void connectStatusLook();
    void startStates();
    void stationsGrid();
    void statusPanels_data();
    void statusPanels();
    void captionsFit();

private:
    template <typename T = QWidget>
    T* find(const char* name) const {
        // Searches all levels below the window. The result is null when no widget has the name or
        // when it has another type than T, so callers check it before use.
        return host_->findChild<T*>(QString::fromLatin1(name));
    }

    // The main window itself, its settings file in a folder of its own.
    QTemporaryDir folder_;
    // Shared by all the windows of the run. It is declared before host_ because members are
    // destroyed in reverse order, so the session outlives the window built on it.
    ReceiverSession session_;
    // Holds a window between init() and cleanup(), and null otherwise.
    std::unique_ptr<TForm1> host_;
};

void TestMainWindowDesign::init() {
    host_ = std::make_unique<TForm1>(session_);
    // Set after the constructor has run, so it affects what the window does from here on, not what
    // it did while being built.
    host_->programFilePath = folder_.filePath(QStringLiteral("merido"));
}

void TestMainWindowDesign::cleanup() {
    // Deletes the window even when a failed check made the test return early, since cleanup()
    // still runs then.
    host_.reset();
}

void TestMainWindowDesign::theWindow() {
    QCOMPARE(host_->objectName(), QStringLiteral("TForm1"));
    QCOMPARE(host_->windowTitle(), QStringLiteral("MERIDO 1.0"));
    // The height is the tab widget's 286 plus the status bar's 23. Equal minimum and maximum sizes
    // are what hold the window at this size.
    QCOMPARE(host_->size(), QSize(459, 309));
    QCOMPARE(host_->minimumSize(), QSize(459, 309));
    QCOMPARE(host_->maximumSize(), QSize(459, 309));
    // System menu and minimise, no maximise; a fixed frame.
    const Qt::WindowFlags flags = host_->windowFlags();
    // Compared as a whole value under the mask, because window types share bits: a dialog's type
    // also contains the Qt::Window bit.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    // This hint switches off the default title bar set, so each wanted element has to be requested
    // by its own flag, as checked below.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    // A resize from code is clamped to the minimum and maximum too, so the request for 600 by 400
    // must leave the size unchanged.
    host_->resize(600, 400);
    QCOMPARE(host_->size(), QSize(459, 309));
}

// The window manager gets the icon once the window is on screen, not before.
void TestMainWindowDesign::iconFollowsTheFirstPaint() {
    // windowIcon() falls back to the application's icon when the window has none, so an icon set
    // on the application would fail this as well.
    QVERIFY(host_->windowIcon().isNull());
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    // The icon arrives after the window is exposed, so this keeps the event loop running and tries
    // again until it is there or the time runs out.
    QTRY_VERIFY(!host_->windowIcon().isNull());
    // The seven sizes from 16 to 256 that the glyph tests expect of the application icon.
    QCOMPARE(host_->windowIcon().availableSizes().size(), 7);
    QCOMPARE(host_->windowIcon().pixmap(QSize(48, 48)).toImage(), merido::logoPicture().toImage());
}

// Every page and the group box offer exactly the design's client area, so the controls placed
// at design positions fill them: no strip beside the display list, the grid or the panels.
void TestMainWindowDesign::clientAreas() {
    // The window must be on screen first, so that the tab widget has laid out its pages.
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    QTabWidget* pages = host_->ui.PageControl1;
    for (int i = 0; i < pages->count(); ++i) {
        // A stacked page gets its size when it becomes the current one, so each page is selected
        // before it is measured.
        pages->setCurrentIndex(i);
        QCOMPARE(pages->currentWidget()->size(), QSize(451, 258));
        // Centred in the tab widget's frame.
        const QRect page(pages->currentWidget()->mapTo(pages, QPoint()), QSize(451, 258));
        QVERIFY(pages->rect().contains(page));
        // QRect::right() is left + width - 1, hence the extra 1. With a 459 wide tab widget and a
        // 451 wide page, left is 4 and right is 454, and 459 - 1 - 454 is 4 again.
        QCOMPARE(page.left(), pages->width() - 1 - page.right());
    }
    const QRect pageRect(0, 0, 451, 258);
    // The list is 208 high and the panel below it 50, which together make the page's 258.
    QCOMPARE(host_->ui.lbNSE->geometry().united(host_->ui.pnDisplay->geometry()), pageRect);
    // Here the split is 224 for the grid and 34 for the panel, again 258.
    QCOMPARE(host_->ui.sgStations->geometry().united(host_->ui.pnStations->geometry()), pageRect);

    QGroupBox* group = host_->ui.GroupBox1;
    // The box is 424 by 57. Taking 2 off the left, right and bottom and 16 off the top for the
    // title leaves 420 by 39.
    QCOMPARE(group->contentsRect(), QRect(2, 16, 420, 39));
    const QPoint client = group->contentsRect().topLeft();
    // Child positions count from the box's outer corner, so the client offset is subtracted: (200,
    // 22) - (2, 16) gives (198, 6).
    QCOMPARE(host_->ui.Button2->pos() - client, QPoint(198, 6));
    QCOMPARE(host_->ui.edCmd->pos() - client, QPoint(14, 6));
}

void TestMainWindowDesign::controls_data() {
    // The column types must be exactly those named in the QFETCH lines of controls(), and the
    // values below are streamed in this same order.
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("enabled");
    for (const ControlRow& row : kControls) {
        // The Latin-1 strings are converted because the columns hold QString; a plain const char*
        // would be stored as another type for the others to fetch.
        QTest::newRow(row.name) << QString::fromLatin1(row.className)
                                << QString::fromLatin1(row.parent) << row.geometry
                                << QString::fromLatin1(row.text) << QString::fromLatin1(row.toolTip)
                                << row.enabled;
    }
}

// Checks one table entry per run. The window is never shown here, so place, caption and enabled
// state must be right as soon as the constructor returns.
void TestMainWindowDesign::controls() {
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, enabled);
    // The row's tag is the control's object name, so the lookup needs no column of its own.
    auto* w = find(QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(captionOf(w), text);
    QCOMPARE(w->toolTip(), toolTip);
    QCOMPARE(w->isEnabled(), enabled);
}

// The counterpart of controls(): that test proves that each listed control exists, this one that
// no named button exists beyond the list. It also covers the pages after the designed four, as the
// search goes through the whole window.
void TestMainWindowDesign::noOtherButtonsOrHints() {
    QSet<QString> listed;
    for (const ControlRow& row : kControls) {
        listed.insert(QString::fromLatin1(row.name));
    }
    const auto buttons = host_->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        // Skip the toolkit's own parts: tab bar scroll arrows, the grid's corner button.
        if (button->objectName().isEmpty() || button->parent()->inherits("QTabBar")) {
            continue;
        }
        QVERIFY2(listed.contains(button->objectName()), qPrintable(button->objectName()));
    }
    // Push buttons never take Enter for themselves: the main window has no default button.
    for (QPushButton* button : host_->findChildren<QPushButton*>()) {
        // Unnamed push buttons are included here, unlike in the loop above.
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
    }
}

void TestMainWindowDesign::pagesInOrder() {
    QTabWidget* pages = host_->ui.PageControl1;
    // The designed four, then the pages beyond them.
    QCOMPARE(pages->count(), 9);
    // Listed by position, not by number in the name: TabSheet4 comes third, before TabSheet3. The
    // count is checked first, so each index below has a page.
    const QStringList names{"TabSheet1",  "TabSheet2",       "TabSheet4",
                            "TabSheet3",  "NowPlayingSheet", "SoundSheet",
                            "AudioSheet", "ZonesSheet",      "SetupSheet"};
    const QStringList captions{"Controls", "Display", "Radio Stations", "Options", "Now Playing",
                               "Sound",    "Audio",   "Zones",          "Setup"};
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(pages->widget(i)->objectName(), names[i]);
        QCOMPARE(pages->tabText(i), captions[i]);
    }
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->currentWidget(), host_->ui.TabSheet1);
}

void TestMainWindowDesign::controlsPageTabOrder() {
    const QStringList expected{"edIPAddr",  "btnConnect", "btnVolUp",    "btnVolDown",
                               "btnServer", "btnUSB",     "btnCD",       "btnDAB",
                               "btnFM",     "btnNext",    "btnPrev",     "btnPlay",
                               "btnStop",   "btnRand",    "btnMute",     "btnInternetRadio",
                               "btnAM",     "btnStandby", "btnTuneDown", "btnTuneUp"};
    QStringList order;
    // The focus chain is a ring through all widgets of the window, so the walk may start at the
    // first expected field and stops on coming back to it.
    QWidget* w = host_->ui.edIPAddr;
    do {
        // Leaves out other pages and the speed buttons, which take no focus. The test looks at the
        // focus policy, not the enabled state, so buttons that start disabled, such as btnNext,
        // still count.
        if (w->parentWidget() == host_->ui.TabSheet1 && (w->focusPolicy() & Qt::TabFocus)) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != host_->ui.edIPAddr);
    QCOMPARE(order, expected);
}

void TestMainWindowDesign::optionsPageTabOrder() {
    // Follows the chain from the Send button to the next two Tab stops, passing over widgets that
    // Tab doesn't reach. The command field must be the first stop and the check box the second.
    QWidget* w = host_->ui.Button2->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus)) {
        w = w->nextInFocusChain();
    }
    QCOMPARE(w, host_->ui.edCmd);
    // Steps off the field first; it accepts Tab itself, so the loop below would otherwise end on
    // it at once.
    w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus)) {
        w = w->nextInFocusChain();
    }
    QCOMPARE(w, host_->ui.cbAutoConnect);
}

void TestMainWindowDesign::speedButtons_data() {
    // Side of the square icon in pixels, or -1 for text buttons, whose icon size is not checked.
    QTest::addColumn<int>("iconSide");
    QTest::addColumn<int>("style");
    // The cursor, enter, refresh and mute buttons have no caption, so they need a name for screen
    // readers. The volume buttons show an icon too but keep "-" and "+" as their text.
    QTest::addColumn<QString>("accessibleName");
    const int iconOnly = Qt::ToolButtonIconOnly;
    const int textOnly = Qt::ToolButtonTextOnly;
    QTest::newRow("sbVolDown") << 24 << iconOnly << "";
    QTest::newRow("sbVolUp") << 24 << iconOnly << "";
    QTest::newRow("sbPageDown") << -1 << textOnly << "";
    QTest::newRow("sbPageUp") << -1 << textOnly << "";
    QTest::newRow("sbCursorUp") << 32 << iconOnly << "Cursor Up";
    QTest::newRow("sbCursorDown") << 32 << iconOnly << "Cursor Down";
    QTest::newRow("sbEnter") << 32 << iconOnly << "Enter";
    QTest::newRow("sbRefresh") << 32 << iconOnly << "Refresh";
    QTest::newRow("sbMuteOff") << 32 << iconOnly << "Mute On/Off";
    QTest::newRow("sbMode") << -1 << textOnly << "";
    QTest::newRow("sbAddStation") << -1 << textOnly << "";
    QTest::newRow("sbRemoveStation") << -1 << textOnly << "";
    QTest::newRow("sbTuneStation") << -1 << textOnly << "";
}

void TestMainWindowDesign::speedButtons() {
    QFETCH(int, iconSide);
    QFETCH(int, style);
    QFETCH(QString, accessibleName);
    auto* button = find<QToolButton>(QTest::currentDataTag());
    QVERIFY(button);
    // Clicking a speed button must leave the keyboard focus where it was; this also keeps these
    // buttons out of the Tab order.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QCOMPARE(int(button->toolButtonStyle()), style);
    if (iconSide > 0) {
        QCOMPARE(button->iconSize(), QSize(iconSide, iconSide));
    }
    QCOMPARE(button->accessibleName(), accessibleName);
    // The buttons act on a click and don't stay pressed, the mute button included.
    QVERIFY(!button->isCheckable());
}

void TestMainWindowDesign::textButtonFonts_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    for (const char* name : {"sbPageDown", "sbPageUp", "sbMode"}) {
        QTest::newRow(name) << "Arial Narrow" << 11 << false;
    }
    for (const char* name : {"sbAddStation", "sbRemoveStation", "sbTuneStation"}) {
        QTest::newRow(name) << "Courier New" << 21 << true;
    }
}

void TestMainWindowDesign::textButtonFonts() {
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    auto* button = find<QToolButton>(QTest::currentDataTag());
    QVERIFY(button);
    // The window hasn't been shown, and a widget may get its final font only when it is polished,
    // so that is forced before reading it.
    button->ensurePolished();
    const QFont font = button->font();
    // family() returns the name that was requested, not the font found for it, so this holds on
    // machines without that font.
    QCOMPARE(font.family(), family);
    // pixelSize() is -1 for a font set in points, so the size must have been given in pixels,
    // which suits a layout with fixed pixel positions.
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.bold(), bold);
}

void TestMainWindowDesign::connectStatusLook() {
    QLabel* status = host_->ui.pnConnectStatus;
    // Without this a label doesn't paint its palette's window colour, and the red checked below
    // would not be seen.
    QVERIFY(status->autoFillBackground());
    QCOMPARE(status->alignment(), Qt::AlignCenter);
    QVERIFY(status->font().bold());
    QCOMPARE(status->frameShape(), QFrame::Panel);
    // Both groups are checked so that the colours stay the same when the window loses the focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        QCOMPARE(status->palette().color(group, QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(status->palette().color(group, QPalette::WindowText), QColor(192, 192, 192));
    }
}

void TestMainWindowDesign::startStates() {
    QCOMPARE(host_->ui.edIPAddr->alignment(), Qt::AlignCenter);
    QCOMPARE(host_->ui.pbVolume->minimum(), 0);
    QCOMPARE(host_->ui.pbVolume->maximum(), 100);
    QCOMPARE(host_->ui.pbVolume->value(), 0);
    QVERIFY(!host_->ui.pbVolume->isTextVisible());
    QVERIFY(host_->ui.lbWebsite->alignment() & Qt::AlignRight);
    QCOMPARE(host_->ui.lbWebsite->textFormat() == Qt::RichText, false);
    QVERIFY(!host_->ui.lbWebsite->openExternalLinks());
    // The same 48 by 48 as the label's own geometry, so the picture fills it without scaling.
    QCOMPARE(host_->ui.Image1->pixmap().size(), QSize(48, 48));
    QVERIFY(!host_->ui.cbAutoConnect->isChecked());
    QCOMPARE(host_->ui.lbNSE->count(), 0);
    QCOMPARE(host_->ui.lbNSE->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(host_->ui.lbNSE->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // These five have an empty caption and show just their icon, so a missing one would leave a
    // blank button.
    for (QToolButton* b : {host_->ui.sbCursorUp, host_->ui.sbCursorDown, host_->ui.sbEnter,
                           host_->ui.sbRefresh, host_->ui.sbMuteOff}) {
        QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
    }
}

void TestMainWindowDesign::stationsGrid() {
    QTableWidget* grid = host_->ui.sgStations;
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(grid->rowCount(), 4);
    // The window isn't shown in this test, so isVisible() would be false for both headers.
    // isVisibleTo() asks whether the header would appear once the grid does.
    QVERIFY(!grid->verticalHeader()->isVisibleTo(grid));
    QVERIFY(grid->horizontalHeader()->isVisibleTo(grid));
    for (int column = 0; column < 3; ++column) {
        // Header items exist and are empty, so the header shows no column numbers.
        QTableWidgetItem* header = grid->horizontalHeaderItem(column);
        // The item is null for a column that was never given one, and the model would then answer
        // with the column's number, "1" for the first.
        QVERIFY(header);
        QVERIFY(header->text().isEmpty());
        QVERIFY(grid->model()->headerData(column, Qt::Horizontal).toString().isEmpty());
    }
    QVERIFY(grid->showGrid());
    // A click selects one whole row, and with no edit triggers the user can't type into a cell.
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QCOMPARE(grid->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
}

void TestMainWindowDesign::statusPanels_data() {
    QTest::addColumn<QString>("accessibleDescription");
    // Kept as a plain int, so statusPanels() casts the label's alignment before comparing.
    QTest::addColumn<int>("horizontalAlignment");
    QTest::newRow("StatusPanel0") << "Source" << int(Qt::AlignHCenter);
    QTest::newRow("StatusPanel1") << "Frequency or time" << int(Qt::AlignHCenter);
    QTest::newRow("StatusPanel2") << "Track or title" << int(Qt::AlignLeft);
}

void TestMainWindowDesign::statusPanels() {
    QFETCH(QString, accessibleDescription);
    QFETCH(int, horizontalAlignment);
    auto* panel = find<QLabel>(QTest::currentDataTag());
    QVERIFY(panel);
    // Read by the text it shows, like any label; a fixed name would hide it.
    QVERIFY(panel->accessibleName().isEmpty());
    QCOMPARE(panel->accessibleDescription(), accessibleDescription);
    // The mask drops the vertical part of the alignment, which would otherwise make the values
    // differ.
    QCOMPARE(int(panel->alignment() & Qt::AlignHorizontal_Mask), horizontalAlignment);
    QCOMPARE(panel->frameShape(), QFrame::Panel);
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    QVERIFY(panel->text().isEmpty());
}

void TestMainWindowDesign::captionsFit() {
    // Fixed positions leave no room to grow, so each caption must fit in the window's font.
    for (const ControlRow& row : kControls) {
        auto* w = find(row.name);
        QVERIFY(w);
        const QString text = captionOf(w);
        // A line edit can scroll text that is too long, and the group box title is left out of the
        // measurement as well.
        if (text.isEmpty() || qobject_cast<QLineEdit*>(w) || qobject_cast<QGroupBox*>(w)) {
            continue;
        }
        // Must come before measuring, since polishing can change the font and with it the text
        // width.
        w->ensurePolished();
        int needed = w->fontMetrics().horizontalAdvance(text);
        if (qobject_cast<QPushButton*>(w)) {
            // A button 100 wide thus has 92 pixels for its text, and the 45 wide tuning buttons
            // have 37.
            needed += 8;  // the bevel and a little air
        } else if (qobject_cast<QCheckBox*>(w)) {
            // Replaces the text width instead of adding to it, because the size hint already
            // includes the box and the gap beside the text.
            needed = w->sizeHint().width();
        }
        QVERIFY2(needed <= w->width(), qPrintable(QStringLiteral("%1 needs %2, has %3")
                                                      .arg(w->objectName())
                                                      .arg(needed)
                                                      .arg(w->width())));
    }
}

// Creates the QApplication before the test object, as widgets can't exist without one, and then
// runs the private slots.
QTEST_MAIN(TestMainWindowDesign)
#include "tst_mainwindowdesign.moc"
