#include "receiversession.h"

#include "commands.h"
#include "linkmessages.h"
#include "numberformat.h"
#include "responseparse.h"

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
// Where a receiver before about 2016 keeps the cover of what its network source plays.
constexpr QLatin1StringView DisplayCoverPath("/NetAudio/art.asp-jpg");
}  // namespace

ReceiverSession::ReceiverSession(QObject* parent)
    : QObject(parent),
      heosTalk_(nowPlaying_, [this](const QString& text) { log(text); }),
      heosLink_(heosTalk_),
      link_(this),
      probe_(this) {
    pollTimer_.setInterval(PollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &ReceiverSession::TimerTimer);
    for (QTimer* timer : {&commandPause_, &linePace_, &queryPace_, &tuning_}) {
        timer->setSingleShot(true);
    }
    // A command waits 100 ms exactly, not to the coarse timers' 5 %.
    commandPause_.setTimerType(Qt::PreciseTimer);
    linePace_.setTimerType(Qt::PreciseTimer);
    queryPace_.setTimerType(Qt::PreciseTimer);
    connect(&commandPause_, &QTimer::timeout, this, [this] {
        if (auto then = std::exchange(afterPause_, nullptr)) {
            then();
        }
    });
    connect(&linePace_, &QTimer::timeout, this, &ReceiverSession::sendStep);
    connect(&queryPace_, &QTimer::timeout, this, &ReceiverSession::sendNextQuery);
    connect(&tuning_, &QTimer::timeout, this, &ReceiverSession::tuningWaitOver);
    connect(&state_, &ReceiverState::changed, this, [this](ReceiverState::Changes what) {
        if (what & ReceiverState::Volume) {
            unreportedNotches_ = 0;  // the receiver's own word on the level counts from here
        }
        if (tuning_.isActive() && (what & ReceiverState::Source) &&
            state_.currentSource() == srcTuner) {
            tuningWaitOver();
        }
    });
    connect(&state_, &ReceiverState::changed, this, [this](ReceiverState::Changes what) {
        if (what & ReceiverState::DisplayPage) {
            nowPlayingFromDisplay();
        }
        if (what & (ReceiverState::Controls | ReceiverState::Link)) {
            displayControls();
        }
    });
    connect(&heosLink_, &HeosLink::logLine, this, &ReceiverSession::log);
    connect(&heosLink_, &HeosLink::upChanged, this, [this](bool up) {
        if (!up) {
            // The display's rows (if the receiver sends them) speak again.
            nowPlaying_.clear();
            nowPlayingFromDisplay();
            displayControls();
        }
    });
    connect(&link_, &ReceiverLink::readDone, this, &ReceiverSession::readDone);
    connect(&link_, &ReceiverLink::opened, this, [this] {
        if (!current_ || !current_->connect) {
            return;
        }
        state_.setConnectCaption(QStringLiteral("CONNECTED"));
        linkAddress_ = current_->address;
        linkByAttempt_ = false;
        // "PWON" goes next, before anything queued meanwhile; the link counts as established
        // once it has gone out (or failed).
        auto* powerOn = new Job;
        powerOn->steps = {{cmd::PowerOn, [this](bool) { linkEstablished(); }}};
        powerOn->losses = losses_;
        enqueue(powerOn, true);
        connectQueued_ = false;
        finishJob();
    });
    connect(&link_, &ReceiverLink::openFailed, this, [this](int error) {
        if (!current_ || !current_->connect) {
            return;
        }
        // The panel stays red and the poll suspended until the next command or Connect.
        inStep_ = true;
        emit connectFailed(linkmsg::connectFailed(error));
        inStep_ = false;
        connectQueued_ = false;
        finishJob();
    });
    connect(&link_, &ReceiverLink::reconnected, this, &ReceiverSession::reconnected);
    connect(&link_, &ReceiverLink::attemptFailed, this,
            [this](int attempt, int error, int nextPause) {
                log(linkmsg::attemptFailed(attempt, error, nextPause));
            });
    sinceStart_.start();
}

ReceiverSession::~ReceiverSession() {
    qDeleteAll(queue_);
    delete current_;
}

