/*
 * Gives callers in other threads a synchronous interface to a simulator that lives in a thread of
 * its own. Control calls and state queries are wrapped in lambdas that inSimulatorThread() posts
 * to that thread's event loop, blocking the caller until they have run. The command records are
 * reached directly instead, because SimulatorRecord locks itself and a wait on it must not occupy
 * the simulator's thread. The constructor starts the thread; the destructor closes the simulator
 * while the loop still runs, then ends the loop.
 */
#include "simulatorrunner.h"

#include "receiversimulator.h"
#include "simulatedheosserver.h"
#include "simulatedhttpserver.h"

#include <QMetaObject>

#include <type_traits>

SimulatorRunner::SimulatorRunner(MsecClock clock)
    : simulator_(new ReceiverSimulator(nullptr, std::move(clock))) {
    thread_.setObjectName(QStringLiteral("receiver simulator"));
    // Moved before the thread starts, so calls queued to the simulator are run by thread_ from the
    // first one on.
    simulator_->moveToThread(&thread_);
    // The simulator is deleted in its own thread: Qt still carries out deferred deletions there
    // after finished() is emitted.
    QObject::connect(&thread_, &QThread::finished, simulator_, &QObject::deleteLater);
    thread_.start();
}

SimulatorRunner::~SimulatorRunner() {
    // stop() posts a blocking call and so needs the running event loop; after quit() nothing would
    // take the call and the destructor would hang. wait() then keeps thread_ from being destroyed
    // while it runs.
    stop();
    thread_.quit();
    thread_.wait();
}

// Runs fn in the simulator's thread and waits for it, so no call ever races the simulator.
template <typename Fn>
auto SimulatorRunner::inSimulatorThread(Fn&& fn) const {
    using Result = std::invoke_result_t<Fn>;
    // A blocking queued call from the simulator's thread to itself would deadlock, waiting for an
    // event that only this thread can process.
    if (QThread::currentThread() == &thread_) {
        return fn();
    }
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(simulator_, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    } else {
        // The lambda may hold references to these locals because the caller's frame stays in place
        // until it has run. Result must be default-constructible and assignable.
        Result result{};
        QMetaObject::invokeMethod(
            simulator_, [&result, &fn] { result = fn(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

quint16 SimulatorRunner::start(quint16 port, const QHostAddress& address) {
    // The return type is spelled out because the literal 0 would deduce int, and all returns of a
    // lambda must deduce the same type.
    return inSimulatorThread([this, port, address]() -> quint16 {
        if (!simulator_->listen(address, port)) {
            qWarning("receiver simulator: %s", qPrintable(simulator_->errorString()));
            return 0;
        }
        return simulator_->port();
    });
}

void SimulatorRunner::stop() {
    // The destructor calls this too, so close() runs a second time after an explicit stop().
    inSimulatorThread([this] { simulator_->close(); });
}

quint16 SimulatorRunner::port() const {
    return inSimulatorThread([this] { return simulator_->port(); });
}

bool SimulatorRunner::hasClient() const {
    return inSimulatorThread([this] { return simulator_->hasClient(); });
}

QByteArray SimulatorRunner::receivedBytes() const {
    return simulator_->record().bytes();
}

QList<QByteArray> SimulatorRunner::receivedCommands() const {
    return simulator_->record().commands();
}

QList<QByteArray> SimulatorRunner::unknownCommands() const {
    return simulator_->record().unknownCommands();
}

void SimulatorRunner::clearRecord() {
    simulator_->record().clear();
}

bool SimulatorRunner::waitForCommand(const QByteArray& command, int timeoutMs,
                                     int occurrences) const {
    // Waits in the calling thread. Posted to the simulator's thread, the wait would hold up the
    // very loop that has to serve the client.
    return simulator_->record().waitForCommand(command, timeoutMs, occurrences);
}

SimulatedState SimulatorRunner::state() const {
    return inSimulatorThread([this] { return simulator_->state(); });
}

void SimulatorRunner::setState(const SimulatedState& state) {
    inSimulatorThread([this, state] { simulator_->setState(state); });
}

void SimulatorRunner::setMake(ReceiverMake make) {
    // Reading, changing and writing back form one posted call. With separate state() and
    // setState() calls, a setModel() from another thread could fall in between and be overwritten
    // by the old copy.
    inSimulatorThread([this, make] {
        SimulatedState state = simulator_->state();
        state.make = make;
        simulator_->setState(state);
    });
}

QList<QByteArray> SimulatorRunner::displayRows() const {
    return inSimulatorThread([this] { return simulator_->displayRows(); });
}

void SimulatorRunner::setFaults(const SimulatorFaults& faults) {
    inSimulatorThread([this, faults] { simulator_->setFaults(faults); });
}

void SimulatorRunner::dropConnection() {
    inSimulatorThread([this] { simulator_->dropConnection(); });
}

bool SimulatorRunner::forgetConnections() {
    return inSimulatorThread([this] { return simulator_->forgetConnections(); });
}

void SimulatorRunner::pushLine(const QByteArray& line) {
    inSimulatorThread([this, line] { simulator_->pushLine(line); });
}

void SimulatorRunner::pushRaw(const QByteArray& bytes) {
    inSimulatorThread([this, bytes] { simulator_->pushRaw(bytes); });
}

quint16 SimulatorRunner::startHttp(quint16 port) {
    return inSimulatorThread([this, port]() -> quint16 {
        if (!simulator_->listenHttp(port)) {
            qWarning("receiver simulator: %s", qPrintable(simulator_->errorString()));
            return 0;
        }
        return simulator_->http().port();
    });
}

quint16 SimulatorRunner::startHeos(quint16 port) {
    return inSimulatorThread([this, port]() -> quint16 {
        if (!simulator_->listenHeos(port)) {
            qWarning("receiver simulator: %s", qPrintable(simulator_->errorString()));
            return 0;
        }
        return simulator_->heos().port();
    });
}

quint16 SimulatorRunner::httpPort() const {
    return inSimulatorThread([this] { return simulator_->http().port(); });
}

quint16 SimulatorRunner::heosPort() const {
    return inSimulatorThread([this] { return simulator_->heos().port(); });
}

void SimulatorRunner::stopHeos() {
    inSimulatorThread([this] { simulator_->heos().close(); });
}

int SimulatorRunner::heosClientCount() const {
    return inSimulatorThread([this] { return simulator_->heos().clientCount(); });
}

void SimulatorRunner::setModel(ReceiverModel model) {
    // One posted call, as in setMake(), so a make and a model set from two threads both survive.
    inSimulatorThread([this, model] {
        SimulatedState state = simulator_->state();
        state.model = model;
        simulator_->setState(state);
    });
}

QList<QByteArray> SimulatorRunner::httpRequests() const {
    return simulator_->http().requests();
}

QList<QByteArray> SimulatorRunner::receivedHeosCommands() const {
    return simulator_->heos().record().commands();
}

QList<QByteArray> SimulatorRunner::unknownHeosCommands() const {
    return simulator_->heos().record().unknownCommands();
}

void SimulatorRunner::clearHeosRecord() {
    simulator_->heos().record().clear();
}

bool SimulatorRunner::waitForHeosCommand(const QByteArray& command, int timeoutMs,
                                         int occurrences) const {
    // Blocks only the calling thread, for the same reason as waitForCommand().
    return simulator_->heos().record().waitForCommand(command, timeoutMs, occurrences);
}

void SimulatorRunner::pushHeosRaw(const QByteArray& bytes) {
    inSimulatorThread([this, bytes] { simulator_->heos().pushRaw(bytes); });
}
