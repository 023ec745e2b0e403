#pragma once

#include "extraqueries.h"
#include "polltimer.h"
#include "receiverlink.h"
#include "receiverstate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

// One receiver as the program knows it: the link to it, the send path every command takes, the
// poll that keeps the program's belief in step, and that belief (the state). Windows, pages and
// the desktop's services are views: they read the state, ask the session to act and hear what
// happened through its signals; none of them touches the link.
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

    explicit ReceiverSession(QObject* parent = nullptr);
    ~ReceiverSession() override;

    ReceiverState& state() { return state_; }
    const ReceiverState& state() const { return state_; }

    // --- Settings ---
    void setPort(quint16 port) { ReceiverPort = port; }
    quint16 port() const { return ReceiverPort; }
    void setAutoReconnect(bool on) { link_.setAutoReconnect(on); }
    bool autoReconnects() const { return link_.autoReconnects(); }
    // Tests run the reconnect schedule faster.
    void setReconnectSecond(int milliseconds) {
        link_.reconnect().setMillisecondsPerSecond(milliseconds);
    }

    // --- The link ---
    // Probes the address with ping, connects and switches the receiver on. A failure is told
    // through connectFailed().
    void Connect(const QString& address);
    // The program ends: the poll and the attempts stop, the connection is let go.
    void shutdown();
    bool hasSocket() const { return link_.hasSocket(); }
    QByteArray partialLine() const { return link_.partialLine(); }

    // --- The send path ---
    // One command line, after the poll has let go of the link and the pause before every
    // command. True when it went out; a failure is reported as `caller` needs.
    bool SendCommand(const QString& text, Caller caller = Caller::Window);
    // A source command: sent, then the source is asked again and the status bar emptied.
    bool SendSourceCommand(const QString& text, Caller caller = Caller::Window);
    // The lines in order; once one fails, the rest are not sent (and the log says so).
    bool SendCommands(const QStringList& lines, Caller caller = Caller::Window);
    // Stops the poll from touching the link (a dialog is open); allowPoll() lets it go on.
    // False when the session ended during the wait.
    [[nodiscard]] bool WaitForPollIdle();
    void allowPoll() { PollAllowed = true; }
    // One line in the diagnostic log.
    void log(const QString& text) { emit logLine(text); }

    // --- What the buttons, keys and the desktop ask for ---
    void volumeUp(Caller caller = Caller::Window);
    void volumeDown(Caller caller = Caller::Window);
    // The level on the receiver's 0 to 98 scale.
    void setMasterVolume(int level, Caller caller = Caller::Window);
    void toggleMute(Caller caller = Caller::Window);
    void standby(Caller caller = Caller::Window);
    // A source button: "SICD", "SIUSB", "SISERVER", "SIIRADIO"; the tuner bands with their band
    // command ("TMDA", "TMANFM", "TMANAM").
    void selectSource(const QString& command, Caller caller = Caller::Window);
    void selectTunerBand(const QString& bandCommand, Caller caller = Caller::Window);
    void play(Caller caller = Caller::Window);
    void stop(Caller caller = Caller::Window);
    void next(Caller caller = Caller::Window);
    void previous(Caller caller = Caller::Window);
    void random(Caller caller = Caller::Window);
    void tuneUp(Caller caller = Caller::Window);
    void tuneDown(Caller caller = Caller::Window);
    // A key of the network display ("NS90", ...), with the page asked again after it.
    void displayKey(const QString& command, Caller caller = Caller::Window);
    void displayEnter(Caller caller = Caller::Window);
    // Switches the receiver to its tuner, waits up to about 3 s for it to report the tuner, then
    // tunes the band and frequency (AM, FM) or the DAB station.
    void tuneStation(const QString& band, const QString& frequency, Caller caller = Caller::Window);

    // --- The poll ---
    PollTimer* Timer;
    void TimerTimer();
    bool inTimer() const { return InTimer; }
    bool pollAllowed() const { return PollAllowed; }
    const ExtraQueries& extraQueries() const { return extraQueries_; }

signals:
    void logLine(const QString& text);
    void logCleared();
    // Connect failed; the text is what the user is told.
    void connectFailed(const QString& text);
    // A command of the window's could not be sent; the code is the system's.
    void commandFailed(int error);

private:
    // The lines of a button after one of its lines failed: not sent, and the log says so.
    void dropRest(const QStringList& lines);
    void readTick();
    void queryTick();
    void SendQuery(const QByteArray& line);
    // Holds a line back until the receiver can take it: 50 ms after the last, 1 s after "PWON".
    void paceLine(const QByteArray& line);
    void HandleResponse(const QByteArray& line);
    // What every successful connect resets, by Connect or by an automatic reconnect.
    void linkEstablished();
    // A read or a send found the connection gone (error 0: the receiver closed it).
    void endLink(int error);
    void reconnected(int attempt);

    ReceiverState state_;
    ReceiverLink link_;
    ExtraQueries extraQueries_;
    quint16 ReceiverPort = 23;
    bool InTimer = false;
    bool PollAllowed = true;
    int timerDepth_ = 0;  // runs of TimerTimer on the stack; more than one means nested
    bool closed_ = false;
    bool linkLostSinceConnect_ = false;
    QString linkAddress_;  // where the link was made; the automatic reconnect goes there again
    QElapsedTimer sinceLastLine_;
    qint64 nextLineNotBeforeMs_ = 0;
};
