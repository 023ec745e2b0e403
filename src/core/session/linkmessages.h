#pragma once

#include <QString>
#include <QStringList>

// What the user is told about the receiver link: the connect box and the diagnostic log's lines
// about a lost link and the attempts to get it back.
namespace linkmsg {

// "Connect socket error = " and the code, then a second line in plain words for the common
// causes (refused; no answer or no route).
QString connectFailed(int error);
// "Connection lost: " and the system's text; error 0 is the receiver's own close.
QString lost(int error);
QString closedAtOnce();
QString attemptFailed(int attempt, int error, int nextPauseSeconds);
// " Next attempt in N s.", said after a failed attempt and after the loss of an attempt's link.
QString nextAttempt(int pauseSeconds);
QString attemptConnected(int attempt, const QString& address);
// Said once after several links in a row were each taken away within a minute.
QString takenOver();
// The rest of a button's lines after one of them failed.
QString notSent(const QStringList& commands);

}  // namespace linkmsg
