#pragma once

// Words used in the names below.
//
// Control prefixes (the designed controls keep their names):
//   btn  push button              sb  tool button with a glyph ("speed button")
//   ed   line edit                cb  check box
//   lb   list or label            pn  panel (status panel, connection panel)
//   pb   progress bar             sg  grid (the presets table)
//   rg   radio group
//
// Receiver protocol words (a command or status line begins with one):
//   SI   source input ("SICD", "SITUNER")     MV  master volume ("MV50", "MVUP")
//   MU   mute ("MUON", "MUOFF")               TM  tuner mode, the band ("TMANFM")
//   TF   tuner frequency ("TFAN" and six digits) or DAB station ("TFDA")
//   NSE  the network display's nine rows ("NSE0" to "NSE8")
//   BD   the disc player's status ("BDSTATUS?", answered by "BDSTATUS " records)

#include "extraqueries.h"
#include "lineframer.h"
#include "polltimer.h"
#include "receiverstate.h"
#include "source.h"
#include "ui_mainunit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class AutoReconnect;
class QPainter;
class ReceiverFinder;
class TCheckUpdateForm;
class TDebugForm;
class TStationForm;

// The main window: the controls and the receiver link. What the program believes about the
// receiver is the ReceiverState it draws from. Handlers keep the names of the controls and events
// they serve.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    static constexpr qint32 MaxStationCount = 10000;  // presets loaded, and presets "+" adds

    explicit TForm1(ReceiverState& state, QWidget* parent = nullptr);
    ~TForm1() override;

    // The other windows exist only after this one; start-up hands them over.
    void setWindows(TStationForm* stationForm, TDebugForm* debugForm,
                    TCheckUpdateForm* checkUpdateForm);

    Ui::TForm1 ui;
    PollTimer* Timer;

    // Receiver link.
    void btnConnectClick();
    void SendCommand(const QString& text);
    void SendSourceCommand(const QString& text);
    // False when the window closed during the wait: the caller then sends nothing.
    [[nodiscard]] bool WaitForPollIdle();
    void LogMessage(const QString& text);

    // Poll cycle; every received line goes to the state's HandleResponse.
    void TimerTimer();
    void HandleResponse(const QByteArray& line);

    // Network display page.
    void lbNSEDrawItem(QPainter& canvas, int index, const QRect& rect);
    void lbNSEClick();
    void sbCursorUpClick();
    void sbCursorDownClick();
    void sbPageUpClick();
    void sbPageDownClick();
    void sbEnterClick();
    void sbRefreshClick();
    void sbModeClick();

    // Command buttons and keys.
    void btnVolUpClick();
    void btnVolDownClick();
    void btnMuteClick();
    void btnStandbyClick();
    void btnServerClick();
    void btnUSBClick();
    void btnCDClick();
    void btnInternetRadioClick();
    void btnDABClick();
    void btnFMClick();
    void btnAMClick();
    void btnPlayClick();
    void btnStopClick();
    void btnNextClick();
    void btnPrevClick();
    void btnRandClick();
    void btnTuneUpClick();
    void btnTuneDownClick();
    void Button2Click();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);

    // Station presets.
    void sbAddStationClick();
    void sbRemoveStationClick();
    void sgStationsResize();
    void sbTuneStationClick();
    // A preset after the last one, as "+" adds it once its dialog is confirmed.
    void appendStation(const QString& band, const QString& frequency, const QString& name);

    // Settings and start-up.
    void LoadSettings();
    void SaveSettings();
    void FormShow();
    void FormActivate();
    void FormClose();

    // Status bar panels 0..2.
    QString panelText(int index) const;

    // Presets grid in the designer's numbering: row 0 is the header row.
    int gridRowCount() const;
    QString gridCell(int column, int row) const;
    void setGridCell(int column, int row, const QString& text);
    void addGridRow();
    int gridCurrentRow() const;

    // What start-up and tests may set before the first show.
    QString programFilePath;      // the settings file lives beside it
    QStringList commandLineArgs;  // without the program name
    QString userConfigFolder;     // for the settings when the program's folder is read-only
    quint16 ReceiverPort;         // the settings' default until the settings file is read

    ReceiverState& state() const { return state_; }
    // The poll's interlock: a tick is running; ticks may use the socket.
    bool inTimer() const { return InTimer; }
    bool pollAllowed() const { return PollAllowed; }
    bool socketOpen() const { return Sock >= 0; }
    // The desktop's volume: the level on the receiver's 0 to 98 scale.
    void setMasterVolume(int level);
    // Runs a handler for a caller that cannot answer a box (the desktop): a command that cannot
    // be sent is logged instead of shown in the send-error box.
    void runWithoutSendBoxes(const std::function<void()>& handler);

    // True while a connection made by Connect or by an automatic reconnect is up and has not
    // been found lost.
    bool linkUp() const { return state_.linkUp(); }
    // The window's own state, as the settings and start-up left it.
    bool firstShowDone() const { return !FirstShow; }
    bool firstActivationDone() const { return !FirstActivate; }
    // The received bytes since the last carriage return.
    QByteArray partialLine() const { return RxLine.pending(); }
    qint32 stationCount() const { return StationCount; }
    QString settingsFile() const { return IniFileName; }
    // Whether Auto_Reconnect let the program get back to the receiver by itself.
    bool autoReconnects() const { return autoReconnect_; }

signals:
    void mainWindowClosed();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void connectHandlers();
    // Draws what changed in the receiver's state.
    void showState(ReceiverState::Changes what);
    void showDisplayPage();
    void readTick();
    void queryTick();
    void SendQuery(const QByteArray& line);
    void closeReceiverSocket();
    // What every successful connect resets, by Connect or by an automatic reconnect.
    void linkEstablished();
    // A read or a send found the connection gone (error 0: the receiver closed it).
    void endLink(int error);
    void reconnected(int sock, int attempt);
    void showWarning(const QString& text);
    void showError(const QString& text);
    void placeVolumeButtons();
    void setupDisplayList();
    void setupStationsGrid();
    void keepAPresetCurrent();

    TStationForm* StationForm = nullptr;
    TDebugForm* DebugForm = nullptr;
    TCheckUpdateForm* CheckUpdateForm = nullptr;

    ReceiverState& state_;
    ExtraQueries extraQueries_;

    // The link and the window's own state.
    int Sock = -1;
    QByteArray RxBuffer;
    LineFramer RxLine;
    QString IniFileName;
    bool InTimer = false;
    bool PollAllowed = true;
    bool FirstShow = true;
    bool FirstActivate = true;
    qint32 StationCount = 0;

    ReceiverFinder* finder_ = nullptr;    // "Find receivers" in the address box
    bool settingsUnreadable_ = false;     // the file was there at start but could not be read
    AutoReconnect* reconnect_ = nullptr;  // gets back to the receiver after a lost link
    bool autoReconnect_ = true;           // Options/Auto_Reconnect
    QString linkAddress_;  // where the link was made; the automatic reconnect goes there again
    int timerDepth_ = 0;   // runs of TimerTimer on the stack; more than one means nested
    bool closed_ = false;
    bool sendFailuresLogged_ = false;  // while a desktop call runs a handler
};
