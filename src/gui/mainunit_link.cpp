// The sending side of the receiver link: probe, connect, command lines.
#include "debug.h"
#include "mainunit.h"
#include "pinghost.h"
#include "receiversocket.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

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
    if (!WaitForPollIdle()) {
        return;
    }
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
    receiverExtras_->reset();
}

void TForm1::closeReceiverSocket() {
    if (Sock >= 0) {
        rsock::shutdownReceive(Sock);
        rsock::closeSocket(Sock);
        Sock = -1;
    }
}

bool TForm1::WaitForPollIdle() {
    PollAllowed = false;
    // Only a later tick clears InTimer. Once the window has closed (which also stops the timer)
    // none will come, so the wait ends there and the caller goes no further.
    while (InTimer && !closed_ && Timer->isEnabled()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (closed_) {
        return false;
    }
    QThread::msleep(100);
    return true;
}

void TForm1::SendCommand(const QString& text) {
    if (!WaitForPollIdle()) {
        return;
    }
    // One command, one line: a line break (pasted, or from the settings file) would start a
    // second command the user never gave, so the command ends at the first one.
    const auto lineBreak =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    const QByteArray command = text.first(lineBreak - text.cbegin()).toLatin1();
    if (rsock::sendAll(Sock, command + '\r') > 0) {
        // What went on the wire: a character outside Latin-1 went as '?'.
        LogMessage(QStringLiteral(">>> ") + QString::fromLatin1(command));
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
    // One call, one log line: line breaks inside the text are drawn as visible marks.
    QString line = text;
    line.replace(u'\n', QChar(0x240A)).replace(u'\r', QChar(0x240D));
    DebugForm->ui.Msgs->appendPlainText(line);
}