// --- The link ---

void ReceiverSession::Connect(const QString& address) {
    if (closed_) {
        return;
    }
    // Connect is the user's word: the automatic attempts stop, whatever comes of it.
    link_.stopReconnecting();
    probe_.start(address, ProbeTimeoutMs, [this, address](PingOutcome probe) {
        if (probe == PingOutcome::CannotStart) {
            emit connectFailed(
                QStringLiteral("Cannot start the ping program \"%1\".").arg(pingProgram()));
            return;
        }
        if (probe != PingOutcome::Reply) {
            emit connectFailed(
                address +
                QStringLiteral(" is unreachable, check IP address and network connections."));
            return;
        }
        emit logCleared();
        auto* job = new Job;
        job->connect = true;
        job->address = address;
        connectQueued_ = true;
        enqueue(job);
    });
}

void ReceiverSession::connectTurn() {
    PollAllowed = false;
    afterCommandPause([this] {
        state_.setConnectStatus(QStringLiteral("NOT CONNECTED"), ReceiverState::PanelColour::Red);
        state_.setLinkUp(false);
        // After a lost link what the program believed of the source is stale; on a live link it
        // still holds, and the source is not asked again.
        if (std::exchange(linkLostSinceConnect_, false)) {
            state_.forgetSource();
        }
        link_.open(current_->address, ReceiverPort);
    });
}

void ReceiverSession::linkEstablished() {
    unreportedNotches_ = 0;
    state_.setConnectStatus(QStringLiteral("CONNECTED"), ReceiverState::PanelColour::Green);
    state_.linkEstablished();
    extraQueries_.restart();
    PollAllowed = true;
    if (!pollTimer_.isActive()) {
        pollTimer_.start();
    }
    link_.established(linkAddress_, ReceiverPort);
    state_.setLinkUp(true);
    // The port-1255 interface is asked at every connect; one that answered stays.
    if (heosLink_.address() != linkAddress_) {
        heosLink_.close();
        nowPlaying_.clear();
    }
    if (heosPort_ != 0 && !heosLink_.isUp() && !heosLink_.isOpening()) {
        heosLink_.open(linkAddress_, heosPort_);
    }
}

void ReceiverSession::endLink(int error) {
    if (!state_.linkUp()) {
        return;  // no link to lose: a socket that never connected fails as it always did
    }
    ++losses_;
    linkLostSinceConnect_ = true;
    const ReconnectSchedule::Loss loss = link_.lost(!closed_);
    pollTimer_.stop();  // no tick touches a socket until a new connection
    tickDue_ = false;
    state_.setConnectStatus(QStringLiteral("NOT CONNECTED"), ReceiverState::PanelColour::Red);
    QString said = loss.closedAtOnce ? linkmsg::closedAtOnce() : linkmsg::lost(error);
    // A link an attempt made that ends is one more attempt come to nothing: like a failed
    // attempt's line, its line names the pause before the next.
    if (linkByAttempt_ && loss.nextPauseSeconds > 0) {
        said += linkmsg::nextAttempt(loss.nextPauseSeconds);
    }
    log(said);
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
    linkByAttempt_ = true;
    linkEstablished();
}

void ReceiverSession::shutdown() {
    closed_ = true;
    pollTimer_.stop();
    tickDue_ = false;
    for (QTimer* timer : {&commandPause_, &linePace_, &queryPace_, &tuning_}) {
        timer->stop();
    }
    afterPause_ = nullptr;
    queries_.clear();
    qDeleteAll(queue_);
    queue_.clear();
    if (!inStep_) {
        delete current_;
        current_ = nullptr;
    }
    probe_.abandon();
    heosLink_.close();
    link_.stopReconnecting();
    QThread::msleep(150);
    link_.close();
    state_.setLinkUp(false);
}

// --- The send path ---

QList<ReceiverSession::Step> ReceiverSession::stepsOf(const QStringList& lines) {
    QList<Step> steps;
    for (const QString& line : lines) {
        steps.append({line, nullptr});
    }
    return steps;
}

