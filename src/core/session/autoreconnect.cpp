/*
 * Runs one connect attempt at a time from timers and a socket notifier. When pause_ ends,
 * startAttempt opens a socket, and checkAttempt either hands it over through connected() or goes
 * to failAttempt, which starts the next pause. linkOpened must come first, since it stores the
 * address that attempts use.
 */
#include "autoreconnect.h"

#include "receiversocket.h"

#include <QSocketNotifier>

#include <cerrno>

AutoReconnect::AutoReconnect(QObject* parent) : QObject(parent) {
    clock_.start();
    pause_.setSingleShot(true);
    limit_.setSingleShot(true);
    limit_.setInterval(AttemptLimitMs);
    connect(&pause_, &QTimer::timeout, this, &AutoReconnect::startAttempt);
    connect(&limit_, &QTimer::timeout, this, [this] { failAttempt(ETIMEDOUT); });
}

AutoReconnect::~AutoReconnect() {
    abandonAttempt();
}

// A link made by hand may arrive while an attempt is under way, so the pause and that attempt are
// both dropped.
void AutoReconnect::linkOpened(const QString& address, quint16 port) {
    pause_.stop();
    abandonAttempt();
    address_ = address;
    port_ = port;
    schedule_.opened(now());
}

ReconnectSchedule::Loss AutoReconnect::linkLost() {
    // The next startAttempt raises this to 1.
    attempt_ = 0;
    return schedule_.lost(now());
}

void AutoReconnect::retryLater() {
    pause_.start(schedule_.nextPauseSeconds() * msPerSecond_);
}

void AutoReconnect::stop() {
    pause_.stop();
    abandonAttempt();
    schedule_.restart();
}

bool AutoReconnect::isActive() const {
    return pause_.isActive() || sock_ >= 0;
}

void AutoReconnect::startAttempt() {
    ++attempt_;
    sock_ = rsock::createReceiverSocket();
    if (sock_ < 0) {
        failAttempt(rsock::lastError());
        return;
    }
    switch (rsock::startConnect(sock_, address_, port_)) {
        case rsock::ConnectProgress::Connected:
            // An immediate connect takes the same path as a delayed one, so finishConnect runs for
            // both.
            checkAttempt();
            return;
        case rsock::ConnectProgress::Failed:
            failAttempt(rsock::lastError());
            return;
        case rsock::ConnectProgress::InProgress:
            break;
    }
    notifier_ = new QSocketNotifier(qintptr(sock_), QSocketNotifier::Write, this);
    connect(notifier_, &QSocketNotifier::activated, this, &AutoReconnect::checkAttempt);
    limit_.start();
}

void AutoReconnect::checkAttempt() {
    switch (rsock::finishConnect(sock_)) {
        case rsock::ConnectProgress::InProgress:
            return;
        case rsock::ConnectProgress::Failed:
            failAttempt(rsock::lastError());
            return;
        case rsock::ConnectProgress::Connected:
            break;
    }
    const int sock = sock_;
    // Cleared before abandonAttempt, which would otherwise close the socket being handed over.
    sock_ = -1;  // handed over, not closed
    abandonAttempt();
    emit connected(sock, attempt_);
}

void AutoReconnect::failAttempt(int error) {
    abandonAttempt();
    const int pause = schedule_.nextPauseSeconds();
    // Started before the signal goes out, so a slot that calls stop() also cancels this pause.
    pause_.start(pause * msPerSecond_);
    emit attemptFailed(attempt_, error, pause);
}

void AutoReconnect::abandonAttempt() {
    limit_.stop();
    // The notifier goes before the socket is closed, so it never watches a closed handle.
    delete notifier_;
    notifier_ = nullptr;
    if (sock_ >= 0) {
        rsock::closeSocket(sock_);
        sock_ = -1;
    }
}
