/*
 * Keeps one control connection to the receiver, waiting on socket notifiers and single-shot
 * timers. Every connect starts in startOpen and ends in finishOpen, where attempt_ tells a
 * requested open (0) from an automatic attempt. A read begins with startRead and reports through
 * readDone, after which takeLines cuts the bytes into lines. established stores the address that
 * lost and attemptNow need for getting back.
 */
#include "receiverlink.h"

#include "receiversocket.h"

#include <QSocketNotifier>

#include <cerrno>

ReceiverLink::ReceiverLink(QObject* parent) : QObject(parent), RxBuffer(ReadBufferSize, '\0') {
    clock_.start();
    openLimit_.setSingleShot(true);
    readLimit_.setSingleShot(true);
    readLimit_.setInterval(ReadWaitMs);
    pause_.setSingleShot(true);
    // A connect that takes too long ends like any other failed one, with ETIMEDOUT as its error.
    connect(&openLimit_, &QTimer::timeout, this, [this] { finishOpen(ETIMEDOUT); });
    connect(&readLimit_, &QTimer::timeout, this, [this] {
        // Nothing came: the read ends as an empty one.
        stopReading();
        // Makes takeLines return at once after a read that timed out.
        lastCount_ = -1;
        emit readDone({-1, EAGAIN, false});
    });
    connect(&pause_, &QTimer::timeout, this, &ReceiverLink::attemptNow);
}

ReceiverLink::~ReceiverLink() {
    stopReading();
    stopOpening();
    close();
}

// --- Opening ---

void ReceiverLink::open(const QString& address, quint16 port) {
    // Connect is the user's word: the automatic attempts stop, whatever comes of it.
    stopReconnecting();
    startOpen(address, port, ConnectLimitMs);
}

void ReceiverLink::startOpen(const QString& address, quint16 port, int limitMs) {
    stopReading();
    stopOpening();
    // Receivers take one control connection at a time: let the old one go before the new one.
    close();
    Sock = rsock::createReceiverSocket();
    // Bytes of a line the previous link never finished belong to no line of this one.
    RxLine = LineFramer();
    // Covers the time before a write notifier exists. If the connect settles at once, finishOpen
    // resets this through stopOpening.
    openingNow_ = true;
    switch (rsock::startConnect(Sock, address, port)) {
        case rsock::ConnectProgress::Connected:
            finishOpen(0);
            return;
        case rsock::ConnectProgress::Failed:
            finishOpen(rsock::lastError());
            return;
        case rsock::ConnectProgress::InProgress:
            break;
    }
    openingNow_ = false;
    // A socket turns writable when its connect has succeeded or failed; checkConnect finds out
    // which.
    writeNotifier_ = new QSocketNotifier(qintptr(Sock), QSocketNotifier::Write, this);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &ReceiverLink::checkConnect);
    openLimit_.start(limitMs);
}

void ReceiverLink::checkConnect() {
    switch (rsock::finishConnect(Sock)) {
        case rsock::ConnectProgress::InProgress:
            return;  // woken too early; the notifier stays
        case rsock::ConnectProgress::Failed:
            finishOpen(rsock::lastError());
            return;
        case rsock::ConnectProgress::Connected:
            finishOpen(0);
            return;
    }
}

// Stops the notifier and the limit first, so that one connect cannot report a second result. A
// requested open that failed leaves its socket in place until the next close or startOpen.
void ReceiverLink::finishOpen(int error) {
    stopOpening();
    if (attempt_ == 0) {
        if (error == 0) {
            emit opened();
        } else {
            emit openFailed(error);
        }
        return;
    }
    if (error == 0) {
        emit reconnected(attempt_);
        return;
    }
    close();
    const int pause = schedule_.nextPauseSeconds();
    // Started before the signal, so a handler that calls open or stopReconnecting cancels this
    // pause.
    pause_.start(pause * scheduleSecondMs_);
    emit attemptFailed(attempt_, error, pause);
}

