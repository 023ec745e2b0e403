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

#include "receiversession.h"
#include "ui_mainunit.h"

#include <QString>

class QPainter;
class ReceiverFinder;
class TCheckUpdateForm;
class TDebugForm;
class TStationForm;

// The main window: builds the designed window, forwards its clicks and keys to the receiver
// session and draws what the session's state says. Handlers keep the names of the controls and
// events they serve. The presets, the settings file and the first show and activation are the
// window's own.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    static constexpr qint32 MaxStationCount = 10000;  // presets loaded, and presets "+" adds

    explicit TForm1(ReceiverSession& session, QWidget* parent = nullptr);
    ~TForm1() override;

    // The other windows exist only after this one; start-up hands them over.
    void setWindows(TStationForm* stationForm, TDebugForm* debugForm,
                    TCheckUpdateForm* checkUpdateForm);

    Ui::TForm1 ui;

    void btnConnectClick();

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

    ReceiverSession& session() const { return session_; }
    // The window's own state, as the settings and start-up left it.
    bool firstShowDone() const { return !FirstShow; }
    // A start without the window ("--hidden"): settings read and auto-connect as at a shown
    // start; call before the window is first shown.
    void startHidden();
    bool firstActivationDone() const { return !FirstActivate; }
    qint32 stationCount() const { return StationCount; }
    QString settingsFile() const { return IniFileName; }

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
    void showWarning(const QString& text);
    void showError(const QString& text);
    void placeVolumeButtons();
    void setupDisplayList();
    void setupStationsGrid();
    void keepAPresetCurrent();

    ReceiverSession& session_;
    ReceiverState& state_;
    TStationForm* StationForm = nullptr;
    TDebugForm* DebugForm = nullptr;
    TCheckUpdateForm* CheckUpdateForm = nullptr;

    QString IniFileName;
    bool FirstShow = true;
    bool FirstActivate = true;
    bool startedHidden_ = false;
    qint32 StationCount = 0;

    ReceiverFinder* finder_ = nullptr;  // "Find receivers" in the address box
    bool settingsUnreadable_ = false;   // the file was there at start but could not be read
    bool closed_ = false;
};
