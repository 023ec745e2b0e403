#pragma once

#include "lineframer.h"
#include "polltimer.h"
#include "receiverextras.h"
#include "source.h"
#include "ui_mainunit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

class QPainter;
class ReceiverFinder;
class TCheckUpdateForm;
class TDebugForm;
class TStationForm;

// The main window: the controls, the receiver link and everything the program believes about
// the receiver. Handlers keep the names of the controls and events they serve.
class TForm1 : public QWidget {
    Q_OBJECT
    friend struct TForm1TestAccess;

public:
    static constexpr quint16 DefaultReceiverPort = 23;
    static constexpr qint32 MaxStationCount = 10000;  // presets loaded from the settings file

    explicit TForm1(QWidget* parent = nullptr);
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

    // Poll cycle and responses.
    void TimerTimer();
    void HandleResponse(const QByteArray& line);
    void HandleSI(const QByteArray& upper);
    void HandleTM(const QByteArray& upper);
    void HandleTF(const QByteArray& upper);
    void HandleBDStatus(const QByteArray& upper);
    void HandleMV(const QByteArray& upper);
    void HandleMU(const QByteArray& upper);

    // Network display page.
    void ShowNSEPage();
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

    // Settings and start-up.
    void LoadSettings();
    void SaveSettings();
    void FormShow();
    void FormActivate();
    void FormClose();

    // Status bar panels 0..2.
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

    // Presets grid in the designer's numbering: row 0 is the header row.
    int gridRowCount() const;
    QString gridCell(int column, int row) const;
    void setGridCell(int column, int row, const QString& text);
    void addGridRow();
    int gridCurrentRow() const;

    // What start-up and tests may set before the first show.
    QString ProgramFilePath;      // the settings file lives beside it
    QStringList CommandLineArgs;  // without the program name
    QString UserConfigFolder;     // for the settings when the program's folder is read-only
    quint16 ReceiverPort = DefaultReceiverPort;

    // For units beside the window that follow or drive it (the desktop's media controls).
    bool needNSE() const { return NeedNSE; }
    void requestVolume() { NeedVolume = true; }
    // The receiver's state beyond what this window keeps (volume in dB, sound, zone 2).
    ReceiverExtras& receiverExtras() const { return *receiverExtras_; }

signals:
    void mainWindowClosed();
    void panelTextChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void connectHandlers();
    void setConnectStatus(const QString& caption, const QColor& colour);
    void readTick();
    void queryTick();
    void SendQuery(const QByteArray& line);
    void closeReceiverSocket();
    void showWarning(const QString& text);
    void showError(const QString& text);
    void placeVolumeButtons();
    void setupDisplayList();
    void setupStationsGrid();
    void keepAPresetCurrent();

    TStationForm* StationForm = nullptr;
    TDebugForm* DebugForm = nullptr;
    TCheckUpdateForm* CheckUpdateForm = nullptr;
    ReceiverFinder* Finder = nullptr;  // "Find receivers" in the address box

    // Receiver state.
    int Sock = -1;
    TSource CurrentSource = srcUndefined;
    QByteArray RxBuffer;
    LineFramer RxLine;
    QString IniFileName;
    bool InTimer = false;
    bool PollAllowed = true;
    bool NeedVolume = false;
    bool NeedBDStatus = false;
    std::array<QString, 9> NSELines;
    bool FirstShow = true;
    bool FirstActivate = true;
    qint32 StationCount = 0;
    bool NeedNSE = false;
    qint32 MuteState = 0;

    bool settingsUnreadable_ = false;  // the file was there at start but could not be read
    int timerDepth_ = 0;  // runs of TimerTimer on the stack; more than one means nested
    bool closed_ = false;
    ReceiverExtras* receiverExtras_;
};
