#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

// What the simulator has received from its clients, safe to read from any thread.
class SimulatorRecord {
public:
    void appendBytes(const QByteArray& bytes);
    void appendCommand(const QByteArray& line, bool understood);
    void clear();

    QByteArray bytes() const;                   // every byte received, in arrival order
    QList<QByteArray> commands() const;         // complete lines, without carriage returns
    QList<QByteArray> unknownCommands() const;  // the lines the receiver did not understand

    // Waits until `command` is among the recorded lines at least `occurrences` times, or the
    // deadline passes. Pending events of the calling thread are processed meanwhile, so a
    // client living in that thread keeps running.
    bool waitForCommand(const QByteArray& command, int timeoutMs, int occurrences = 1) const;

private:
    qsizetype countOf(const QByteArray& command) const;  // caller holds mutex_

    mutable QMutex mutex_;
    mutable QWaitCondition commandArrived_;
    QByteArray bytes_;
    QList<QByteArray> commands_;
    QList<QByteArray> unknownCommands_;
};
