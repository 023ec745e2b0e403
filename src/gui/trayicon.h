#pragma once

#include "receiversession.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

// What the tray may do with the main window, bound by the program.
struct TrayWindow {
    std::function<bool()> shown;  // on screen
    std::function<void()> show;   // shown, raised and active
    std::function<void()> hide;
    std::function<void()> quit;  // ends the program as closing the window does
};

// The tray icon: the program's own StatusNotifierItem where the desktop has a
// StatusNotifierWatcher (the wheel turns the volume), else the toolkit's tray icon (no wheel),
// else none. Its tooltip says the receiver, input and volume; a left click shows or hides the
// main window, a middle click mutes, and its menu holds the receiver's power, mute and inputs and
// the program's desktop options. It sees only the session: commands go through its send path as
// the desktop's (never a box; a failure is logged).
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int WheelNotch = 120;

    TrayIcon(ReceiverSession& session, TrayWindow window, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Reads the options from the settings file and, where a tray exists, builds the menu and
    // shows the icon; the menu writes the options to the file when it changes them.
    void start(const QString& settingsFile, const QString& programPath);
    // An icon is in a tray (or registered with the desktop's watcher).
    bool isShown() const;
    // Closing the main window only hides it.
    bool keepsRunningWhenClosed() const;
    bool showsNotes() const { return showNotes_; }
    QString toolTipText() const;
    QMenu* menu() const { return menu_; }

signals:
    void showNotesChanged(bool on);

private:
    void buildMenu();
    void fillInputs();
    void showQuickSelect();
    void redraw(ReceiverState::Changes what);
    void toggleWindow();
    void wheel(int delta);
    void toggleMute();
    void writeOption(int key, bool on);
    void setStartAtLogin(bool on);
    QString receiverName() const;

    ReceiverSession& session_;
    const ReceiverState& state_;
    TrayWindow window_;
    QString settingsFile_;
    QString programPath_;

    QMenu* menu_ = nullptr;
    QAction* connection_ = nullptr;
    QAction* powerOn_ = nullptr;
    QAction* standby_ = nullptr;
    QAction* mute_ = nullptr;
    QMenu* inputs_ = nullptr;
    QMenu* quickSelect_ = nullptr;
    QAction* startAtLogin_ = nullptr;

    StatusNotifierItem* item_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    int wheelRest_ = 0;  // part of a notch from a fine-grained wheel
    bool started_ = false;
    bool closeToTray_ = false;
    bool showNotes_ = true;
};
