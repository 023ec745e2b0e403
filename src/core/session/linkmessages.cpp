/*
 * Builds the texts about the receiver link, each function returning a finished string and keeping
 * no state. Error numbers are sorted into causes and put into words by rsock; only the wording
 * around them is decided here.
 */
#include "linkmessages.h"

#include "receiversocket.h"

namespace linkmsg {

QString connectFailed(int error) {
    QString text = QStringLiteral("Connect socket error = ") + QString::number(error);
    // Any other cause keeps just the first line with its number.
    switch (rsock::connectFailure(error)) {
        case rsock::ConnectFailure::Refused:
            text += QStringLiteral(
                "\nThe receiver refused the connection. Another program may be holding its only "
                "control connection, or its network control is off in standby.");
            break;
        case rsock::ConnectFailure::NoAnswer:
            text += QStringLiteral(
                "\nNo answer from the receiver. Check that it is switched on and in the same "
                "network.");
            break;
        case rsock::ConnectFailure::Other:
            break;
    }
    return text;
}

QString lost(int error) {
    return QStringLiteral("Connection lost: ") +
           (error == 0 ? QStringLiteral("The receiver closed the connection.")
                       : rsock::errorText(error));
}

QString closedAtOnce() {
    return QStringLiteral(
        "The receiver closed the connection at once: another program may be connected to it.");
}

// The leading blank in nextAttempt joins the two sentences: attempt 2 with a pause of 5 ends in
// "failed: <error text>. Next attempt in 5 s."
QString attemptFailed(int attempt, int error, int nextPauseSeconds) {
    // The error text is filled in last, so a percent marker inside it is not taken for a
    // placeholder. The pause sentence is formatted separately for the same reason.
    return QStringLiteral("Reconnect attempt %1 failed: %2.")
               .arg(attempt)
               .arg(rsock::errorText(error)) +
           nextAttempt(nextPauseSeconds);
}

QString nextAttempt(int pauseSeconds) {
    return QStringLiteral(" Next attempt in %1 s.").arg(pauseSeconds);
}

// The number goes in before the address, so nothing in the address is replaced.
QString attemptConnected(int attempt, const QString& address) {
    return QStringLiteral("Reconnect attempt %1: connected to %2.").arg(attempt).arg(address);
}

QString takenOver() {
    return QStringLiteral(
        "The receiver keeps closing the connection: another program may be taking it over.");
}

QString notSent(const QStringList& commands) {
    return QStringLiteral("Not sent after the failed command: ") +
           commands.join(QStringLiteral(", "));
}

}  // namespace linkmsg