void ReceiverLink::stopOpening() {
    openingNow_ = false;
    openLimit_.stop();
    delete writeNotifier_;
    writeNotifier_ = nullptr;
}

void ReceiverLink::close() {
    stopReading();
    stopOpening();
    // A negative Sock means there is none, which makes repeated calls harmless.
    if (Sock >= 0) {
        rsock::shutdownReceive(Sock);
        rsock::closeSocket(Sock);
        Sock = -1;
    }
}

// --- Sending and reading ---

ReceiverLink::Outcome ReceiverLink::send(const QByteArray& line) {
    Outcome outcome;
    outcome.count = rsock::sendAll(Sock, line);
    if (outcome.count < 0) {
        outcome.error = rsock::lastError();
        outcome.endsLink = rsock::sendEndsLink(outcome.count, outcome.error);
    }
    return outcome;
}

void ReceiverLink::startRead() {
    // Keeps takeLines from handing out bytes of an earlier read. If data is already waiting,
    // readDone is emitted before startRead returns.
    lastCount_ = 0;
    readNow();
}

void ReceiverLink::readNow() {
    const qint64 count = rsock::receive(Sock, RxBuffer.data(), RxBuffer.size());
    const int error = count < 0 ? rsock::lastError() : 0;
    if (count < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) {
        // A wake without data keeps the notifier and the running limit, so it does not lengthen
        // the wait.
        if (!readNotifier_) {
            // Nothing yet: the first bytes within the wait end the read.
            readNotifier_ = new QSocketNotifier(qintptr(Sock), QSocketNotifier::Read, this);
            connect(readNotifier_, &QSocketNotifier::activated, this, &ReceiverLink::readNow);
            readLimit_.start();
        }
        return;
    }
    // Ends the wait before the signal, so a handler may start the next read at once.
    stopReading();
    lastCount_ = count;
    emit readDone({count, error, rsock::readEndsLink(count, error)});
}

void ReceiverLink::stopReading() {
    readLimit_.stop();
    delete readNotifier_;
    readNotifier_ = nullptr;
}

void ReceiverLink::takeLines(const std::function<void(const QByteArray&)>& onLine,
                             const std::function<void()>& onDropped) {
    if (lastCount_ <= 0) {
        return;
    }
    // The count is taken and zeroed before feeding, so a line handler that calls back in here
    // cannot get the same bytes twice. An unfinished line stays in RxLine for the next read.
    const qint64 count = lastCount_;
    lastCount_ = 0;
    RxLine.feed(RxBuffer.constData(), count, onLine, onDropped);
}

// --- Getting back to the receiver ---

void ReceiverLink::established(const QString& address, quint16 port) {
    address_ = address;
    port_ = port;
    pause_.stop();
    // Ends the run of attempts; without this, the result of a later requested open would be
    // reported as an attempt's.
    attempt_ = 0;
    schedule_.opened(scheduleNow());
}

ReconnectSchedule::Loss ReceiverLink::lost(bool retry) {
    ReconnectSchedule::Loss loss = schedule_.lost(scheduleNow());
    // The numbering starts over, so the first attempt after this loss is 1.
    attempt_ = 0;
    close();
    // Without retry, automatic reconnecting or a stored address, the loss is only recorded and no
    // pause starts.
    if (retry && autoReconnect_ && !address_.isEmpty()) {
        loss.nextPauseSeconds = schedule_.nextPauseSeconds();
        pause_.start(loss.nextPauseSeconds * scheduleSecondMs_);
    }
    return loss;
}

void ReceiverLink::attemptNow() {
    // Counted before the connect starts, because finishOpen may run inside startOpen and needs a
    // number above 0 to treat the result as an attempt's.
    ++attempt_;
    startOpen(address_, port_, AttemptLimitMs);
}

void ReceiverLink::stopReconnecting() {
    pause_.stop();
    // An open the user asked for has attempt_ 0 and is not closed here.
    if (attempt_ > 0 && isOpening()) {
        close();  // the attempt under way is abandoned
    }
    attempt_ = 0;
    schedule_.restart();
}
