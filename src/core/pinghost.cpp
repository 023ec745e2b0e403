#include "pinghost.h"

#include <QProcess>
#include <QStringList>

namespace {
QString& programSlot() {
    static QString program = QStringLiteral("ping");
    return program;
}
}  // namespace

void setPingProgram(const QString& program) {
    programSlot() = program;
}

QString pingProgram() {
    return programSlot();
}

QStringList pingArguments(const QString& host, int timeoutMs) {
    // iputils ping waits in whole seconds; round up so the wait is never shorter than asked.
    const int seconds = timeoutMs <= 1000 ? 1 : (timeoutMs + 999) / 1000;
    return {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
            QString::number(seconds), host};
}

PingOutcome probeHost(const QString& host, int timeoutMs) {
    // A host text starting with '-' would be taken as an option by ping.
    if (host.startsWith(QLatin1Char('-'))) {
        return PingOutcome::NoReply;
    }
    QProcess process;
    process.setProgram(pingProgram());
    process.setArguments(pingArguments(host, timeoutMs));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        return PingOutcome::CannotStart;
    }
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return PingOutcome::Reply;
    }
    return PingOutcome::NoReply;
}
