// The sending side of the receiver link: probe, connect, command lines.
#include "debug.h"
#include "mainunit.h"
#include "pinghost.h"
#include "receiversocket.h"

#include <QCoreApplication>
#include <QThread>

void TForm1::btnConnectClick() {
    const QString address = ui.edIPAddr->text();
    const PingOutcome probe = probeHost(address, 2000);
    if (probe == PingOutcome::CannotStart) {
        showWarning(QStringLiteral("Cannot start the ping program \"%1\".").arg(pingProgram()));
        return;
    }
    if (probe != PingOutcome::Reply) {
        showWarning(address +
                    QStringLiteral(" is unreachable, check IP address and network connections."));
        return;
    }
    if (DebugForm) {
        DebugForm->ui.Msgs->clear();
    }
    WaitForPollIdle();
    setConnectStatus(QStringLiteral("NOT CONNECTED"), QColor(255, 0, 0));
    // Receivers take one control connection at a time: let the old one go before the new one.
    closeReceiverSocket();
    Sock = rsock::createTcpSocket();
    rsock::setReceiveTimeout(Sock, 100);
    if (rsock::connectTo(Sock, address, ReceiverPort) < 0) {
        showWarning(QStringLiteral("Connect socket error = ") +
                    QString::number(rsock::lastError()));
        return;
    }
    ui.pnConnectStatus->setText(QStringLiteral("CONNECTED"));
    SendCommand(QStringLiteral("PWON"));
    setConnectStatus(ui.pnConnectStatus->text(), QColor(0, 128, 0));
    NeedVolume = true;
    NeedBDStatus = false;
    PollAllowed = true;
    MuteState = 0;
    Timer->setEnabled(true);
}

void TForm1::closeReceiverSocket() {
    if (Sock >= 0) {
        rsock::shutdownReceive(Sock);
        rsock::closeSocket(Sock);
        Sock = -1;
    }
}

void TForm1::WaitForPollIdle() {
    PollAllowed = false;
    while (InTimer) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QThread::msleep(100);
}

void TForm1::SendCommand(const QString& text) {
    WaitForPollIdle();
    const QByteArray line = text.toLatin1() + '\r';
    if (rsock::sendAll(Sock, line) > 0) {
        LogMessage(QStringLiteral(">>> ") + text);
    } else {
        showWarning(QStringLiteral("Send socket error = ") + QString::number(rsock::lastError()));
    }
    PollAllowed = true;
}

void TForm1::SendSourceCommand(const QString& text) {
    SendCommand(text);
    CurrentSource = srcUndefined;
    for (int panel = 0; panel < 3; ++panel) {
        setPanelText(panel, QString());
    }
}

void TForm1::LogMessage(const QString& text) {
    if (!DebugForm || !DebugForm->isVisible()) {
        return;
    }
    if (DebugForm->ui.cbPause->isChecked()) {
        return;
    }
    DebugForm->ui.Msgs->appendPlainText(text);
}
