#pragma once

#include "inistore.h"
#include "ssdpmessage.h"

#include <QString>

// Every key of the settings file with its section and its default, named once: loading and
// saving both go through this table, so no key can be read under one name and written under
// another, and no default can differ between the two.
enum class SettingKey {
    IpAddress,
    ReceiverPort,
    StationCount,
    StationBand,
    StationFrequency,
    StationName,
    NoUpdateCheck,
    AutoConnect,
    AutoReconnect,
    UpdateProbeHost,
    ReleaseInfoUrl,
    DiscoveryAddress,
    DiscoveryPort,
    HeosPort,
    CoverArtPort,
    CloseToTray,
    ShowNotes,
    NumberOfKeys  // not a key: how many there are
};

struct SettingDefinition {
    SettingKey key;
    const char* section;
    const char* name;  // of a preset key, the part before the preset number ("Band_" and n)
    const char* text;  // the default of a text key; null for the others
    qint32 number;     // the default of an integer key; 1 or 0 for a ticked or clear box
};

// One row per SettingKey, in its order. The keys marked "read only" are read at start and never
// written.
inline constexpr SettingDefinition SettingDefinitions[] = {
    {SettingKey::IpAddress, "Device", "IP_Address", "192.168.3.4", 0},
    {SettingKey::ReceiverPort, "Device", "Port", nullptr, 23},  // read only
    {SettingKey::StationCount, "Stations", "Count", nullptr, 0},
    {SettingKey::StationBand, "Stations", "Band_", "FM", 0},
    {SettingKey::StationFrequency, "Stations", "Frequency_", "96.3", 0},
    {SettingKey::StationName, "Stations", "Name_", "Heart", 0},
    {SettingKey::NoUpdateCheck, "Options", "No_Update_Check", nullptr, 0},
    {SettingKey::AutoConnect, "Options", "Auto_Connect", nullptr, 0},
    {SettingKey::AutoReconnect, "Options", "Auto_Reconnect", nullptr, 1},  // read only
    // Read only: where the update check and the receiver search go.
    {SettingKey::UpdateProbeHost, "Options", "Update_Probe_Host", "www.debian.org", 0},
    {SettingKey::ReleaseInfoUrl, "Options", "Release_Info_URL",
     "http://www.merido.org/plen_release_info.html", 0},
    {SettingKey::DiscoveryAddress, "Options", "Discovery_Address", SsdpDefaultAddress, 0},
    {SettingKey::DiscoveryPort, "Options", "Discovery_Port", nullptr, SsdpDefaultPort},
    // Read only: the receiver's port-1255 interface (0: never asked) and the web server where
    // older receivers keep the cover of what plays.
    {SettingKey::HeosPort, "Options", "HEOS_Port", nullptr, 1255},
    {SettingKey::CoverArtPort, "Options", "Cover_Art_Port", nullptr, 80},
    // Written by the tray menu when its entry is ticked or cleared.
    {SettingKey::CloseToTray, "Options", "Close_To_Tray", nullptr, 0},
    {SettingKey::ShowNotes, "Options", "Show_Notes", nullptr, 1},
};

constexpr const SettingDefinition& settingDefinition(SettingKey key) {
    return SettingDefinitions[static_cast<int>(key)];
}

constexpr bool settingDefinitionsInKeyOrder() {
    int index = 0;
    for (const SettingDefinition& definition : SettingDefinitions) {
        if (static_cast<int>(definition.key) != index++) {
            return false;
        }
    }
    return index == static_cast<int>(SettingKey::NumberOfKeys);
}
static_assert(settingDefinitionsInKeyOrder(), "one row per SettingKey, in its order");

// The default of a text key, as the program starts with it.
QString settingDefaultText(SettingKey key);

// Reading and writing one key through the table; n is the preset number of a preset key (from
// 1), 0 for the others.
QString readSettingText(const IniStore& ini, SettingKey key, int n = 0);
// A missing key keeps `current`: the read-only keys whose value a caller may have set before.
QString readSettingText(const IniStore& ini, SettingKey key, const QString& current);
qint32 readSettingNumber(const IniStore& ini, SettingKey key);
bool readSettingBool(const IniStore& ini, SettingKey key);
void writeSettingText(IniStore& ini, SettingKey key, const QString& value, int n = 0);
void writeSettingNumber(IniStore& ini, SettingKey key, qint32 value);
void writeSettingBool(IniStore& ini, SettingKey key, bool value);
