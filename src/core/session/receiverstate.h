#pragma once

#include "inputlist.h"
#include "receiverlevel.h"
#include "source.h"
#include "zonestate.h"

#include <QByteArray>
#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Everything the program believes about the receiver: what the poll asks for, what the received
// lines have said, and what the windows show of it. The response handlers keep their names and
// work on this state; views draw from it and hear of every change through changed().
//
// Writers: the handlers, fed each received line by the session, and the session itself for what
// its commands and its link change (a source command forgets the source, a connect resets what
// the poll asks). Views only read.
class ReceiverState : public QObject {
    Q_OBJECT
public:
    enum Change : quint32 {
        Source = 1u << 0,         // CurrentSource
        Mute = 1u << 1,           // MuteState
        Volume = 1u << 2,         // the bar's position and the master volume level
        StatusText = 1u << 3,     // the three status texts
        Controls = 1u << 4,       // transport or tuning possible
        DisplayPage = 1u << 5,    // a new page of the network display
        ConnectStatus = 1u << 6,  // the connection panel's caption or colour
        Link = 1u << 7,           // the link came up or went down
        Playing = 1u << 8,        // what the program asked the receiver to play
        VolumeLimit = 1u << 9,
        SoundMode = 1u << 10,
        SleepTimer = 1u << 11,
        Zone2Power = 1u << 12,
        Zone2Volume = 1u << 13,
        Zone2Mute = 1u << 14,
        Zone2Source = 1u << 15,
        // Zone 3's, as zone 2's.
        Zone3Power = 1u << 24,
        Zone3Volume = 1u << 25,
        Zone3Mute = 1u << 26,
        Zone3Source = 1u << 27,
        Inputs = 1u << 16,         // the inputs the receiver has in use, or their names
        ReportedInput = 1u << 17,  // the input word of the last SI line
        QuickSelect = 1u << 18,    // the current quick (smart) select, or which of the two
        Tone = 1u << 19,           // bass, treble, tone control
        Dialogue = 1u << 20,       // dialogue level or dialogue enhancer
        DynamicAudio = 1u << 21,   // dynamic EQ, dynamic volume, ECO
        SetupMenu = 1u << 22,      // the receiver's on-screen menu shown or not
        Unanswered = 1u << 23,     // a report's query went unanswered too often
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)
    // What a new connection forgets until the receiver reports it again.
    static constexpr Changes ForgottenOnConnect{
        VolumeLimit | SoundMode | SleepTimer | Zone2Power | Zone2Volume | Zone2Mute | Zone2Source |
        Zone3Power | Zone3Volume | Zone3Mute | Zone3Source | Inputs | ReportedInput | QuickSelect |
        Tone | Dialogue | DynamicAudio | SetupMenu | Unanswered};

    // The receiver's state beyond the designed window's that the poll asks for once per
    // connection (sound mode, sleep timer, each extra zone and its mute, the inputs' names and
    // which inputs are in use, quick select, tone, dialogue, dynamic EQ and volume, ECO, the
    // setup menu).
    enum Report {
        SoundModeReport,
        SleepReport,
        Zone2Report,
        Zone2MuteReport,
        Zone3Report,
        Zone3MuteReport,
        InputNamesReport,
        InputUseReport,
        QuickSelectReport,  // quick select or smart select
        BassReport,
        TrebleReport,
        ToneControlReport,
        DialogueReport,  // dialogue level or dialogue enhancer
        DynamicEqReport,
        DynamicVolumeReport,
        EcoReport,
        SetupMenuReport,
        ReportCount
    };

    // The extra zones, by their numbers.
    static constexpr int FirstZone = 2;
    static constexpr int LastZone = 3;
    // The change that tells of one part of zone 2 or 3; all its parts' changes.
    static Change zoneChange(int zone, ZoneState::Part part);
    static Changes zoneChanges(int zone);
    // The report of the zone's status query ("Z2?") and of its mute query ("Z2MU?").
    static Report zoneReport(int zone) { return zone == 3 ? Zone3Report : Zone2Report; }
    static Report zoneMuteReport(int zone) { return zone == 3 ? Zone3MuteReport : Zone2MuteReport; }

    enum class PanelColour { Red, Green };

    explicit ReceiverState(QObject* parent = nullptr);

