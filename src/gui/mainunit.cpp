/*
 * Runs the main window: it sets up the controls, ties the buttons to their handlers and paints
 * what the receiver state reports. User input goes from a button to a handler, and state changes
 * come back through showState. The first show places the window and loads the settings, and the
 * first activation may open the debug window and connect; startHidden does the loading and
 * connecting when the window stays off screen. Closing shuts the session down and then saves the
 * settings.
 */
#include "mainunit.h"

#include "afterfirstpaint.h"
#include "checkupd.h"
#include "debug.h"
#include "designedclientstyle.h"
#include "extrapages.h"
#include "firstlineonly.h"
#include "glyphs.h"
#include "numberformat.h"
#include "receiverfinder.h"
#include "releaseinfo.h"
#include "settingskeys.h"
#include "startuptrace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

namespace {

// A few buttons have their own font, sized in pixels. Set directly rather than by a style sheet,
// which would draw them through the style-sheet style, slower to start and bigger in memory.
void setDesignedFont(QWidget* widget, const QString& family, int pixelSize, bool bold) {
    // Starts from the widget's current font, so attributes not set here stay as they were. A size
    // in pixels keeps the text fitting its fixed-size button whatever the screen's dots per inch.
    QFont font = widget->font();
    font.setFamilies({family});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    widget->setFont(font);
}

}  // namespace