void ReceiverSession::SendCommand(const QString& text, Caller caller) {
    enqueueSteps({{text, nullptr}}, caller);
}

void ReceiverSession::SendSourceCommand(const QString& text, Caller caller) {
    enqueueSteps({{text,
                   [this](bool) {
                       state_.forgetSource();
                       state_.clearStatusTexts();
                   }}},
                 caller);
}

void ReceiverSession::SendCommands(const QStringList& lines, Caller caller) {
    enqueueSteps(stepsOf(lines), caller);
}

void ReceiverSession::allowPoll() {
    PollAllowed = true;
    kick();
}

void ReceiverSession::enqueueSteps(QList<Step> steps, Caller caller) {
    enqueuePlan([steps = std::move(steps)] { return steps; }, caller);
}

void ReceiverSession::enqueuePlan(std::function<QList<Step>()> plan, Caller caller) {
    auto* job = new Job;
    job->plan = std::move(plan);
    job->caller = caller;
    enqueue(job);
}

void ReceiverSession::enqueue(Job* job, bool first) {
    if (closed_) {
        delete job;
        return;
    }
    if (!job->connect && !first) {
        job->losses = losses_;
    }
    if (first) {
        queue_.prepend(job);
    } else {
        queue_.append(job);
    }
    kick();
}

void ReceiverSession::kick() {
    if (closed_ || current_ || InTimer) {
        return;
    }
    if (!queue_.isEmpty()) {
        startJob();
        return;
    }
    if (tickDue_) {
        // The tick that fell while the link was busy runs now; the next one a full interval on.
        tickDue_ = false;
        if (pollTimer_.isActive()) {
            pollTimer_.start();
        }
        runTick();
    }
}

void ReceiverSession::startJob() {
    current_ = queue_.takeFirst();
    if (current_->connect) {
        connectTurn();
        return;
    }
    if (current_->plan) {
        current_->steps = current_->plan();
    }
    nextStep();
}

void ReceiverSession::afterCommandPause(std::function<void()> then) {
    afterPause_ = std::move(then);
    commandPause_.start(CommandPauseMs);
}

void ReceiverSession::nextStep() {
    if (current_->steps.isEmpty()) {
        finishJob();
        return;
    }
    // Nothing queued before a link was lost goes out afterwards, on a later link.
    if (current_->losses != losses_) {
        dropRest();
        return;
    }
    // The poll leaves the link alone from here until the line has gone.
    PollAllowed = false;
    afterCommandPause([this] { sendStep(); });
}

qint64 ReceiverSession::lineWaitMs() const {
    return std::max<qint64>(0, nextLineNotBeforeMs_ - sinceStart_.elapsed());
}

void ReceiverSession::lineSent(const QByteArray& line) {
    const bool powerOn = line == QByteArray(cmd::PowerOn.data(), cmd::PowerOn.size()) + '\r';
    nextLineNotBeforeMs_ = sinceStart_.elapsed() + (powerOn ? AfterPowerOnMs : LineSpacingMs);
}

void ReceiverSession::sendStep() {
    if (const qint64 wait = lineWaitMs(); wait > 0) {
        linePace_.start(int(wait));
        return;
    }
    const Step step = current_->steps.takeFirst();
    // One command, one line: a line break (pasted, or from the settings file) would start a
    // second command the user never gave, so the command ends at the first one.
    const QString& text = step.line;
    const auto lineBreak =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    const QByteArray line = text.first(lineBreak - text.cbegin()).toLatin1() + '\r';
    const ReceiverLink::Outcome sent = link_.send(line);
    const bool ok = sent.count > 0;
    if (ok) {
        // What went on the wire: a character outside Latin-1 went as '?'.
        log(QStringLiteral(">>> ") + QString::fromLatin1(line.chopped(1)));
        lineSent(line);
    } else {
        if (sent.endsLink) {
            endLink(sent.error);  // shown before the box, which waits for the user
        }
        inStep_ = true;
        if (current_->caller == Caller::Window) {
            emit commandFailed(sent.error);
        } else {
            log(QStringLiteral("Send socket error = ") + QString::number(sent.error));
        }
        inStep_ = false;
        if (closed_) {  // the program ended while the box was up
            delete std::exchange(current_, nullptr);
            return;
        }
    }
    PollAllowed = true;
    if (step.after) {
        step.after(ok);
    }
    if (ok) {
        nextStep();
    } else {
        dropRest();
    }
}