    // --- Reading ---
    TSource currentSource() const { return CurrentSource; }
    // 0: not yet reported, 1: muted, 2: not muted.
    qint32 muteState() const { return MuteState; }
    bool needVolume() const { return NeedVolume; }
    bool needBDStatus() const { return NeedBDStatus; }
    bool needNSE() const { return NeedNSE; }
    const std::array<QString, 9>& nseLines() const { return NSELines; }

    // The three texts of the window's status bar: source or band; time or frequency; track or
    // title.
    QString statusText(int index) const { return statusTexts_[index]; }
    // The volume bar's position (0 to 100), as the last readable MV line set it.
    int volumeBarPosition() const { return volumeBarPosition_; }
    std::optional<ReceiverLevel> masterVolume() const { return masterVolume_; }
    // Whether the transport keys (next, previous, play, stop, random) and the band steps make
    // sense for the source the receiver last reported.
    bool transportPossible() const { return transportPossible_; }
    bool tuningPossible() const { return tuningPossible_; }
    // The network display as last shown: nine items once the first page came, else none.
    const QStringList& displayPage() const { return displayPage_; }
    // The receiver's name as its display's title gave it ("Marantz NR1604"), or empty.
    QString modelName() const { return modelName_; }
    QString connectCaption() const { return connectCaption_; }
    PanelColour connectColour() const { return connectColour_; }
    // A connection made by Connect or by an automatic reconnect is up and not found lost.
    bool linkUp() const { return linkUp_; }
    // What the program asked for: no line from the receiver says whether it plays.
    bool playing() const { return playing_; }

    // The receiver's state beyond the designed window's; empty while not reported.
    QString masterVolumeText() const;  // "-35.5 dB"
    std::optional<ReceiverLevel> volumeLimit() const { return volumeLimit_; }
    QString volumeLimitText() const;                      // "Volume limit: +18.0 dB"
    QString soundModeText() const { return soundMode_; }  // "DOLBY DIGITAL", as reported
    QString sleepTimerText() const;                       // "Sleep: off", "Sleep: 45 min"
    // Zone 2 or 3.
    const ZoneState& zone(int zone) const { return zones_[zoneIndex(zone)]; }
    // The quick select the receiver last reported (1 to 5), 0 for none; nullopt while unknown.
    std::optional<int> quickSelect() const { return quickSelect_; }
    // The receiver calls its quick selects smart select (its last such line was MSSMART).
    bool smartSelect() const { return smartSelect_; }
    // Bass and treble: "0 dB", "-6 dB", "+6 dB"; empty while not reported.
    QString bassText() const;
    QString trebleText() const;
    std::optional<bool> toneControl() const { return toneControl_; }
    std::optional<bool> dialogueLevelOn() const { return dialogueLevelOn_; }
    QString dialogueLevelText() const;  // "0 dB", "+3 dB"
    // The receiver reports a dialogue enhancer (PSDEH) instead of a dialogue level.
    bool hasDialogueEnhancer() const { return !dialogueEnhancer_.isEmpty(); }
    QByteArray dialogueEnhancer() const { return dialogueEnhancer_; }  // "OFF", "LOW", ...
    std::optional<bool> dynamicEq() const { return dynamicEq_; }
    QByteArray dynamicVolume() const { return dynamicVolume_; }  // "OFF", "LIT", "MED", "HEV"
    QByteArray eco() const { return eco_; }                      // "ON", "AUTO", "OFF"
    std::optional<bool> setupMenuOn() const { return setupMenuOn_; }
    // Whether the receiver has reported this since the connect (the poll stops asking then).
    bool reported(Report report) const { return reported_[report]; }
    // The poll gave up asking for this report: the receiver has no such control. A line that
    // reports it later still counts (reported() is true then).
    bool unanswered(Report report) const { return unanswered_[report]; }
    // The receiver's inputs, for the choosers outside the designed window: the receiver's own
    // list where it gave one, else the window's sources and the inputs reported since the
    // connect.
    QList<ReceiverInput> inputs() const { return inputs_.inputs(); }
    QString inputName(const QByteArray& code) const { return inputs_.nameOf(code); }
    // The word of the last SI line since the connect ("SAT/CBL"), whatever the source the
    // designed window believes; empty before the first.
    QByteArray reportedInput() const { return reportedInput_; }
    // An SI line came since the connect, recognised or not.
    bool sourceLineSinceConnect() const { return sourceLineSinceConnect_; }

