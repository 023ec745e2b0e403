#include "receiversession.h"

#include "commands.h"
#include "linkmessages.h"
#include "numberformat.h"
#include "pinghost.h"
#include "responseparse.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

ReceiverSession::ReceiverSession(QObject* parent)
    : QObject(parent), Timer(new PollTimer(PollIntervalMs, this)), link_(this) {
    connect(Timer, &PollTimer::timeout, this, &ReceiverSession::TimerTimer);
    connect(&link_, &ReceiverLink::reconnected, this, &ReceiverSession::reconnected);
    connect(&link_, &ReceiverLink::attemptFailed, this,
            [this](int attempt, int error, int nextPause) {
                log(linkmsg::attemptFailed(attempt, error, nextPause));
            });
    sinceLastLine_.start();
}

ReceiverSession::~ReceiverSession() {
    link_.close();
}

// --- The link ---

void ReceiverSession::Connect(const QString& address) {
    // Connect is the user's word: the automatic attempts stop, whatever comes of it.
    link_.stopReconnecting();
    const PingOutcome probe = probeHost(address, 2000);
    if (probe == PingOutcome::CannotStart) {
        emit connectFailed(
            QStringLiteral("Cannot start the ping program \"%1\".").arg(pingProgram()));
        return;
    }
    if (probe != PingOutcome::Reply) {
        emit connectFailed(
            address + QStringLiteral(" is unreachable, check IP address and network connections."));
        return;
    }
    emit logCleared();
    if (!WaitForPollIdle()) {
        return;
    }
    state_.setConnectStatus(QStringLiteral("NOT CONNECTED"), ReceiverState::PanelColour::Red);
    state_.setLinkUp(false);
    // After a lost link what the program believed of the source is stale; on a live link it
    // still holds, and the source is not asked again.
    if (std::exchange(linkLostSinceConnect_, false)) {
        state_.forgetSource();
    }
    if (const int error = link_.open(address, ReceiverPort); error != 0) {
        emit connectFailed(linkmsg::connectFailed(error));
        return;
    }
    state_.setConnectCaption(QStringLiteral("CONNECTED"));
    SendCommand(cmd::PowerOn);
    linkAddress_ = address;
    linkEstablished();
}

void ReceiverSession::linkEstablished() {
    state_.setConnectStatus(QStringLiteral("CONNECTED"), ReceiverState::PanelColour::Green);
    state_.linkEstablished();
    extraQueries_.restart();
    PollAllowed = true;
    Timer->setEnabled(true);
    link_.established(linkAddress_, ReceiverPort);
    state_.setLinkUp(true);
}

void ReceiverSession::endLink(int error) {
    if (!state_.linkUp()) {
        return;  // no link to lose: a socket that never connected fails as it always did
    }
    linkLostSinceConnect_ = true;
    const ReconnectSchedule::Loss loss = link_.lost(!closed_);
    Timer->setEnabled(false);  // no tick touches a socket until a new connection
    state_.setConnectStatus(QStringLiteral("NOT CONNECTED"), ReceiverState::PanelColour::Red);
    log(loss.closedAtOnce ? linkmsg::closedAtOnce() : linkmsg::lost(error));
    if (loss.warnTakenOver) {
        log(linkmsg::takenOver());
    }
    state_.setLinkUp(false);
}

void ReceiverSession::reconnected(int attempt) {
    if (closed_) {
        link_.close();
        return;
    }
    log(linkmsg::attemptConnected(attempt, linkAddress_));
    // No "PWON": a receiver back from a power cut stays as it is. Its source is asked again.
    state_.forgetSource();
    linkLostSinceConnect_ = false;
    linkEstablished();
}

void ReceiverSession::shutdown() {
    closed_ = true;
    Timer->setEnabled(false);
    link_.stopReconnecting();
    QThread::msleep(150);
    link_.close();
    state_.setLinkUp(false);
}

// --- The send path ---

bool ReceiverSession::WaitForPollIdle() {
    PollAllowed = false;
    // Only a later tick clears InTimer. Once the session has ended (which also stops the timer)
    // none will come, so the wait ends there and the caller goes no further.
    while (InTimer && !closed_ && Timer->isEnabled()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (closed_) {
        return false;
    }
    QThread::msleep(CommandPauseMs);
    return true;
}

void ReceiverSession::paceLine(const QByteArray& line) {
    const qint64 now = sinceLastLine_.elapsed();
    if (now < nextLineNotBeforeMs_) {
        QThread::msleep(quint64(nextLineNotBeforeMs_ - now));
    }
    nextLineNotBeforeMs_ =
        sinceLastLine_.elapsed() +
        (line == QByteArray(cmd::PowerOn.data()) + '\r' ? AfterPowerOnMs : LineSpacingMs);
}

bool ReceiverSession::SendCommand(const QString& text, Caller caller) {
    if (!WaitForPollIdle()) {
        return false;
    }
    // One command, one line: a line break (pasted, or from the settings file) would start a
    // second command the user never gave, so the command ends at the first one.
    const auto lineBreak =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    const QByteArray command = text.first(lineBreak - text.cbegin()).toLatin1();
    paceLine(command + '\r');
    const ReceiverLink::Outcome sent = link_.send(command + '\r');
    const bool ok = sent.count > 0;
    if (ok) {
        // What went on the wire: a character outside Latin-1 went as '?'.
        log(QStringLiteral(">>> ") + QString::fromLatin1(command));
    } else {
        if (sent.endsLink) {
            endLink(sent.error);  // shown before the box, which waits for the user
        }
        if (caller == Caller::Window) {
            emit commandFailed(sent.error);
        } else {
            log(QStringLiteral("Send socket error = ") + QString::number(sent.error));
        }
    }
    PollAllowed = true;
    return ok;
}

bool ReceiverSession::SendSourceCommand(const QString& text, Caller caller) {
    const bool sent = SendCommand(text, caller);
    state_.forgetSource();
    state_.clearStatusTexts();
    return sent;
}

bool ReceiverSession::SendCommands(const QStringList& lines, Caller caller) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!SendCommand(lines[i], caller)) {
            dropRest(lines.mid(i + 1));
            return false;
        }
    }
    return true;
}

