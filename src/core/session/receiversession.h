#pragma once

#include "extraqueries.h"
#include "heoslink.h"
#include "heosprotocol.h"
#include "nowplaying.h"
#include "pinghost.h"
#include "receiverlink.h"
#include "receiverstate.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// One receiver as the program knows it: the link to it, the send path every command takes, the
// poll that keeps the program's belief in step, and that belief (the state). Windows, pages and
// the desktop's services are views: they read the state, ask the session to act and hear what
// happened through its signals; none of them touches the link.
//
// Nothing here waits: every command is queued and goes out on a timer, after the poll has let
// go of the link and the pause before every command; a read waits for the receiver's bytes on a
// socket event. The order and the spacing of everything on the wire are those of a program that
// sends one command at a time, in order, and polls in between.
class ReceiverSession : public QObject {
    Q_OBJECT
public:
    // Who asked for a command: a failure to send is shown to the window's user in a box (the
    // window hears commandFailed) and only logged for the desktop, which cannot answer a box.
    enum class Caller { Window, Desktop };

    static constexpr int PollIntervalMs = 300;
    static constexpr int CommandPauseMs = 100;   // before every command line
    static constexpr int LineSpacingMs = 50;     // at least between two lines sent
    static constexpr int AfterPowerOnMs = 1000;  // before the first line after "PWON"
    static constexpr int ProbeTimeoutMs = 2000;  // the reachability probe before a connect
    static constexpr int TunerWaitMs = 3000;     // how long tuning a preset waits for the tuner

    explicit ReceiverSession(QObject* parent = nullptr);
    ~ReceiverSession() override;

    ReceiverState& state() { return state_; }
    const ReceiverState& state() const { return state_; }
    // What the receiver plays, from its network display or its port-1255 interface.
    NowPlaying& nowPlaying() { return nowPlaying_; }
    const NowPlaying& nowPlaying() const { return nowPlaying_; }

    // --- Settings ---
    void setPort(quint16 port) { ReceiverPort = port; }
    quint16 port() const { return ReceiverPort; }
    // The receiver's port-1255 interface (0: never asked) and its web server's port, where
    // older receivers keep the cover.
    void setHeosPort(quint16 port) { heosPort_ = port; }
    quint16 heosPort() const { return heosPort_; }
    void setCoverArtPort(quint16 port) { coverArtPort_ = port; }
    quint16 coverArtPort() const { return coverArtPort_; }
    // The port-1255 connection is up.
    bool heosUp() const { return heosLink_.isUp(); }
    void setAutoReconnect(bool on) { link_.setAutoReconnect(on); }
    bool autoReconnects() const { return link_.autoReconnects(); }
    // Tests run the reconnect schedule faster: this many milliseconds make one of its seconds.
    void setReconnectSecond(int milliseconds) { link_.setScheduleSecond(milliseconds); }

    // --- The link ---
    // Probes the address with ping, then, in turn with the commands, connects and switches the
    // receiver on. A failure is told through connectFailed().
    void Connect(const QString& address);
    // A Connect is under way (probing or connecting).
    bool isConnecting() const { return probe_.isRunning() || connectQueued_; }
    // The program ends: the poll, the queued commands and the attempts stop, the connection is
    // let go.
    void shutdown();
    bool hasSocket() const { return link_.hasSocket(); }
    // Where the link is, or was last, made.
    QString address() const { return linkAddress_; }
    QByteArray partialLine() const { return link_.partialLine(); }

    // --- The send path ---
    // Queues one command line; it goes out after the poll has let go of the link and the pause
    // before every command. A failure is reported as `caller` needs.
    void SendCommand(const QString& text, Caller caller = Caller::Window);
    // A source command: sent, then the source is asked again and the status bar emptied.
    void SendSourceCommand(const QString& text, Caller caller = Caller::Window);
    // The lines in order, as one button's; once one fails, the rest are not sent (and the log
    // says so).
    void SendCommands(const QStringList& lines, Caller caller = Caller::Window);
    // Stops the poll from touching the link while a dialog is open; allowPoll() lets it go on.
    void suspendPoll() { PollAllowed = false; }
    void allowPoll();
    // A command is queued or on its way.
    bool isSending() const { return current_ != nullptr || !queue_.isEmpty(); }
    // One line in the diagnostic log.
    void log(const QString& text) { emit logLine(text); }