// The application object must exist already, since the file path and the arguments are read from
// it. setupUi() comes first in the body because everything after it uses the controls.
TForm1::TForm1(ReceiverSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      programFilePath(QCoreApplication::applicationFilePath()),
      commandLineArgs(QCoreApplication::arguments().mid(1)),
      userConfigFolder(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)),
      session_(session),
      state_(session.state()) {
    ui.setupUi(this);
    // Not leaked: it makes the tab widget its parent and is deleted with it.
    new ExtraPages(*ui.PageControl1, session_);
    setFixedSize(459, 309);
    for (QWidget* button : std::initializer_list<QWidget*>{ui.sbPageDown, ui.sbPageUp, ui.sbMode}) {
        setDesignedFont(button, QStringLiteral("Arial Narrow"), 11, false);
    }
    for (QWidget* button :
         std::initializer_list<QWidget*>{ui.sbAddStation, ui.sbRemoveStation, ui.sbTuneStation}) {
        setDesignedFont(button, QStringLiteral("Courier New"), 21, true);
    }
    // The window manager gets the icon's seven sizes once the window is on screen.
    merido::runAfterFirstPaint(this, [this] { setWindowIcon(merido::appIcon()); });
    ui.Image1->setPixmap(merido::logoPicture());
    ui.sbVolDown->setIcon(merido::volumeDownGlyph());
    ui.sbVolUp->setIcon(merido::volumeUpGlyph());
    ui.sbCursorUp->setIcon(merido::cursorUpGlyph());
    ui.sbCursorDown->setIcon(merido::cursorDownGlyph());
    ui.sbEnter->setIcon(merido::enterGlyph());
    ui.sbRefresh->setIcon(merido::refreshGlyph());
    ui.sbMuteOff->setIcon(merido::muteGlyph());
    // One style serves both widgets: the size is for the tab pages, the margins (left 2, top 16,
    // right 2, bottom 2) for the group box. setStyle() does not take ownership, so the window is
    // made its parent.
    auto* designedClients = new DesignedClientStyle(QSize(451, 258), QMargins(2, 16, 2, 2));
    designedClients->setParent(this);
    ui.PageControl1->setStyle(designedClients);
    ui.GroupBox1->setStyle(designedClients);
    FirstLineOnly::install({ui.edIPAddr, ui.edCmd});
    finder_ = new ReceiverFinder(ui.edIPAddr);
    connect(finder_, &ReceiverFinder::logLine, &session_, &ReceiverSession::log);
    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

// Call this before the first show. FormShow and FormActivate test the update and debug windows for
// null and skip their step without them. The destructor does not delete the three windows.
void TForm1::setWindows(TStationForm* stationForm, TDebugForm* debugForm,
                        TCheckUpdateForm* checkUpdateForm) {
    StationForm = stationForm;
    DebugForm = debugForm;
    CheckUpdateForm = checkUpdateForm;
}

// Arms the steps that happen once: FormShow clears FirstShow, and FormActivate or startHidden
// clears FirstActivate.
void TForm1::FormCreate() {
    StationCount = 0;
    FirstShow = true;
    FirstActivate = true;
    QPalette websitePalette = ui.lbWebsite->palette();
    websitePalette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    ui.lbWebsite->setPalette(websitePalette);
}

void TForm1::connectHandlers() {
    // The lambda swallows the checked flag that clicked() carries, so handlers take no arguments
    // and several buttons can share one, as btnMute and sbMuteOff do.
    const auto onClick = [this](QAbstractButton* button, void (TForm1::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(ui.btnConnect, &TForm1::btnConnectClick);
    onClick(ui.btnVolUp, &TForm1::btnVolUpClick);
    onClick(ui.sbVolUp, &TForm1::btnVolUpClick);
    onClick(ui.btnVolDown, &TForm1::btnVolDownClick);
    onClick(ui.sbVolDown, &TForm1::btnVolDownClick);
    onClick(ui.btnMute, &TForm1::btnMuteClick);
    onClick(ui.sbMuteOff, &TForm1::btnMuteClick);
    onClick(ui.btnStandby, &TForm1::btnStandbyClick);
    onClick(ui.btnServer, &TForm1::btnServerClick);
    onClick(ui.btnUSB, &TForm1::btnUSBClick);
    onClick(ui.btnCD, &TForm1::btnCDClick);
    onClick(ui.btnInternetRadio, &TForm1::btnInternetRadioClick);
    onClick(ui.btnDAB, &TForm1::btnDABClick);
    onClick(ui.btnFM, &TForm1::btnFMClick);
    onClick(ui.btnAM, &TForm1::btnAMClick);
    onClick(ui.btnPlay, &TForm1::btnPlayClick);
    onClick(ui.btnStop, &TForm1::btnStopClick);
    onClick(ui.btnNext, &TForm1::btnNextClick);
    onClick(ui.btnPrev, &TForm1::btnPrevClick);
    onClick(ui.btnRand, &TForm1::btnRandClick);
    onClick(ui.btnTuneUp, &TForm1::btnTuneUpClick);
    onClick(ui.btnTuneDown, &TForm1::btnTuneDownClick);
    onClick(ui.Button2, &TForm1::Button2Click);
    onClick(ui.sbCursorUp, &TForm1::sbCursorUpClick);
    onClick(ui.sbCursorDown, &TForm1::sbCursorDownClick);
    onClick(ui.sbPageUp, &TForm1::sbPageUpClick);
    onClick(ui.sbPageDown, &TForm1::sbPageDownClick);
    onClick(ui.sbEnter, &TForm1::sbEnterClick);
    onClick(ui.sbRefresh, &TForm1::sbRefreshClick);
    onClick(ui.sbMode, &TForm1::sbModeClick);
    onClick(ui.sbAddStation, &TForm1::sbAddStationClick);
    onClick(ui.sbRemoveStation, &TForm1::sbRemoveStationClick);
    onClick(ui.sbTuneStation, &TForm1::sbTuneStationClick);
    // The session's failures on the window's behalf come up as the window's boxes.
    connect(&session_, &ReceiverSession::connectFailed, this, &TForm1::showWarning);
    connect(&session_, &ReceiverSession::commandFailed, this, [this](int error) {
        showWarning(QStringLiteral("Send socket error = ") + QString::number(error));
    });
    connect(&session_, &ReceiverSession::tuningDone, ui.sbTuneStation,
            [this] { ui.sbTuneStation->setEnabled(true); });
    connect(ui.lbNSE, &QListWidget::clicked, this, [this] { lbNSEClick(); });
    connect(&state_, &ReceiverState::changed, this, &TForm1::showState);
    setupDisplayList();
    setupStationsGrid();
    // Key preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
}

// index must be 0, 1 or 2, the same numbering that showState uses for the status texts.
QString TForm1::panelText(int index) const {
    const QLabel* panels[] = {ui.StatusPanel0, ui.StatusPanel1, ui.StatusPanel2};
    return panels[index]->text();
}

// what is a set of flags, and each block handles its own, so one signal can refresh several parts
// and leaves the rest untouched. The values are read from state_ at this moment, not carried by
// the signal.
void TForm1::showState(ReceiverState::Changes what) {
    if (what & ReceiverState::StatusText) {
        QLabel* panels[] = {ui.StatusPanel0, ui.StatusPanel1, ui.StatusPanel2};
        for (int index = 0; index < 3; ++index) {
            panels[index]->setText(state_.statusText(index));
        }
    }
    if (what & ReceiverState::Volume) {
        ui.pbVolume->setValue(state_.volumeBarPosition());
        // The bar keeps its designed look; its hint and description read the level in dB.
        const QString level = state_.masterVolumeText();
        ui.pbVolume->setToolTip(level);
        ui.pbVolume->setAccessibleDescription(level);
    }
    if (what & ReceiverState::Controls) {
        const bool transport = state_.transportPossible();
        for (QPushButton* button : {ui.btnNext, ui.btnPrev, ui.btnPlay, ui.btnStop, ui.btnRand}) {
            button->setEnabled(transport);
        }
        ui.btnTuneUp->setEnabled(state_.tuningPossible());
        ui.btnTuneDown->setEnabled(state_.tuningPossible());
    }
    if (what & ReceiverState::ConnectStatus) {
        ui.pnConnectStatus->setText(state_.connectCaption());
        // Works on a copy of the palette so that only the background changes. Every colour other
        // than Green is shown as red.
        QPalette palette = ui.pnConnectStatus->palette();
        palette.setColor(QPalette::Window,
                         state_.connectColour() == ReceiverState::PanelColour::Green
                             ? QColor(0, 128, 0)
                             : QColor(255, 0, 0));
        ui.pnConnectStatus->setPalette(palette);
    }
    if (what & ReceiverState::DisplayPage) {
        showDisplayPage();
    }
}

// exec() runs its own event loop: the caller waits until the box is closed, but timers and signals
// are still delivered meanwhile, so other slots of this window can run before it returns.
void TForm1::showWarning(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    box.exec();
}

// Installed on the application, this sees the events of every object, including ones that are not
// widgets; the isWidgetType() test is what makes the cast below valid.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // The key travels up the parent chain when unhandled; look at it once, at its target.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        // For a key typed in edIPAddr only the delivery to that box matches, not later ones to its
        // parents, so FormKeyDown runs once. With no focused widget the window itself is the
        // target. The window() test leaves out keys typed in the program's other windows.
        if (widget == target && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            FormKeyDown(key->key(), key->modifiers());
        }
    }
    return QWidget::eventFilter(watched, event);  // never consumed
}

// Leaves one free pixel on each side of the bar. With a bar at x 100, 200 wide, and a button 24
// wide, the left button goes to 75 and covers 75 to 98; the bar covers 100 to 299 and the right
// button starts at 301.
void TForm1::placeVolumeButtons() {
    const QRect bar = ui.pbVolume->geometry();
    ui.sbVolDown->move(bar.left() - ui.sbVolDown->width() - 1, bar.top());
    ui.sbVolUp->move(bar.left() + bar.width() + 1, bar.top());
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show by the program itself counts.
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event also comes when the window loses activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
    }
}

