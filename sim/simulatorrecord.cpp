/*
 * Stores the bytes and command lines a simulator receives, and lets other threads read them or
 * wait for them. One mutex guards all three containers, and the getters return copies, so a result
 * stays valid while recording goes on. waitForCommand() sleeps on a condition that appendCommand()
 * signals, and runs the calling thread's events between sleeps.
 */
#include "simulatorrecord.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>

void SimulatorRecord::appendBytes(const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    bytes_.append(bytes);
}

void SimulatorRecord::appendCommand(const QByteArray& line, bool understood) {
    QMutexLocker lock(&mutex_);
    commands_.append(line);
    if (!understood) {
        unknownCommands_.append(line);
    }
    commandArrived_.wakeAll();
}

void SimulatorRecord::clear() {
    QMutexLocker lock(&mutex_);
    bytes_.clear();
    commands_.clear();
    unknownCommands_.clear();
}

QByteArray SimulatorRecord::bytes() const {
    QMutexLocker lock(&mutex_);
    return bytes_;
}

QList<QByteArray> SimulatorRecord::commands() const {
    QMutexLocker lock(&mutex_);
    return commands_;
}

QList<QByteArray> SimulatorRecord::unknownCommands() const {
    QMutexLocker lock(&mutex_);
    return unknownCommands_;
}

qsizetype SimulatorRecord::countOf(const QByteArray& command) const {
    return commands_.count(command);
}

bool SimulatorRecord::waitForCommand(const QByteArray& command, int timeoutMs,
                                     int occurrences) const {
    // Short slices: events of the calling thread must not wait for the whole deadline.
    constexpr int SliceMs = 10;
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        {
            QMutexLocker lock(&mutex_);
            // Counted before the deadline is tested, so a timeout of 0 still succeeds for a
            // command already recorded.
            if (countOf(command) >= occurrences) {
                return true;
            }
            if (deadline.hasExpired()) {
                return false;
            }
            // remainingTime() is -1 for a deadline that never expires; the minimum of 10 and -1
            // would be -1, an endless wait without event processing.
            const qint64 slice = deadline.isForever()
                                     ? SliceMs
                                     : std::min<qint64>(SliceMs, deadline.remainingTime());
            commandArrived_.wait(&mutex_, QDeadlineTimer(slice));
            if (countOf(command) >= occurrences) {
                return true;
            }
        }
        // The mutex is released by now: an event handler that appends to this record would
        // otherwise deadlock.
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, SliceMs);
        }
    }
}
