#pragma once

#include "simulateddisplay.h"
#include "simulatedstate.h"

#include <QByteArray>
#include <QList>

#include <optional>

// What the receiver does with one command line.
struct ReceiverReply {
    bool understood = false;  // false: not a command or query this receiver knows; ignored
    QList<QByteArray> lines;  // the status lines it sends back, without terminators
};

// The receiver's behaviour on the control protocol, without any networking: it applies
// commands, reports their effect with status lines of its own accord, and answers queries.
class SimulatedReceiver {
public:
    explicit SimulatedReceiver(MsecClock clock = steadyClock());

    // line: one command line as received, without its carriage return.
    ReceiverReply handle(const QByteArray& line);

    SimulatedState state() const;
    void setState(const SimulatedState& state);

    // Lines the receiver sends of its own accord because time has passed (the sleep timer
    // counting down, and the standby when it runs out); empty when nothing is due.
    QList<QByteArray> timedReports();
    // Milliseconds until timedReports() has something to say; nullopt while nothing runs.
    std::optional<qint64> msUntilNextReport() const;
    const SimulatedDisplay& display() const { return display_; }

    // The source words the receiver of 2010 accepts after "SI" (InputProfile has those of 2020).
    static const QList<QByteArray>& sourceWords();
    // The stations the DAB tuner steps through.
    static const QList<QByteArray>& dabStations();

private:
    bool answerQuery(const QByteArray& line, QList<QByteArray>& out);
    bool applyCommand(const QByteArray& line, QList<QByteArray>& out);
    bool applyNavigation(const QByteArray& line);
    bool applyVolume(const QByteArray& line, QList<QByteArray>& out);
    bool applySource(const QByteArray& word, QList<QByteArray>& out);
    bool applyFrequency(const QByteArray& digits, QList<QByteArray>& out);
    bool selectBand(TunerBand band);  // true when the band changed
    void stepFrequency(int direction, QList<QByteArray>& out);
    void stepDabStation(int direction, QList<QByteArray>& out);
    void applyDisc(const QByteArray& line, QList<QByteArray>& out);
    bool applySoundMode(const QByteArray& word, QList<QByteArray>& out);
    bool applySleep(const QByteArray& argument, QList<QByteArray>& out);
    // zone: 2 or 3; rest: the line after its prefix.
    bool applyZone(int zone, const QByteArray& rest, QList<QByteArray>& out);
    // Quick (smart) select, tone, dialogue, dynamic EQ and volume, ECO, the setup menu: in
    // simulatedaudio.cpp.
    bool answerAudioQuery(const QByteArray& line, QList<QByteArray>& out) const;
    bool applyQuickSelect(const QByteArray& word, QList<QByteArray>& out);
    bool applyAudio(const QByteArray& line, QList<QByteArray>& out);
    QByteArray quickSelectWord() const;  // "QUICK", or "SMART" on a Marantz

    QList<QByteArray> volumeLines() const;
    QByteArray bandLine() const;
    QByteArray frequencyLine() const;
    QByteArray discLine() const;
    int discSeconds() const;
    QByteArray sleepLine() const;
    int sleepMinutesLeft() const;
    SimulatedZone& zone(int zone) { return zone == 3 ? state_.zone3 : state_.zone2; }
    // The answer to "Z2?" or "Z3?".
    QList<QByteArray> zoneStatusLines(int zone);

    MsecClock clock_;
    SimulatedState state_;
    SimulatedDisplay display_;
    qint64 discClockStartMs_ = 0;   // clock reading at which discElapsedSeconds was current
    qint64 sleepClockStartMs_ = 0;  // clock reading at which sleepMinutes was current
    int sleepMinutesReported_ = 0;  // what the receiver last said of the sleep timer
};