    // --- The response handlers: every received line goes to HandleResponse ---
    void HandleResponse(const QByteArray& line);
    void HandleSI(const QByteArray& upper);
    void HandleTM(const QByteArray& upper);
    void HandleTF(const QByteArray& upper);
    void HandleBDStatus(const QByteArray& upper);
    void HandleMV(const QByteArray& upper);
    void HandleMU(const QByteArray& upper);
    // Called when display row 8 has been stored.
    void ShowNSEPage();

    // --- What the session's commands and link change ---
    // The source is asked again (a source command went out, or a new link came up).
    void forgetSource();
    // A source command went out: the status bar starts empty.
    void clearStatusTexts();
    void setStatusText(int index, const QString& text);
    void setMuteState(qint32 state);
    void setNeedVolume(bool need);
    void setNeedNSE(bool need);
    void setConnectStatus(const QString& caption, PanelColour colour);
    void setConnectCaption(const QString& caption);
    // A connection is up: the poll asks the volume and mute again, not the disc, and the state
    // beyond the designed window's starts afresh.
    void linkEstablished();
    void setLinkUp(bool up);
    // Play was asked for (true) or stop (false).
    void setPlaying(bool playing);
    // The poll gave up asking for the report.
    void setUnanswered(Report report);

signals:
    void changed(ReceiverState::Changes what);

private:
    void handleExtras(const QByteArray& upper, const QByteArray& line);
    void handleSoundMode(const QByteArray& upper, const QByteArray& line);
    void handleSleep(const QByteArray& upper);
    void handleZone(ZoneState& zone, const QByteArray& upper, const QByteArray& line);
    static int zoneIndex(int zone) { return zone == 3 ? 1 : 0; }
    void handleInputList(const QByteArray& line);
    void handleQuickSelect(const QByteArray& upper);
    void handleAudio(const QByteArray& upper);
    void handleEco(const QByteArray& upper);
    void handleSetupMenu(const QByteArray& upper);
    void noteReportedInput(const QByteArray& word);
    void setSource(TSource source);
    void setTransport(bool transport, bool tuning);
    template <typename T>
    void update(T& field, const T& value, Change change);
    void note(Changes what) { pending_ |= what; }
    // Emits what the handlers noted, once.
    void announce();

    // The fields the poll and the handlers share.
    TSource CurrentSource = srcUndefined;
    bool NeedVolume = false;
    bool NeedBDStatus = false;
    std::array<QString, 9> NSELines;
    bool NeedNSE = false;
    qint32 MuteState = 0;

    std::array<QString, 3> statusTexts_;
    int volumeBarPosition_ = 0;
    std::optional<ReceiverLevel> masterVolume_;
    bool transportPossible_ = false;
    bool tuningPossible_ = false;
    QStringList displayPage_;
    QString modelName_;
    QString connectCaption_ = QStringLiteral("NOT CONNECTED");
    PanelColour connectColour_ = PanelColour::Red;
    bool linkUp_ = false;
    bool playing_ = false;
    TSource lastKnownSource_ = srcUndefined;  // the last source the receiver named

    std::optional<ReceiverLevel> volumeLimit_;
    QString soundMode_;
    std::optional<int> sleepMinutes_;  // 0: off
    std::array<ZoneState, 2> zones_{ZoneState(2), ZoneState(3)};
    std::optional<int> quickSelect_;
    bool smartSelect_ = false;
    std::optional<int> bass_;  // as reported: 50 is 0 dB
    std::optional<int> treble_;
    std::optional<bool> toneControl_;
    std::optional<bool> dialogueLevelOn_;
    std::optional<int> dialogueLevel_;  // 50 is 0 dB
    QByteArray dialogueEnhancer_;
    std::optional<bool> dynamicEq_;
    QByteArray dynamicVolume_;
    QByteArray eco_;
    std::optional<bool> setupMenuOn_;
    std::array<bool, ReportCount> reported_{};
    std::array<bool, ReportCount> unanswered_{};
    bool sourceLineSinceConnect_ = false;
    InputList inputs_;
    QByteArray reportedInput_;

    Changes pending_;
    int batch_ = 0;  // handlers running inside HandleResponse, which announces once
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ReceiverState::Changes)
