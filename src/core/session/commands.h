#pragma once

#include <QLatin1StringView>

// The receiver's command words as this program sends them, each spelled once. A command line
// is the word followed by a carriage return; the words the receiver sends back are read in
// responseparse.h and receiverstate.cpp.
namespace cmd {

using Word = QLatin1StringView;

// Power and master volume.
inline constexpr Word PowerOn("PWON");
inline constexpr Word PowerStandby("PWSTANDBY");
inline constexpr Word VolumeUp("MVUP");
inline constexpr Word VolumeDown("MVDOWN");
inline constexpr Word VolumeSet("MV");  // followed by the level's digits: "MV45", "MV455"
inline constexpr Word MuteOn("MUON");
inline constexpr Word MuteOff("MUOFF");

// Sources; the three tuner bands first select the tuner.
inline constexpr Word SourceCD("SICD");
inline constexpr Word SourceUSB("SIUSB");
inline constexpr Word SourceServer("SISERVER");
inline constexpr Word SourceInternetRadio("SIIRADIO");
inline constexpr Word SourceTuner("SITUNER");
inline constexpr Word BandDAB("TMDA");  // also followed by a DAB station's name
inline constexpr Word BandFM("TMANFM");
inline constexpr Word BandAM("TMANAM");
inline constexpr Word TunerManual("TMANMANUAL");
inline constexpr Word TuneFrequency("TFAN");  // followed by six digits
inline constexpr Word TuneUp("TFANUP");
inline constexpr Word TuneDown("TFANDOWN");
inline constexpr Word DabStationUp("TFDAUP");
inline constexpr Word DabStationDown("TFDADOWN");

// The disc player.
inline constexpr Word DiscPlay("BDPLAY");
inline constexpr Word DiscStop("BDSTOP");
inline constexpr Word DiscSkipNext("BDSKIP +");
inline constexpr Word DiscSkipPrevious("BDSKIP -");

// The network sources and their nine-row display.
inline constexpr Word NetPlay("NS9A");
inline constexpr Word NetStop("NS9C");
inline constexpr Word NetSkipNext("NS9D");
inline constexpr Word NetSkipPrevious("NS9E");
inline constexpr Word NetRandom("NS9K");
inline constexpr Word NetStopped("NS9M");  // sent after a stop
inline constexpr Word DisplayCursorUp("NS90");
inline constexpr Word DisplayCursorDown("NS91");
inline constexpr Word DisplayPageUp("NS9X");
inline constexpr Word DisplayPageDown("NS9Y");
inline constexpr Word DisplayEnter("NS94");
inline constexpr Word DisplayMode("NS97");
inline constexpr Word DisplayRows("NSE");  // asks for the nine rows; also a poll query

// Sound mode and sleep timer.
inline constexpr Word SoundModePrevious("MSLEFT");
inline constexpr Word SoundModeNext("MSRIGHT");
inline constexpr Word SoundMovie("MSMOVIE");
inline constexpr Word SoundMusic("MSMUSIC");
inline constexpr Word SoundGame("MSGAME");
inline constexpr Word SoundDirect("MSDIRECT");
inline constexpr Word SoundPureDirect("MSPURE DIRECT");
inline constexpr Word SoundStereo("MSSTEREO");
inline constexpr Word SoundAuto("MSAUTO");
inline constexpr Word SleepOff("SLPOFF");
inline constexpr Word Sleep30("SLP030");
inline constexpr Word Sleep60("SLP060");
inline constexpr Word Sleep90("SLP090");
inline constexpr Word Sleep120("SLP120");

// The extra zones: every zone's command is its prefix and the same ending; a source is the
// prefix and an input's code ("Z2CD", "Z3SAT/CBL").
struct ZoneWords {
    Word prefix;
    Word on;
    Word off;
    Word volumeUp;
    Word volumeDown;
    Word muteOn;
    Word muteOff;
    Word followMain;  // plays whatever the main zone plays
    Word query;       // answered by the zone's power, source and level lines
    Word queryMute;
};
inline constexpr ZoneWords Zone2{Word("Z2"),     Word("Z2ON"),   Word("Z2OFF"),   Word("Z2UP"),
                                 Word("Z2DOWN"), Word("Z2MUON"), Word("Z2MUOFF"), Word("Z2SOURCE"),
                                 Word("Z2?"),    Word("Z2MU?")};
inline constexpr ZoneWords Zone3{Word("Z3"),     Word("Z3ON"),   Word("Z3OFF"),   Word("Z3UP"),
                                 Word("Z3DOWN"), Word("Z3MUON"), Word("Z3MUOFF"), Word("Z3SOURCE"),
                                 Word("Z3?"),    Word("Z3MU?")};
// The words of zone 2 or 3.
constexpr const ZoneWords& zoneWords(int zone) {
    return zone == 3 ? Zone3 : Zone2;
}

// Any of the receiver's inputs, by the code its lists and SI lines name it with.
inline constexpr Word SelectInput("SI");  // followed by the code: "SISAT/CBL", "SINET"

// Quick select (Marantz: smart select), followed by the preset's digit 1 to 5 and, to store the
// receiver's present settings in it, MemorySuffix: "MSQUICK3", "MSSMART3 MEMORY".
inline constexpr Word QuickSelect("MSQUICK");
inline constexpr Word SmartSelect("MSSMART");
inline constexpr Word MemorySuffix(" MEMORY");

// Tone, dialogue, dynamic EQ and volume, ECO.
inline constexpr Word BassDown("PSBAS DOWN");
inline constexpr Word BassUp("PSBAS UP");
inline constexpr Word TrebleDown("PSTRE DOWN");
inline constexpr Word TrebleUp("PSTRE UP");
inline constexpr Word ToneControlOn("PSTONE CTRL ON");
inline constexpr Word ToneControlOff("PSTONE CTRL OFF");
inline constexpr Word DialogueLevelOn("PSDIL ON");
inline constexpr Word DialogueLevelOff("PSDIL OFF");
inline constexpr Word DialogueLevelUp("PSDIL UP");
inline constexpr Word DialogueLevelDown("PSDIL DOWN");
inline constexpr Word DialogueEnhancer("PSDEH ");  // followed by OFF, LOW, MED or HIGH
inline constexpr Word DynamicEqOn("PSDYNEQ ON");
inline constexpr Word DynamicEqOff("PSDYNEQ OFF");
inline constexpr Word DynamicVolume("PSDYNVOL ");  // followed by OFF, LIT, MED or HEV
inline constexpr Word Eco("ECO");                  // followed by ON, AUTO or OFF

// The receiver's on-screen setup menu and its keys.
inline constexpr Word MenuOn("MNMEN ON");
inline constexpr Word MenuOff("MNMEN OFF");
inline constexpr Word MenuUp("MNCUP");
inline constexpr Word MenuDown("MNCDN");
inline constexpr Word MenuLeft("MNCLT");
inline constexpr Word MenuRight("MNCRT");
inline constexpr Word MenuEnter("MNENT");
inline constexpr Word MenuBack("MNRTN");
inline constexpr Word MenuOption("MNOPT");
inline constexpr Word MenuInfo("MNINF");

// The poll's status queries.
inline constexpr Word QuerySource("SI?");
inline constexpr Word QueryDisc("BDSTATUS?");
inline constexpr Word QueryVolume("MV?");
inline constexpr Word QueryMute("MU?");
inline constexpr Word QueryBand("TM?");
inline constexpr Word QueryDabText("TFDA?");
inline constexpr Word QueryFrequency("TFAN?");
inline constexpr Word QuerySoundMode("MS?");
inline constexpr Word QuerySleep("SLP?");
inline constexpr Word QueryInputNames("SSFUN ?");  // answered "SSFUN<code> <name>"..."SSFUN END"
inline constexpr Word QueryInputUse("SSSOD ?");    // answered "SSSOD<code> USE|DEL"..."SSSOD END"

inline constexpr Word QueryQuickSelect("MSQUICK ?");
inline constexpr Word QuerySmartSelect("MSSMART ?");
inline constexpr Word QueryBass("PSBAS ?");
inline constexpr Word QueryTreble("PSTRE ?");
inline constexpr Word QueryToneControl("PSTONE CTRL ?");
inline constexpr Word QueryDialogueLevel("PSDIL ?");
inline constexpr Word QueryDialogueEnhancer("PSDEH ?");
inline constexpr Word QueryDynamicEq("PSDYNEQ ?");
inline constexpr Word QueryDynamicVolume("PSDYNVOL ?");
inline constexpr Word QueryEco("ECO?");
inline constexpr Word QueryMenu("MNMEN?");

// The port-1255 interface of receivers from about 2016 on: each command is a URL, sent as one
// line ended by CR LF. The ones that end in "=" are followed by the player's id.
namespace heos {
inline constexpr Word EventsOff("heos://system/register_for_change_events?enable=off");
inline constexpr Word EventsOn("heos://system/register_for_change_events?enable=on");
inline constexpr Word HeartBeat("heos://system/heart_beat");
inline constexpr Word GetPlayers("heos://player/get_players");
inline constexpr Word GetNowPlayingMedia("heos://player/get_now_playing_media?pid=");
inline constexpr Word GetPlayState("heos://player/get_play_state?pid=");
inline constexpr Word SetPlayState("heos://player/set_play_state?pid=");  // then "&state=" word
inline constexpr Word StateArgument("&state=");
inline constexpr Word PlayNext("heos://player/play_next?pid=");
inline constexpr Word PlayPrevious("heos://player/play_previous?pid=");
}  // namespace heos

}  // namespace cmd