void ReceiverSession::dropRest(const QStringList& lines) {
    // After the session has ended nothing is sent, and nobody is told.
    if (!lines.isEmpty() && !closed_) {
        log(linkmsg::notSent(lines));
    }
}

// --- The poll ---

void ReceiverSession::TimerTimer() {
    InTimer = true;
    // A tick that starts while another is still dispatching lines further down the stack only
    // flips the phase and clears InTimer; that is what lets a waiting command send go ahead.
    const bool nested = timerDepth_ > 0;
    ++timerDepth_;
    if (PollAllowed && !nested) {
        if (Timer->Tag != 0) {
            readTick();
        } else {
            queryTick();
        }
    }
    Timer->Tag = (Timer->Tag + 1) % 2;
    --timerDepth_;
    InTimer = false;
}

void ReceiverSession::readTick() {
    const ReceiverLink::Outcome read = link_.receive();
    log(QString::number(read.count));
    if (read.endsLink) {
        endLink(read.error);
        return;
    }
    link_.takeLines(
        [this](const QByteArray& line) {
            try {
                HandleResponse(line);
            } catch (...) {
                // A line that cannot be handled is dropped; the rest of the read goes on.
            }
        },
        [this] { log(QStringLiteral("(over-long line dropped)")); });
}

void ReceiverSession::HandleResponse(const QByteArray& line) {
    link_.answered();
    log(QStringLiteral("<<< ") + response::toText(response::cutAtNul(line)));
    state_.HandleResponse(line);
    QCoreApplication::processEvents();
}

void ReceiverSession::queryTick() {
    // Every condition is read before the first query goes out; the tick changes none of them.
    const TSource source = state_.currentSource();
    const bool networkSource = source == srcUSB || source == srcMServer;
    const struct {
        QLatin1StringView query;
        bool due;
    } queries[] = {
        {cmd::QuerySource, source == srcUndefined},
        {cmd::QueryDisc, state_.needBDStatus()},
        {cmd::QueryVolume, state_.needVolume()},
        {cmd::QueryMute, state_.muteState() == 0},
        {cmd::QueryBand, source == srcAM || source == srcFM},
        {cmd::QueryDabText, source == srcDAB},
        {cmd::DisplayRows, state_.needNSE() && networkSource},
        {cmd::QueryFrequency, source == srcTuner},
    };
    for (const auto& query : queries) {
        if (query.due && link_.hasSocket()) {  // a lost link ends the tick
            SendQuery(QByteArray(query.query.data(), query.query.size()) + '\r');
        }
    }
    // After the poll's own queries, at most one about the receiver's other state. It asks the
    // receiver's latest, so it goes last.
    const QLatin1StringView extra = extraQueries_.take(state_);
    if (!extra.isEmpty() && link_.hasSocket()) {
        SendQuery(QByteArray(extra.data(), extra.size()) + '\r');
    }
}

void ReceiverSession::SendQuery(const QByteArray& line) {
    paceLine(line);
    const ReceiverLink::Outcome sent = link_.send(line);
    if (sent.count > 0) {
        log(QStringLiteral(">>> ") + response::toText(response::trimControl(line)));
        return;
    }
    log(QStringLiteral(">>> socket error : ") + QString::number(sent.error));
    if (sent.endsLink) {
        endLink(sent.error);
    }
}

// --- What the buttons, keys and the desktop ask for ---

void ReceiverSession::volumeUp(Caller caller) {
    SendCommands({cmd::MuteOff, cmd::VolumeUp}, caller);
    state_.setNeedVolume(true);
}

void ReceiverSession::volumeDown(Caller caller) {
    SendCommands({cmd::VolumeDown, cmd::MuteOff}, caller);
    state_.setNeedVolume(true);
}

void ReceiverSession::setMasterVolume(int level, Caller caller) {
    // The receiver's absolute volume takes two digits, 00 to 98.
    SendCommand(
        cmd::VolumeSet + QStringLiteral("%1").arg(qBound(0, level, 98), 2, 10, QLatin1Char('0')),
        caller);
    state_.setNeedVolume(true);
}

