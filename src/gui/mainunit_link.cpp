// The sending side of the receiver link: probe, connect, command lines.
#include "autoreconnect.h"
#include "commands.h"
#include "debug.h"
#include "linkmessages.h"
#include "mainunit.h"
#include "pinghost.h"
#include "receiversocket.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

void TForm1::btnConnectClick() {
    // Connect is the user's word: the automatic attempts stop, whatever comes of it.
    reconnect_->stop();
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
    state_.setConnectStatus(QStringLiteral("NOT CONNECTED"), ReceiverState::PanelColour::Red);
    // Receivers take one control connection at a time: let the old one go before the new one.
    closeReceiverSocket();
    state_.setLinkUp(false);
    Sock = rsock::createReceiverSocket();
    if (rsock::connectTo(Sock, address, ReceiverPort) < 0) {
        showWarning(linkmsg::connectFailed(rsock::lastError()));
        return;
    }
    state_.setConnectCaption(QStringLiteral("CONNECTED"));
    SendCommand(cmd::PowerOn);
    linkAddress_ = address;
    linkEstablished();
}

void TForm1::linkEstablished() {
    state_.setConnectStatus(QStringLiteral("CONNECTED"), ReceiverState::PanelColour::Green);
    state_.linkEstablished();
    extraQueries_.restart();
    PollAllowed = true;
    Timer->setEnabled(true);
    reconnect_->linkOpened(linkAddress_, ReceiverPort);
    state_.setLinkUp(true);
}

void TForm1::endLink(int error) {
    if (!state_.linkUp()) {
        return;  // no link to lose: a socket that never connected fails as it always did
    }
    const bool atOnce = reconnect_->linkLost();
    closeReceiverSocket();
    Timer->setEnabled(false);  // no tick touches a socket until a new connection
    state_.setConnectStatus(QStringLiteral("NOT CONNECTED"), ReceiverState::PanelColour::Red);
    LogMessage(atOnce ? linkmsg::closedAtOnce() : linkmsg::lost(error));
    state_.setLinkUp(false);
    if (autoReconnect_ && !closed_) {
        reconnect_->retryLater();
    }
}

void TForm1::reconnected(int sock, int attempt) {
    if (closed_) {
        rsock::closeSocket(sock);
        return;
    }
    Sock = sock;
    LogMessage(linkmsg::attemptConnected(attempt, linkAddress_));
    // No "PWON": a receiver back from a power cut stays as it is. Its source is asked again.
    state_.forgetSource();
    linkEstablished();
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
    const qint64 sent = rsock::sendAll(Sock, command + '\r');
    if (sent > 0) {
        // What went on the wire: a character outside Latin-1 went as '?'.
        LogMessage(QStringLiteral(">>> ") + QString::fromLatin1(command));
    } else {
        const int error = rsock::lastError();
        if (rsock::sendEndsLink(sent, error)) {
            endLink(error);  // shown before the box, which waits for the user
        }
        const QString failure = QStringLiteral("Send socket error = ") + QString::number(error);
        if (sendFailuresLogged_) {
            LogMessage(failure);
        } else {
            showWarning(failure);
        }
    }
    PollAllowed = true;
}

void TForm1::runWithoutSendBoxes(const std::function<void()>& handler) {
    const bool outer = std::exchange(sendFailuresLogged_, true);
    handler();
    sendFailuresLogged_ = outer;
}

void TForm1::SendSourceCommand(const QString& text) {
    SendCommand(text);
    state_.forgetSource();
    state_.clearStatusTexts();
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