    // --- What the buttons, keys and the desktop ask for ---
    void volumeUp(Caller caller = Caller::Window);
    void volumeDown(Caller caller = Caller::Window);
    // The level on the receiver's 0 to 98 scale. A level not yet sent is replaced by a newer one.
    void setMasterVolume(int level, Caller caller = Caller::Window);
    // A wheel turned by whole notches, up when positive. One notch that finds the link free goes
    // out as one step ("MVUP", "MVDOWN"); the notches that come while a command or a tick holds
    // the link are summed and go out as one level: the last reported level, plus 0.5 dB for each
    // of them and for each step sent since that report, never above the reported limit.
    void scrollVolume(int notches, Caller caller = Caller::Window);
    void toggleMute(Caller caller = Caller::Window);
    void standby(Caller caller = Caller::Window);
    // Quick select 1 to 5 ("MSQUICK3", or "MSSMART3" where the receiver calls it smart select):
    // recalled, or the receiver's present settings stored in it ("MSQUICK3 MEMORY").
    void recallQuickSelect(int preset, Caller caller = Caller::Window);
    void storeQuickSelect(int preset, Caller caller = Caller::Window);
    // A source button: "SICD", "SIUSB", "SISERVER", "SIIRADIO".
    void selectSource(const QString& command, Caller caller = Caller::Window);
    // Any input of the receiver's by its code ("SAT/CBL", "NET", "BT"): "SI" and the code, sent as
    // a source button's command. A code that is no input code is not sent.
    void selectInput(const QByteArray& code, Caller caller = Caller::Window);
    // A tuner band: the tuner, then the band command ("TMDA", "TMANFM", "TMANAM").
    void selectTunerBand(const QString& bandCommand, Caller caller = Caller::Window);
    void play(Caller caller = Caller::Window);
    void stop(Caller caller = Caller::Window);
    void next(Caller caller = Caller::Window);
    void previous(Caller caller = Caller::Window);
    void random(Caller caller = Caller::Window);
    void tuneUp(Caller caller = Caller::Window);
    void tuneDown(Caller caller = Caller::Window);
    // The "Now Playing" buttons: through the port-1255 interface while it is up and knows the
    // receiver's player, else the transport commands above.
    void nowPlayingPrevious(Caller caller = Caller::Window);
    void nowPlayingPlayPause(Caller caller = Caller::Window);
    void nowPlayingStop(Caller caller = Caller::Window);
    void nowPlayingNext(Caller caller = Caller::Window);
    // Sets the play state through the port-1255 interface; false when it is not up.
    bool sendPlayState(NowPlaying::PlayState state);
    // A key of the network display ("NS90", ...), with the page asked again after it.
    void displayKey(const QString& command, Caller caller = Caller::Window);
    void displayEnter(Caller caller = Caller::Window);
    // Switches the receiver to its tuner, waits up to about 3 s for it to report the tuner, then
    // tunes the band and frequency (AM, FM) or the DAB station; tuningDone() follows.
    void tuneStation(const QString& band, const QString& frequency, Caller caller = Caller::Window);
    bool isTuning() const { return tuning_.isActive() || tuningSent_; }

    // --- The poll ---
    // A query tick and a read tick in turn, every 300 ms from a connect until the link is lost.
    void setPollTimerActive(bool active);
    bool pollTimerActive() const { return pollTimer_.isActive(); }
    // One tick now: a query tick when Tag is 0, a read tick when 1; the tick flips Tag when it
    // ends. A tick that falls while a command or another tick is under way runs once that ends.
    void TimerTimer();
    int Tag = 0;
    bool inTimer() const { return InTimer; }
    bool pollAllowed() const { return PollAllowed; }
    const ExtraQueries& extraQueries() const { return extraQueries_; }
    // The receiver has left zone 2's or 3's status query unanswered too often on this link: it
    // has no such zone.
    bool zoneGivenUp(int zone) const {
        return extraQueries_.givenUp(ReceiverState::zoneReport(zone), state_);
    }

signals:
    void logLine(const QString& text);
    void logCleared();
    // Connect failed; the text is what the user is told.
    void connectFailed(const QString& text);
    // A command of the window's could not be sent; the code is the system's. The next command
    // waits until every receiver of this signal has returned.
    void commandFailed(int error);
    void tuningDone();
    // A tick of the poll came (it may run later, or leave the link alone).
    void pollTicked();

private:
    // One line of a queued command, and what happens once it has gone out or failed.
    struct Step {
        QString line;
        std::function<void(bool sent)> after;
    };
    // A queued command: its lines are planned when its turn comes, from the state then, as a
    // button's handler reads it when it runs.
    struct Job {
        std::function<QList<Step>()> plan;
        Caller caller = Caller::Window;
        quint64 losses = 0;    // link losses before it was queued
        bool connect = false;  // Connect's own turn: the new link, then "PWON"
        QString address;
        bool volume = false;  // a level the desktop set; a newer one replaces it until it starts
        int notches = 0;      // a wheel's notches; more are added to it until it starts
        QList<Step> steps;
    };