void ReceiverSession::toggleMute(Caller caller) {
    const qint32 muteOnEntry = state_.muteState();
    if (muteOnEntry == 2) {
        SendCommand(cmd::MuteOn, caller);
        state_.setStatusText(0, QStringLiteral("MUTE"));
        state_.setMuteState(0);
    } else if (muteOnEntry == 1) {
        SendCommand(cmd::MuteOff, caller);
        state_.setStatusText(0, QString::fromLatin1(TSourceName[state_.currentSource()]));
        state_.setMuteState(0);
    }
}

void ReceiverSession::standby(Caller caller) {
    SendCommand(cmd::PowerStandby, caller);
}

void ReceiverSession::selectSource(const QString& command, Caller caller) {
    SendSourceCommand(command, caller);
}

void ReceiverSession::selectTunerBand(const QString& bandCommand, Caller caller) {
    if (SendSourceCommand(cmd::SourceTuner, caller)) {
        SendCommand(bandCommand, caller);
    } else {
        dropRest({bandCommand});
    }
}

void ReceiverSession::play(Caller caller) {
    SendCommand(state_.currentSource() == srcCD ? cmd::DiscPlay : cmd::NetPlay, caller);
    state_.setNeedNSE(true);
    state_.setPlaying(true);
}

void ReceiverSession::stop(Caller caller) {
    if (state_.currentSource() == srcCD) {
        SendCommand(cmd::DiscStop, caller);
    } else {
        SendCommands({cmd::NetStop, cmd::NetStopped}, caller);
    }
    state_.setNeedNSE(false);
    state_.setPlaying(false);
}

void ReceiverSession::next(Caller caller) {
    if (state_.currentSource() == srcCD) {
        SendCommand(cmd::DiscSkipNext, caller);
    } else {
        SendCommands({cmd::NetSkipNext, cmd::NetPlay}, caller);
    }
}

void ReceiverSession::previous(Caller caller) {
    if (state_.currentSource() == srcCD) {
        SendCommand(cmd::DiscSkipPrevious, caller);
    } else {
        SendCommands({cmd::NetStop, cmd::NetSkipPrevious, cmd::NetSkipPrevious, cmd::NetPlay},
                     caller);
    }
}

void ReceiverSession::random(Caller caller) {
    SendCommand(cmd::NetRandom, caller);
}

void ReceiverSession::tuneUp(Caller caller) {
    const TSource source = state_.currentSource();
    if (source == srcAM || source == srcFM) {
        SendCommand(cmd::TuneUp, caller);
    } else if (source == srcDAB) {
        SendCommand(cmd::DabStationUp, caller);
    }
}

void ReceiverSession::tuneDown(Caller caller) {
    const TSource source = state_.currentSource();
    if (source == srcAM || source == srcFM) {
        SendCommand(cmd::TuneDown, caller);
    } else if (source == srcDAB) {
        SendCommand(cmd::DabStationDown, caller);
    }
}

void ReceiverSession::displayKey(const QString& command, Caller caller) {
    SendCommands({command, cmd::DisplayRows}, caller);
}

void ReceiverSession::displayEnter(Caller caller) {
    displayKey(cmd::DisplayEnter, caller);
    state_.setNeedNSE(true);
}

void ReceiverSession::tuneStation(const QString& band, const QString& frequency, Caller caller) {
    QStringList lines;
    if (band == QLatin1String("AM")) {
        lines << cmd::BandAM;
    }
    if (band == QLatin1String("FM")) {
        lines << cmd::BandFM;
    }
    if (band == QLatin1String("DAB")) {
        lines << cmd::BandDAB << cmd::BandDAB + frequency;
    } else {
        lines << cmd::TunerManual;
        if (const std::optional<double> value = numfmt::parseDecimal(frequency)) {
            if (const std::optional<QString> digits = numfmt::tuneFrequencyDigits(*value)) {
                lines << cmd::TuneFrequency + *digits;
            }
        }
    }
    if (!SendSourceCommand(cmd::SourceTuner, caller)) {
        dropRest(lines);
        return;
    }
    {
        // The tuner report is read by a poll tick up to 600 ms after the command. Each pass
        // handles events until the next beat of a 30 ms clock, so the wait lasts about 3 s
        // however many other events (mouse moves, other timers) come in meanwhile.
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        bool beatCame = false;
        connect(&beat, &QTimer::timeout, &beat, [&beatCame] { beatCame = true; });
        beat.start(30);
        for (int pass = 0; state_.currentSource() != srcTuner && pass <= 100 && !closed_; ++pass) {
            beatCame = false;
            while (!beatCame && state_.currentSource() != srcTuner && !closed_) {
                QCoreApplication::processEvents(QEventLoop::AllEvents |
                                                QEventLoop::WaitForMoreEvents);
            }
        }
    }
    if (state_.currentSource() == srcTuner) {
        SendCommands(lines, caller);
    }
}
