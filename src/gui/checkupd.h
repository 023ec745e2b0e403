#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include "ui_checkupd.h"

class QCloseEvent;
class QEvent;
class QShowEvent;

// The start-up update check: a small modal window that probes the internet, fetches the
// release-information page and either announces a newer version or closes itself.
class TCheckUpdateForm : public QDialog {
    Q_OBJECT

public:
    explicit TCheckUpdateForm(QWidget* parent = nullptr);

    Ui::TCheckUpdateForm ui;
    // Ticks every second from creation on; drives the self-close countdown.
    QTimer Timer1;

    // True once the check has reached an outcome; until then every close request is refused.
    bool AllowClose = false;
    // 0 while no self-close is pending; otherwise advanced each Timer1 tick up to SelfCloseAt.
    int CloseCountdown = 0;

    // The host pinged to find out whether the internet can be reached at all, and the release
    // page; the settings' defaults until the settings file is read.
    QString UpdateProbeHost;
    QString ReleaseInfoURL;

    static constexpr int ProbeTimeoutMs = 5000;
    static constexpr int SelfCloseAt = 4;

public slots:
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void btnOKClick();
    void Timer1Timer();

private:
    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& CanClose);
    void runCheck();
    void startCountdown();

    bool checkRunning_ = false;
    bool activatedDuringCheck_ = false;
};
