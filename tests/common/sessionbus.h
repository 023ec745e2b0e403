#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdio>

// A private D-Bus session bus for one test program: its own dbus-daemon, started before the
// application object (so every connection of the process finds it through
// DBUS_SESSION_BUS_ADDRESS) and ended with the fixture.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        // --fork: the daemon detaches once it listens, after printing its address and process id.
        FILE* out = ::popen(
            "dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) {
            return;
        }
        char line[1024];
        if (std::fgets(line, sizeof line, out)) {
            address_ = QByteArray(line).trimmed();
        }
        if (std::fgets(line, sizeof line, out)) {
            pid_ = pid_t(QByteArray(line).trimmed().toLongLong());
        }
        ::pclose(out);
        if (!address_.isEmpty()) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
        }
    }

    ~PrivateSessionBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
        }
    }

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !address_.isEmpty() && pid_ > 0; }
    QString address() const { return QString::fromLatin1(address_); }

private:
    QByteArray address_;
    pid_t pid_ = -1;
};
