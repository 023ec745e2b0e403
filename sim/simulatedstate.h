#pragma once

#include <QByteArray>

#include <array>
#include <functional>

enum class ReceiverMake { Marantz, Denon };
// Receiver2010: the network display answers NS commands and no input list is kept.
// Receiver2020: the inputs have user names (SSFUN, SSSOD), network playback is the one input NET
// and now playing is on the port-1255 interface; every NS command is ignored.
enum class ReceiverModel { Receiver2010, Receiver2020 };
enum class TunerBand { AM, FM, DAB };
enum class TuningMode { Auto, Manual };

// Milliseconds on a monotonic clock; tests hand in their own to make play times predictable.
using MsecClock = std::function<qint64()>;
MsecClock steadyClock();

// One extra zone: its own power, volume, mute and source.
struct SimulatedZone {
    // A receiver without the zone ignores every command and query of it.
    bool present = true;
    bool on = false;
    int volumeHalfSteps = 80;  // as the master volume's: 40, reported "Z240"
    bool muted = false;
    QByteArray source = "SOURCE";  // follows the main zone
};

// Everything the simulated receiver remembers apart from its network display.
struct SimulatedState {
    ReceiverMake make = ReceiverMake::Marantz;
    ReceiverModel model = ReceiverModel::Receiver2010;
    bool powerOn = false;
    // Master volume in half steps: 100 is 50, reported "MV50"; 101 is 50.5, reported "MV505".
    int volumeHalfSteps = 100;
    bool muted = false;
    // The word after "SI"; any text is accepted here, also words the receiver never reports.
    QByteArray source = "CD";
    TunerBand band = TunerBand::FM;
    TuningMode tuningMode = TuningMode::Auto;
    // Six-digit tuner frequencies in hundredths: FM 10570 is 105.70 MHz, AM 105300 is 1053 kHz.
    int fmFrequency = 10570;
    int amFrequency = 105300;
    QByteArray dabStation = "Classic Radio";
    int discTrack = 1;
    int discTrackCount = 12;
    bool discPlaying = false;
    int discElapsedSeconds = 0;
    // When not empty, "BDSTATUS?" answers with exactly this record instead of one built from
    // the disc fields above.
    QByteArray discRecord;
    // The surround mode the receiver runs, as it reports it after "MS".
    QByteArray soundMode = "STEREO";
    // Minutes left on the sleep timer, 0 when it is off; it counts down by the minute.
    int sleepMinutes = 0;
    // The extra zones, "Z2" and "Z3" lines.
    SimulatedZone zone2;
    SimulatedZone zone3{.volumeHalfSteps = 70, .source = "TUNER"};  // 35, "Z335"

    // Quick select (a Marantz calls it smart select): the preset recalled last, 0 for none, and
    // what each of the five recalls.
    struct QuickPreset {
        QByteArray source;
        int volumeHalfSteps = 100;
        QByteArray soundMode;
    };
    int quickSelect = 0;
    std::array<QuickPreset, 5> quickPresets{{{"CD", 100, "STEREO"},
                                             {"TUNER", 90, "STEREO"},
                                             {"IRADIO", 110, "MULTI CH STEREO"},
                                             {"SERVER", 100, "DIRECT"},
                                             {"USB", 80, "DOLBY DIGITAL"}}};
    // Tone: bass and treble as reported, 50 is 0 dB, 44 to 56.
    bool toneControl = true;
    int bass = 50;
    int treble = 50;
    // A receiver with a dialogue enhancer (PSDEH) has no dialogue level (PSDIL), and the other
    // way round.
    bool dialogueEnhancer = false;
    bool dialogueLevelOn = false;
    int dialogueLevel = 50;
    QByteArray dialogueEnhancerLevel = "OFF";
    bool dynamicEq = true;
    QByteArray dynamicVolume = "OFF";  // OFF, LIT, MED, HEV
    QByteArray eco = "AUTO";           // ON, AUTO, OFF
    bool setupMenuOn = false;
};

inline constexpr int MaxVolumeHalfSteps = 196;  // 98, the receiver's "MVMAX 98"