    void enqueue(Job* job, bool first = false);
    void enqueueSteps(QList<Step> steps, Caller caller);
    void enqueuePlan(std::function<QList<Step>()> plan, Caller caller);
    static QList<Step> stepsOf(const QStringList& lines);
    QList<Step> scrollSteps(int notches);
    // What follows a wheel's step ("MVUP" +1, "MVDOWN" -1) once it has gone out or failed.
    std::function<void(bool)> stepSent(int step);
    // After the pause before a command, `then` runs.
    void afterCommandPause(std::function<void()> then);
    // Starts the next queued command when neither a tick nor a command is under way.
    void kick();
    void startJob();
    void nextStep();
    void sendStep();
    void finishJob();
    void dropRest();
    void connectTurn();
    // Holds a line back until the receiver can take it: 50 ms after the last, 1 s after "PWON".
    qint64 lineWaitMs() const;
    void lineSent(const QByteArray& line);

    void pollTimerFired();
    void runTick();
    void endTick();
    void readTick();
    void readDone(const ReceiverLink::Outcome& read);
    void queryTick();
    void sendNextQuery();
    bool SendQuery(const QByteArray& line);
    void HandleResponse(const QByteArray& line);

    // What every successful connect resets, by Connect or by an automatic reconnect.
    void linkEstablished();
    // A read or a send found the connection gone (error 0: the receiver closed it).
    void endLink(int error);
    void reconnected(int attempt);
    void tuningWaitOver();
    // Now playing from the network display's rows, while no port-1255 player is known.
    void nowPlayingFromDisplay();
    void displayControls();
    bool interfacePlayer() const { return heosLink_.isUp() && heosTalk_.pid().has_value(); }

    ReceiverState state_;
    NowPlaying nowPlaying_;
    heos::Conversation heosTalk_;
    HeosLink heosLink_;
    quint16 heosPort_ = 1255;
    quint16 coverArtPort_ = 80;
    ReceiverLink link_;
    ExtraQueries extraQueries_;
    PingProbe probe_;
    quint16 ReceiverPort = 23;

    // The poll.
    QTimer pollTimer_;
    bool InTimer = false;
    bool PollAllowed = true;
    bool tickDue_ = false;       // a tick fell while the link was busy
    QList<QByteArray> queries_;  // the query tick's lines still to go
    QTimer queryPace_;

    // The send path.
    QList<Job*> queue_;
    Job* current_ = nullptr;
    QTimer commandPause_;
    std::function<void()> afterPause_;
    QTimer linePace_;
    bool inStep_ = false;  // a step's failure is being reported (a box may be up)
    bool connectQueued_ = false;
    QElapsedTimer sinceStart_;
    qint64 nextLineNotBeforeMs_ = 0;

    // Half-decibel steps sent by the wheel since the receiver last reported its level.
    int unreportedNotches_ = 0;

    // The link's history.
    bool closed_ = false;
    bool linkLostSinceConnect_ = false;
    bool linkByAttempt_ = false;  // the link up (or last up) was made by an automatic attempt
    quint64 losses_ = 0;
    QString linkAddress_;  // where the link was made; the automatic reconnect goes there again

    // Tuning a preset: waiting for the receiver to report its tuner.
    QTimer tuning_;
    QStringList tuningLines_;
    Caller tuningCaller_ = Caller::Window;
    bool tuningSent_ = false;
};