void ReceiverSession::dropRest() {
    QStringList lines;
    for (const Step& step : std::as_const(current_->steps)) {
        lines << step.line;
    }
    if (!lines.isEmpty() && !closed_) {
        log(linkmsg::notSent(lines));
    }
    const QList<Step> rest = std::exchange(current_->steps, {});
    for (const Step& step : rest) {
        if (step.after) {
            step.after(false);
        }
    }
    finishJob();
}

void ReceiverSession::finishJob() {
    delete std::exchange(current_, nullptr);
    kick();
}

// --- The poll ---

void ReceiverSession::setPollTimerActive(bool active) {
    if (!active) {
        pollTimer_.stop();
        tickDue_ = false;
    } else if (!pollTimer_.isActive()) {
        pollTimer_.start();
    }
}

void ReceiverSession::TimerTimer() {
    emit pollTicked();
    // The link is busy with a command or a tick: this tick comes once it is free.
    if (closed_ || current_ || InTimer) {
        tickDue_ = !closed_;
        return;
    }
    runTick();
}

void ReceiverSession::runTick() {
    if (!PollAllowed) {
        // A dialog is open, or the last connect failed: the phase goes on, the link is left alone.
        Tag = (Tag + 1) % 2;
        return;
    }
    InTimer = true;
    if (Tag != 0) {
        readTick();
    } else {
        queryTick();
    }
}

void ReceiverSession::endTick() {
    Tag = (Tag + 1) % 2;
    InTimer = false;
    kick();
}

void ReceiverSession::readTick() {
    link_.startRead();
}

