/*
 * Gives the program a tray icon whose menu, clicks and wheel drive the receiver session and the
 * main window. start() reads the options, builds the menu, and then tries the program's own bus
 * item before the toolkit's icon. From then on, changes in the receiver's state or in the player
 * information go to redraw(), which updates the affected menu entries and the tooltip. Commands go
 * the other way, to the session, and the check marks for mute and quick select follow the reported
 * state, not the click. The two desktop options kept in the settings file are written back one at
 * a time.
 */
#include "trayicon.h"

#include "autostart.h"
#include "commands.h"
#include "glyphs.h"
#include "inistore.h"
#include "quickselect.h"
#include "settingskeys.h"
#include "statusnotifieritem.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

// Only stores its arguments; menu and icon are made in start(). The session and its state are held
// by reference, so the session must outlive this object.
TrayIcon::TrayIcon(ReceiverSession& session, TrayWindow window, QObject* parent)
    : QObject(parent), session_(session), state_(session.state()), window_(std::move(window)) {}

// These three have no Qt parent, so they are deleted by hand. The menu goes last because both
// kinds of icon hold a pointer to it.
TrayIcon::~TrayIcon() {
    delete item_;
    delete trayIcon_;
    delete menu_;
}

void TrayIcon::start(const QString& settingsFile, const QString& programPath) {
    if (started_) {
        return;
    }
    // Set before the tray test, so a start that finds no tray also counts and a second call does
    // nothing.
    started_ = true;
    settingsFile_ = settingsFile;
    programPath_ = programPath;
    IniStore ini;
    ini.load(settingsFile_);
    // Read before the tray test, so showsNotes() gives the saved choice even where there is no
    // tray.
    closeToTray_ = readSettingBool(ini, SettingKey::CloseToTray);
    showNotes_ = readSettingBool(ini, SettingKey::ShowNotes);
    const bool watcher = StatusNotifierItem::watcherPresent();
    if (!watcher && !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;  // no tray: no menu either
    }
    buildMenu();
    connect(&state_, &ReceiverState::changed, this, &TrayIcon::redraw);
    // A player name that arrives late can change receiverName(). Passing ConnectStatus rewrites
    // the "Connected to" entry, and the tooltip is rebuilt on every redraw.
    connect(&session_.nowPlaying(), &NowPlaying::changed, this,
            [this] { redraw(ReceiverState::ConnectStatus); });
    // All bits set, so every branch runs once and the new menu shows the current state. No icon
    // exists yet at this point, which is why each one gets its tooltip separately below.
    redraw(ReceiverState::Changes::fromInt(~0u));

    if (watcher) {
        item_ = new StatusNotifierItem(menu_);
        item_->setIcon(merido::appIcon());
        item_->setToolTip(toolTipText());
        connect(item_, &StatusNotifierItem::activated, this, &TrayIcon::toggleWindow);
        connect(item_, &StatusNotifierItem::secondaryActivated, this, &TrayIcon::toggleMute);
        connect(item_, &StatusNotifierItem::scrolled, this, &TrayIcon::wheel);
        connect(item_, &StatusNotifierItem::registrationFailed, this, [this](const QString& why) {
            session_.log(QStringLiteral("Tray icon: the desktop's tray refused it: ") + why);
        });
        // Success ends the start here, so at most one of the two icons exists.
        if (item_->registerOnBus()) {
            return;
        }
        session_.log(QStringLiteral("Tray icon: its name on the session bus is taken"));
        // The pointer is cleared as the item is deleted. isShown() takes a non-null item as a
        // registered one, and the toolkit's icon is tried next.
        delete std::exchange(item_, nullptr);
    }
    // Asked again because a desktop may have a watcher but no tray the toolkit can use.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon_ = new QSystemTrayIcon(merido::appIcon());
        trayIcon_->setContextMenu(menu_);
        trayIcon_->setToolTip(toolTipText());
        connect(trayIcon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Trigger is a plain click. Other reasons are ignored here; the toolkit opens
                    // the context menu by itself.
                    if (reason == QSystemTrayIcon::Trigger) {
                        toggleWindow();
                    } else if (reason == QSystemTrayIcon::MiddleClick) {
                        toggleMute();
                    }
                });
        trayIcon_->show();
    }
}

bool TrayIcon::isShown() const {
    return item_ != nullptr || (trayIcon_ && trayIcon_->isVisible());
}

// The option alone is not enough: with no icon shown this is false even when the option is on,
// since a hidden window could not be brought back.
bool TrayIcon::keepsRunningWhenClosed() const {
    return isShown() && closeToTray_;
}