// The window can be closed more than once; closed_ keeps the shutdown and the saving to the first
// time, while the signal is emitted on each close.
void TForm1::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    event->accept();
    emit mainWindowClosed();
}

// The first show sets the title, centres the window and loads the settings; every show, first or
// later, puts the volume buttons back beside the bar.
void TForm1::FormShow() {
    if (FirstShow) {
        setWindowTitle(QStringLiteral("MERIDO ") + numfmt::formatFixed(ProgramVersion, 1));
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            // On a 1920 x 1040 area at the origin the centre is (959, 519); a frame of 459 x 309
            // then goes to (730, 365).
            move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        }
        // startHidden has already loaded them, and they are not to be read a second time.
        if (!startedHidden_) {
            LoadSettings();
            merido::startupMark("first show: settings loaded");
        }
        // Cleared before the update dialog below, whose event loop could let another show in while
        // this one is still running.
        FirstShow = false;
        // Window managers activate a new main window; without one (a bare X server) ask for it,
        // so the first activation still comes.
        QTimer::singleShot(0, this, [this] {
            raise();
            activateWindow();
        });
        // This dialog blocks inside the show event, so the show() call that led here returns only
        // after it is closed.
        if (CheckUpdateForm && !CheckUpdateForm->ui.cbNoCheck->isChecked()) {
            CheckUpdateForm->exec();
        }
    }
    placeVolumeButtons();
}

void TForm1::FormActivate() {
    if (!FirstActivate) {
        return;
    }
    // Cleared before anything else: a box that opens while connecting takes the activation away
    // and gives it back on closing, which would otherwise start a second connection attempt.
    FirstActivate = false;
    if (commandLineArgs.size() == 1 && commandLineArgs.first() == QLatin1String("-show-debug") &&
        DebugForm) {
        // A window that was never on screen knows no frame yet; take it to be as thick as
        // this window's.
        const QSize debugSize = DebugForm->isVisible()
                                    ? DebugForm->frameGeometry().size()
                                    : DebugForm->size() + (frameGeometry().size() - size());
        // Puts the debug window's lower right corner at this window's upper left. With this frame
        // at (500, 400) and a debug window of 300 x 200 including its frame, it goes to (200,
        // 200).
        DebugForm->move(frameGeometry().left() - debugSize.width(),
                        frameGeometry().top() - debugSize.height());
        DebugForm->show();
        DebugForm->raise();
    }
    if (ui.cbAutoConnect->isChecked()) {
        btnConnectClick();
    }
}

void TForm1::startHidden() {
    // What the first show and activation do for the link: the settings read, auto-connect. The
    // window keeps the rest of its first show (placing, the update check) for when it is shown.
    startedHidden_ = true;
    // Must come before the auto-connect box is read, which would otherwise not yet follow the
    // saved settings. Call startHidden before any show, or the settings are loaded twice.
    LoadSettings();
    merido::startupMark("hidden start: settings loaded");
    // When the window is brought up later, its first activation must not connect again.
    FirstActivate = false;
    if (ui.cbAutoConnect->isChecked()) {
        btnConnectClick();
    }
}

// closeEvent calls this once. The session is shut down first, and the settings are written after
// that.
void TForm1::FormClose() {
    session_.shutdown();
    SaveSettings();
}
