#include "checkupd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QUrl>

#include "networkmodule.h"
#include "pinghost.h"
#include "releaseinfo.h"
#include "settingskeys.h"

TCheckUpdateForm::TCheckUpdateForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      UpdateProbeHost(settingDefaultText(SettingKey::UpdateProbeHost)),
      ReleaseInfoURL(settingDefaultText(SettingKey::ReleaseInfoUrl)) {
    ui.setupUi(this);
    connect(ui.btnOK, &QPushButton::clicked, this, &TCheckUpdateForm::btnOKClick);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TCheckUpdateForm::Timer1Timer);
    Timer1.start();
    FormCreate();
}

void TCheckUpdateForm::FormCreate() {
    AllowClose = false;
}

bool TCheckUpdateForm::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return handled;
}

void TCheckUpdateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, whatever window it belongs to.
    if (const QScreen* target = screen()) {
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), target->geometry()));
    }
}

void TCheckUpdateForm::FormActivate() {
    if (!isVisible()) {
        return;
    }
    // The fetch serves events while it waits. An activation arriving then must not start a
    // second check inside the first; it is answered once the running check is over.
    if (checkRunning_) {
        activatedDuringCheck_ = true;
        return;
    }
    checkRunning_ = true;
    do {
        activatedDuringCheck_ = false;
        runCheck();
    } while (activatedDuringCheck_ && isVisible() && isActiveWindow());
    checkRunning_ = false;
}

void TCheckUpdateForm::runCheck() {
    // Let the window and its "please wait" text be drawn before the blocking work begins.
    QCoreApplication::processEvents();

    switch (probeHost(UpdateProbeHost, ProbeTimeoutMs)) {
        case PingOutcome::Reply:
            break;
        case PingOutcome::NoReply:
            ui.Label1->setText(QStringLiteral("CANNOT CONNECT TO INTERNET"));
            startCountdown();
            return;
        case PingOutcome::CannotStart:
            startCountdown();
            return;
    }

    // Without the network module the check ends as a failed fetch does.
    NetworkModule* network = networkModule();
    const FetchResult page =
        network
            ? network->fetchPage(QUrl(ReleaseInfoURL), ReleaseFetchTimeoutMs, ReleaseFetchMaxBytes)
            : FetchResult{};
    if (!page.ok) {
        startCountdown();
        return;
    }

    const ReleasePageResult release = evaluateReleasePage(page.body);
    if (release.outcome != ReleasePageOutcome::Newer) {
        startCountdown();
        return;
    }
    ui.Label1->setText(release.message());
    ui.btnOK->setVisible(true);
    AllowClose = true;
}

void TCheckUpdateForm::startCountdown() {
    CloseCountdown = 1;
    AllowClose = true;
}

void TCheckUpdateForm::FormCloseQuery(bool& CanClose) {
    CanClose = AllowClose;
}

void TCheckUpdateForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TCheckUpdateForm::reject() {
    // Escape ends a dialog through here without a close event; it obeys the same rule.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        QDialog::reject();
    }
}

void TCheckUpdateForm::btnOKClick() {
    close();
}

void TCheckUpdateForm::Timer1Timer() {
    if (CloseCountdown != 0) {
        ++CloseCountdown;
    }
    if (CloseCountdown >= SelfCloseAt) {
        AllowClose = true;
        close();
        Timer1.stop();
    }
}