void ReceiverSession::readDone(const ReceiverLink::Outcome& read) {
    if (!InTimer) {
        return;
    }
    log(QString::number(read.count));
    if (read.endsLink) {
        endLink(read.error);
    } else {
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
    endTick();
}

void ReceiverSession::HandleResponse(const QByteArray& line) {
    link_.answered();
    log(QStringLiteral("<<< ") + response::toText(response::cutAtNul(line)));
    state_.HandleResponse(line);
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
    queries_.clear();
    for (const auto& query : queries) {
        if (query.due) {
            queries_ << QByteArray(query.query.data(), query.query.size()) + '\r';
        }
    }
    // A report whose last asking went unanswered through the read tick since is given up: the
    // views hide its control.
    for (int report = 0; report < ReceiverState::ReportCount; ++report) {
        if (extraQueries_.givenUp(ReceiverState::Report(report), state_)) {
            state_.setUnanswered(ReceiverState::Report(report));
        }
    }
    // After the poll's own queries, at most one about the receiver's other state. It asks the
    // receiver's latest, so it goes last.
    if (const QLatin1StringView extra = extraQueries_.take(state_); !extra.isEmpty()) {
        queries_ << QByteArray(extra.data(), extra.size()) + '\r';
    }
    sendNextQuery();
}

void ReceiverSession::sendNextQuery() {
    while (!queries_.isEmpty()) {
        // A lost link ends the tick, and so does a dialog that opened meanwhile: the poll leaves
        // the link alone while it is open.
        if (!link_.hasSocket() || !PollAllowed) {
            queries_.clear();
            break;
        }
        if (const qint64 wait = lineWaitMs(); wait > 0) {
            queryPace_.start(int(wait));
            return;
        }
        SendQuery(queries_.takeFirst());
    }
    endTick();
}

bool ReceiverSession::SendQuery(const QByteArray& line) {
    const ReceiverLink::Outcome sent = link_.send(line);
    if (sent.count > 0) {
        log(QStringLiteral(">>> ") + response::toText(response::trimControl(line)));
        lineSent(line);
        return true;
    }
    log(QStringLiteral(">>> socket error : ") + QString::number(sent.error));
    if (sent.endsLink) {
        endLink(sent.error);
    }
    return false;
}

// --- What the buttons, keys and the desktop ask for ---

void ReceiverSession::volumeUp(Caller caller) {
    enqueueSteps(
        {{cmd::MuteOff, nullptr}, {cmd::VolumeUp, [this](bool) { state_.setNeedVolume(true); }}},
        caller);
}

void ReceiverSession::volumeDown(Caller caller) {
    enqueueSteps(
        {{cmd::VolumeDown, nullptr}, {cmd::MuteOff, [this](bool) { state_.setNeedVolume(true); }}},
        caller);
}

void ReceiverSession::setMasterVolume(int level, Caller caller) {
    // The receiver's absolute volume takes two digits, 00 to 98.
    const QString line =
        cmd::VolumeSet + QStringLiteral("%1").arg(qBound(0, level, 98), 2, 10, QLatin1Char('0'));
    const auto plan = [this, line] {
        return QList<Step>{{line, [this](bool) { state_.setNeedVolume(true); }}};
    };
    // A slider sends many levels: one not yet on its way gives way to the newest.
    if (!queue_.isEmpty() && queue_.last()->volume && queue_.last()->caller == caller) {
        queue_.last()->plan = plan;
        return;
    }
    auto* job = new Job;
    job->plan = plan;
    job->caller = caller;
    job->volume = true;
    enqueue(job);
}

std::function<void(bool)> ReceiverSession::stepSent(int step) {
    return [this, step](bool sent) {
        if (sent) {
            unreportedNotches_ += step;
        }
        state_.setNeedVolume(true);
    };
}

void ReceiverSession::scrollVolume(int notches, Caller caller) {
    if (notches == 0) {
        return;
    }
    // A notch that finds the link free is one step, at once.
    if (std::abs(notches) == 1 && !current_ && !InTimer && queue_.isEmpty()) {
        enqueueSteps({{notches > 0 ? cmd::VolumeUp : cmd::VolumeDown, stepSent(notches)}}, caller);
        return;
    }
    if (!queue_.isEmpty() && queue_.last()->notches != 0 && queue_.last()->caller == caller) {
        queue_.last()->notches += notches;
        return;
    }
    auto* job = new Job;
    job->caller = caller;
    job->notches = notches;
    job->plan = [this, job] { return scrollSteps(job->notches); };
    enqueue(job);
}

QList<ReceiverSession::Step> ReceiverSession::scrollSteps(int notches) {
    constexpr int TenthsPerNotch = 5;
    constexpr int MaxSteps = 10;  // without a reported level, a fast wheel's burst is bounded
    if (notches == 0) {
        return {};  // as many notches down as up
    }
    const std::optional<ReceiverLevel> level = state_.masterVolume();
    if (!level) {
        // No level to add to: the notches go as steps.
        const int sign = notches > 0 ? 1 : -1;
        QList<Step> steps;
        for (int i = 0; i < std::min(std::abs(notches), MaxSteps); ++i) {
            steps.append({sign > 0 ? cmd::VolumeUp : cmd::VolumeDown, stepSent(sign)});
        }
        return steps;
    }
    const int reported = level->minimum ? 0 : level->tenths;
    int top = ReceiverLevel::TopTenths;
    if (const std::optional<ReceiverLevel> limit = state_.volumeLimit(); limit && !limit->minimum) {
        top = std::min(top, limit->tenths);
    }
    const int target =
        std::clamp(reported + TenthsPerNotch * (unreportedNotches_ + notches), 0, top);
    const QString line = cmd::VolumeSet + ReceiverLevel::digitsOf(target);
    return {{line, [this, target, reported](bool sent) {
                 if (sent) {
                     // The level sent is what the next notches add to, until the receiver
                     // reports its own.
                     unreportedNotches_ = (target - reported) / TenthsPerNotch;
                 }
                 state_.setNeedVolume(true);
             }}};
}

void ReceiverSession::toggleMute(Caller caller) {
    enqueuePlan(
        [this]() -> QList<Step> {
            const qint32 muteOnEntry = state_.muteState();
            if (muteOnEntry == 2) {
                return {{cmd::MuteOn, [this](bool) {
                             state_.setStatusText(0, QStringLiteral("MUTE"));
                             state_.setMuteState(0);
                         }}};
            }
            if (muteOnEntry == 1) {
                return {{cmd::MuteOff, [this](bool) {
                             state_.setStatusText(
                                 0, QString::fromLatin1(TSourceName[state_.currentSource()]));
                             state_.setMuteState(0);
                         }}};
            }
            return {};
        },
        caller);
}

void ReceiverSession::standby(Caller caller) {
    SendCommand(cmd::PowerStandby, caller);
}

void ReceiverSession::recallQuickSelect(int preset, Caller caller) {
    SendCommand(QString(state_.smartSelect() ? cmd::SmartSelect : cmd::QuickSelect) +
                    QString::number(preset),
                caller);
}

void ReceiverSession::storeQuickSelect(int preset, Caller caller) {
    SendCommand(QString(state_.smartSelect() ? cmd::SmartSelect : cmd::QuickSelect) +
                    QString::number(preset) + QString(cmd::MemorySuffix),
                caller);
}

void ReceiverSession::selectSource(const QString& command, Caller caller) {
    SendSourceCommand(command, caller);
}

void ReceiverSession::selectInput(const QByteArray& code, Caller caller) {
    if (!isInputCode(code)) {
        log(QStringLiteral("No input code: ") + response::toText(response::trimControl(code)));
        return;
    }
    SendSourceCommand(cmd::SelectInput + QString::fromLatin1(code), caller);
}

void ReceiverSession::selectTunerBand(const QString& bandCommand, Caller caller) {
    enqueueSteps({{cmd::SourceTuner,
                   [this](bool) {
                       state_.forgetSource();
                       state_.clearStatusTexts();
                   }},
                  {bandCommand, nullptr}},
                 caller);
}

void ReceiverSession::play(Caller caller) {
    enqueuePlan(
        [this]() -> QList<Step> {
            return {{state_.currentSource() == srcCD ? cmd::DiscPlay : cmd::NetPlay, [this](bool) {
                         state_.setNeedNSE(true);
                         state_.setPlaying(true);
                     }}};
        },
        caller);
}

void ReceiverSession::stop(Caller caller) {
    enqueuePlan(
        [this]() -> QList<Step> {
            const auto stopped = [this](bool) {
                state_.setNeedNSE(false);
                state_.setPlaying(false);
            };
            if (state_.currentSource() == srcCD) {
                return {{cmd::DiscStop, stopped}};
            }
            return {{cmd::NetStop, nullptr}, {cmd::NetStopped, stopped}};
        },
        caller);
}

void ReceiverSession::next(Caller caller) {
    enqueuePlan(
        [this]() -> QList<Step> {
            if (state_.currentSource() == srcCD) {
                return stepsOf({cmd::DiscSkipNext});
            }
            return stepsOf({cmd::NetSkipNext, cmd::NetPlay});
        },
        caller);
}

void ReceiverSession::previous(Caller caller) {
    enqueuePlan(
        [this]() -> QList<Step> {
            if (state_.currentSource() == srcCD) {
                return stepsOf({cmd::DiscSkipPrevious});
            }
            return stepsOf(
                {cmd::NetStop, cmd::NetSkipPrevious, cmd::NetSkipPrevious, cmd::NetPlay});
        },
        caller);
}

void ReceiverSession::random(Caller caller) {
    SendCommand(cmd::NetRandom, caller);
}

void ReceiverSession::tuneUp(Caller caller) {
    enqueuePlan(
        [this]() -> QList<Step> {
            const TSource source = state_.currentSource();
            if (source == srcAM || source == srcFM) {
                return stepsOf({cmd::TuneUp});
            }
            if (source == srcDAB) {
                return stepsOf({cmd::DabStationUp});
            }
            return {};
        },
        caller);
}

void ReceiverSession::tuneDown(Caller caller) {
    enqueuePlan(
        [this]() -> QList<Step> {
            const TSource source = state_.currentSource();
            if (source == srcAM || source == srcFM) {
                return stepsOf({cmd::TuneDown});
            }
            if (source == srcDAB) {
                return stepsOf({cmd::DabStationDown});
            }
            return {};
        },
        caller);
}

void ReceiverSession::displayKey(const QString& command, Caller caller) {
    SendCommands({command, cmd::DisplayRows}, caller);
}

void ReceiverSession::displayEnter(Caller caller) {
    enqueueSteps({{cmd::DisplayEnter, nullptr},
                  {cmd::DisplayRows, [this](bool) { state_.setNeedNSE(true); }}},
                 caller);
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
    tuningLines_ = lines;
    tuningCaller_ = caller;
    tuningSent_ = true;
    enqueueSteps({{cmd::SourceTuner,
                   [this](bool sent) {
                       state_.forgetSource();
                       state_.clearStatusTexts();
                       if (!sent) {
                           // The tuning's own lines are not sent after the failed one.
                           if (!closed_) {
                               log(linkmsg::notSent(tuningLines_));
                           }
                           tuningSent_ = false;
                           emit tuningDone();
                           return;
                       }
                       // The receiver's report of its tuner comes with a later read tick.
                       tuning_.start(TunerWaitMs);
                   }}},
                 caller);
}

void ReceiverSession::tuningWaitOver() {
    tuning_.stop();
    if (state_.currentSource() != srcTuner) {
        tuningSent_ = false;
        emit tuningDone();
        return;
    }
    QList<Step> steps = stepsOf(tuningLines_);
    steps.last().after = [this](bool) {
        tuningSent_ = false;
        emit tuningDone();
    };
    enqueueSteps(steps, tuningCaller_);
}

// --- Now playing ---

void ReceiverSession::nowPlayingFromDisplay() {
    if (interfacePlayer()) {
        return;
    }
    const std::array<QString, 9>& rows = state_.nseLines();
    if (rows[0] != QLatin1String("NSE0Now Playing")) {
        return;  // a menu or a list: what played before is kept
    }
    // Rows 1 to 8 begin with an attribute byte after "NSEn".
    NowPlaying::Media media;
    media.title = rows[1].mid(5);
    media.artist = rows[2].mid(5);
    media.album = rows[4].mid(5);
    QUrl cover;
    if (!linkAddress_.isEmpty() && coverArtPort_ != 0) {
        cover.setScheme(QStringLiteral("http"));
        cover.setHost(linkAddress_);
        cover.setPort(coverArtPort_);
        cover.setPath(DisplayCoverPath);
    }
    nowPlaying_.setMedia(NowPlaying::Origin::Display, media,
                         media.title.isEmpty() ? QUrl() : cover);
    displayControls();
}

void ReceiverSession::displayControls() {
    if (interfacePlayer()) {
        return;
    }
    const bool possible = state_.linkUp() && state_.transportPossible();
    nowPlaying_.setControls(possible, possible, possible, possible);
}

bool ReceiverSession::sendPlayState(NowPlaying::PlayState playState) {
    if (!interfacePlayer()) {
        return false;
    }
    heosLink_.send(heosTalk_.setPlayStateCommand(playState));
    return true;
}

void ReceiverSession::nowPlayingPrevious(Caller caller) {
    if (interfacePlayer()) {
        heosLink_.send(heosTalk_.previousCommand());
    } else {
        previous(caller);
    }
}

void ReceiverSession::nowPlayingPlayPause(Caller caller) {
    if (interfacePlayer()) {
        sendPlayState(nowPlaying_.playState() == NowPlaying::PlayState::Play
                          ? NowPlaying::PlayState::Pause
                          : NowPlaying::PlayState::Play);
    } else if (state_.playing()) {
        stop(caller);  // the network display's sources have no pause
    } else {
        play(caller);
    }
}

void ReceiverSession::nowPlayingStop(Caller caller) {
    if (!sendPlayState(NowPlaying::PlayState::Stop)) {
        stop(caller);
    }
}

void ReceiverSession::nowPlayingNext(Caller caller) {
    if (interfacePlayer()) {
        heosLink_.send(heosTalk_.nextCommand());
    } else {
        next(caller);
    }
}
