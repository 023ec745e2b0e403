/*
 * Runs the system's ping program for a single echo request and turns the way it ends into a
 * PingOutcome. probeHost() blocks its caller until the process is over; PingProbe does the same
 * through QProcess signals and reports to a callback, which needs a running event loop. Both set
 * up the process with prepare() and give NoReply for a host that looks like an option, without
 * starting anything.
 */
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

namespace {
// The ping program with no pipes: its output is not wanted.
void prepare(QProcess& process, const QString& host, int timeoutMs) {
    process.setProgram(pingProgram());
    process.setArguments(pingArguments(host, timeoutMs));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
}

// A host text starting with '-' would be taken as an option by ping.
bool looksLikeAnOption(const QString& host) {
    return host.startsWith(QLatin1Char('-'));
}
}  // namespace

PingOutcome probeHost(const QString& host, int timeoutMs) {
    if (looksLikeAnOption(host)) {
        return PingOutcome::NoReply;
    }
    QProcess process;
    prepare(process, host, timeoutMs);
    process.start();
    if (!process.waitForStarted(-1)) {
        return PingOutcome::CannotStart;
    }
    // No limit here: the call returns when ping itself ends.
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return PingOutcome::Reply;
    }
    return PingOutcome::NoReply;
}

PingProbe::PingProbe(QObject* parent) : QObject(parent) {}

PingProbe::~PingProbe() {
    abandon();
}

// A probe still under way is dropped first and its callback is never called.
void PingProbe::start(const QString& host, int timeoutMs, std::function<void(PingOutcome)> done) {
    abandon();
    done_ = std::move(done);
    if (looksLikeAnOption(host)) {
        // Queued, so that the callback does not run before start() has returned.
        QMetaObject::invokeMethod(
            this, [this] { finish(PingOutcome::NoReply); }, Qt::QueuedConnection);
        return;
    }
    process_ = new QProcess(this);
    prepare(*process_, host, timeoutMs);
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0 ? PingOutcome::Reply
                                                           : PingOutcome::NoReply);
    });
    // A program that did not start emits no finished(). Other errors are passed over here, since a
    // crash also arrives through finished() and would be reported twice.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            finish(PingOutcome::CannotStart);
        }
    });
    process_->start();
}

void PingProbe::abandon() {
    if (process_) {
        // Disconnected before the kill, or the finished() it causes would call finish() for a
        // probe nobody wants any more.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(100);  // reaped at once after a kill
        delete process_;
        process_ = nullptr;
    }
    done_ = nullptr;
}

void PingProbe::finish(PingOutcome outcome) {
    if (process_) {
        // finish() runs inside a signal of this very process, so it may only be deleted later.
        process_->deleteLater();
        process_ = nullptr;
    }
    // done_ is emptied before the call, so the callback may start the next probe without its new
    // callback being wiped out afterwards.
    if (auto done = std::exchange(done_, nullptr)) {
        done(outcome);
    }
}
