// Every received line: logged, then handled by the receiver's state.
#include "mainunit.h"
#include "responseparse.h"

#include <QCoreApplication>

void TForm1::HandleResponse(const QByteArray& received) {
    LogMessage(QStringLiteral("<<< ") + response::toText(response::cutAtNul(received)));
    state_.HandleResponse(received);
    QCoreApplication::processEvents();
}