// Needs the options already loaded, as their check marks are set here. The input list stays empty
// until redraw() fills it.
void TrayIcon::buildMenu() {
    menu_ = new QMenu;
    menu_->setTitle(QStringLiteral("MERIDO"));
    connection_ = menu_->addAction(QString());
    // A line of text that cannot be clicked; redraw() writes it.
    connection_->setEnabled(false);
    powerOn_ = menu_->addAction(QStringLiteral("Power On"), this, [this] {
        session_.SendCommand(cmd::PowerOn, ReceiverSession::Caller::Desktop);
    });
    standby_ = menu_->addAction(QStringLiteral("Standby"), this,
                                [this] { session_.standby(ReceiverSession::Caller::Desktop); });
    mute_ = menu_->addAction(QStringLiteral("Mute"), this, &TrayIcon::toggleMute);
    mute_->setCheckable(true);
    inputs_ = menu_->addMenu(QStringLiteral("Input"));
    quickSelect_ = menu_->addMenu(QStringLiteral("Quick Select"));
    // The entries are added in preset order, and showQuickSelect() relies on that: preset 3 is the
    // action at index 2.
    for (int preset = 1; preset <= 5; ++preset) {
        QAction* recall = quickSelect_->addAction(QString(), this, [this, preset] {
            session_.recallQuickSelect(preset, ReceiverSession::Caller::Desktop);
            // The check follows what the receiver reports, not the click.
            showQuickSelect();
        });
        recall->setCheckable(true);
    }
    showQuickSelect();
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Show MERIDO"), this, [this] { window_.show(); });
    QAction* closeToTray = menu_->addAction(QStringLiteral("Keep Running in the Tray When Closed"));
    closeToTray->setCheckable(true);
    closeToTray->setChecked(closeToTray_);
    // triggered comes from a user's choice and not from setChecked(), so setting the mark from
    // code writes nothing to the file.
    connect(closeToTray, &QAction::triggered, this, [this](bool on) {
        closeToTray_ = on;
        writeOption(int(SettingKey::CloseToTray), on);
    });
    QAction* showNotes = menu_->addAction(QStringLiteral("Show Notes"));
    showNotes->setCheckable(true);
    showNotes->setChecked(showNotes_);
    connect(showNotes, &QAction::triggered, this, [this](bool on) {
        showNotes_ = on;
        // The option is stored before the signal goes out, so listeners that read it see the new
        // value.
        writeOption(int(SettingKey::ShowNotes), on);
        emit showNotesChanged(on);
    });
    startAtLogin_ = menu_->addAction(QStringLiteral("Start at Login"));
    startAtLogin_->setCheckable(true);
    startAtLogin_->setChecked(merido::autostartEnabled());
    connect(startAtLogin_, &QAction::triggered, this, &TrayIcon::setStartAtLogin);
    // The entry is the file's: another program may have added or removed it meanwhile.
    connect(menu_, &QMenu::aboutToShow, this,
            [this] { startAtLogin_->setChecked(merido::autostartEnabled()); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quit"), this, [this] { window_.quit(); });
}

// Rebuilds the whole list; clear() deletes the old actions, which belong to the submenu.
void TrayIcon::fillInputs() {
    inputs_->clear();
    for (const ReceiverInput& input : state_.inputs()) {
        // Copied for the lambda, which runs long after the loop. A reference to the list's element
        // could dangle once the receiver's inputs change.
        const QByteArray code = input.code;
        inputs_->addAction(input.name, this, [this, code] {
            session_.selectInput(code, ReceiverSession::Caller::Desktop);
        });
    }
}

// Present where the receiver has quick select: until its query has gone unanswered.
void TrayIcon::showQuickSelect() {
    using Report = ReceiverState::Report;
    // A report outweighs an unanswered query. Before either has happened the submenu is visible.
    quickSelect_->menuAction()->setVisible(state_.reported(Report::QuickSelectReport) ||
                                           !state_.unanswered(Report::QuickSelectReport));
    // Presets count from 1, so 0 stands for no known preset and leaves every entry unchecked.
    const int current = state_.quickSelect().value_or(0);
    const QList<QAction*> presets = quickSelect_->actions();
    for (int preset = 1; preset <= presets.size(); ++preset) {
        presets[preset - 1]->setText(QuickSelect::presetName(state_, preset));
        presets[preset - 1]->setChecked(preset == current);
    }
}

// The name the receiver's display gives, else the one its port-1255 interface gives its player
// ("Living Room"), else its address.
QString TrayIcon::receiverName() const {
    // The first name that is not empty wins, so the order of this list is the order of preference.
    for (const QString& name : {state_.modelName(), session_.nowPlaying().playerName()}) {
        if (!name.isEmpty()) {
            return name;
        }
    }
    return session_.address();
}

// Builds a line such as "Living Room - CD - muted". Mute takes the place of the volume, and the
// volume is left out while it is not known.
QString TrayIcon::toolTipText() const {
    if (!state_.linkUp()) {
        return QStringLiteral("not connected");
    }
    QStringList parts{receiverName()};
    if (const QByteArray input = state_.reportedInput(); !input.isEmpty()) {
        parts << state_.inputName(input);
    }
    if (state_.muteState() == 1) {
        parts << QStringLiteral("muted");
    } else if (state_.masterVolume()) {
        parts << state_.masterVolumeText();
    }
    // An empty name would otherwise leave a stray separator: an empty part before "CD" would give
    // " - CD".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" - "));
}

// Updates only the entries whose bits are set in the argument, but rebuilds the tooltip each time,
// as it mixes several parts of the state.
void TrayIcon::redraw(ReceiverState::Changes what) {
    const bool up = state_.linkUp();
    if (what & (ReceiverState::Link | ReceiverState::ConnectStatus)) {
        connection_->setText(up ? QStringLiteral("Connected to ") + receiverName()
                                : QStringLiteral("Not connected"));
        // Without a link these entries stay visible but greyed out. The window and desktop options
        // are not in the list and keep working.
        for (QAction* action :
             {powerOn_, standby_, mute_, inputs_->menuAction(), quickSelect_->menuAction()}) {
            action->setEnabled(up);
        }
    }
    if (what & (ReceiverState::Mute | ReceiverState::Link)) {
        mute_->setChecked(state_.muteState() == 1);
    }
    if (what & (ReceiverState::Inputs | ReceiverState::Link)) {
        fillInputs();
    }
    if (what & (ReceiverState::QuickSelect | ReceiverState::Unanswered)) {
        showQuickSelect();
    }
    const QString tip = toolTipText();
    // At most one of the two icons exists, and neither does during the first redraw in start().
    // The bus item drops a text that has not changed.
    if (item_) {
        item_->setToolTip(tip);
    }
    if (trayIcon_) {
        trayIcon_->setToolTip(tip);
    }
}

void TrayIcon::toggleWindow() {
    if (window_.shown()) {
        window_.hide();
    } else {
        window_.show();
    }
}

// Collects small steps until they make a whole notch. Three steps of 50 add up to 150, which gives
// one notch and leaves 30. Integer division rounds toward zero, so three steps of -50 give -1 and
// leave -30, the same in both directions.
void TrayIcon::wheel(int delta) {
    if (!state_.linkUp()) {
        // Part of a notch turned while disconnected must not count towards the first one after the
        // link returns.
        wheelRest_ = 0;
        return;
    }
    wheelRest_ += delta;
    const int notches = wheelRest_ / WheelNotch;
    wheelRest_ -= notches * WheelNotch;
    session_.scrollVolume(notches, ReceiverSession::Caller::Desktop);
}

void TrayIcon::toggleMute() {
    // The mark follows the receiver, not the click.
    mute_->setChecked(state_.muteState() == 1);
    // With no link only the mark is put back. Otherwise the mark changes later, when the
    // receiver's report reaches redraw().
    if (state_.linkUp()) {
        session_.toggleMute(ReceiverSession::Caller::Desktop);
    }
}

// Loads the file afresh, changes one key and saves it, so values stored by other parts of the
// program since the start are kept. The callers have already changed their own field, so when
// saving fails the choice still holds until the program ends.
void TrayIcon::writeOption(int key, bool on) {
    IniStore ini;
    QDir().mkpath(QFileInfo(settingsFile_).absolutePath());  // the first write in a new folder
    // A settings file that cannot be read is never written over.
    if (!ini.load(settingsFile_)) {
        session_.log(QStringLiteral("Cannot save settings to : ") + settingsFile_);
        return;
    }
    writeSettingBool(ini, SettingKey(key), on);
    if (!ini.save(settingsFile_)) {
        session_.log(QStringLiteral("Cannot save settings to : ") + settingsFile_);
    }
}

// Qt has already flipped the mark when this runs. Reading the real state back at the end undoes
// the flip if the entry could not be written or removed.
void TrayIcon::setStartAtLogin(bool on) {
    const bool done = on ? merido::enableAutostart(programPath_) : merido::disableAutostart();
    if (!done) {
        session_.log(QStringLiteral("Start at login: cannot write ") + merido::autostartFilePath());
    }
    startAtLogin_->setChecked(merido::autostartEnabled());
}
