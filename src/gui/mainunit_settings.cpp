// Reading and writing the settings file beside the program file; the keys and their defaults
// are in settingskeys.h.
#include "checkupd.h"
#include "inistore.h"
#include "mainunit.h"
#include "receiverfinder.h"
#include "settingskeys.h"
#include "settingspath.h"
#include "ssdpmessage.h"

#include <QDir>
#include <QFileInfo>

void TForm1::LoadSettings() {
    IniFileName = settingsFileFor(programFilePath, userConfigFolder);
    IniStore ini;
    // A file that is there but cannot be read is shown as defaults and never written over.
    settingsUnreadable_ = !ini.load(IniFileName);
    ui.edIPAddr->setText(readSettingText(ini, SettingKey::IpAddress));
    // Presets past the bound stay in the file untouched; loading them all could exhaust memory.
    StationCount = qBound(0, readSettingNumber(ini, SettingKey::StationCount), MaxStationCount);
    if (gridRowCount() <= StationCount) {
        ui.sgStations->setRowCount(StationCount);  // all rows at once: one by one is slow
    }
    for (int n = 1; n <= StationCount; ++n) {
        setGridCell(0, n, readSettingText(ini, SettingKey::StationBand, n));
        setGridCell(1, n, readSettingText(ini, SettingKey::StationFrequency, n));
        setGridCell(2, n, readSettingText(ini, SettingKey::StationName, n));
    }
    if (CheckUpdateForm) {
        CheckUpdateForm->ui.cbNoCheck->setChecked(readSettingBool(ini, SettingKey::NoUpdateCheck));
    }
    ui.cbAutoConnect->setChecked(readSettingBool(ini, SettingKey::AutoConnect));

    // Keys the program reads but never writes: where the receiver and the update check live.
    const quint16 defaultPort = quint16(settingDefinition(SettingKey::ReceiverPort).number);
    const qint32 port = readSettingNumber(ini, SettingKey::ReceiverPort);
    session_.setPort(port >= 1 && port <= 65535 ? quint16(port) : defaultPort);
    session_.setAutoReconnect(readSettingBool(ini, SettingKey::AutoReconnect));
    // Now playing: the receiver's port-1255 interface and its web server, on the receiver's own
    // address; tests and the demo point them at the simulator's ports.
    const auto portSetting = [&ini](SettingKey key, bool zeroAllowed) {
        const qint32 value = readSettingNumber(ini, key);
        const bool valid = (zeroAllowed ? value >= 0 : value >= 1) && value <= 65535;
        return quint16(valid ? value : settingDefinition(key).number);
    };
    session_.setHeosPort(portSetting(SettingKey::HeosPort, true));
    session_.setCoverArtPort(portSetting(SettingKey::CoverArtPort, false));
    if (CheckUpdateForm) {
        CheckUpdateForm->UpdateProbeHost =
            readSettingText(ini, SettingKey::UpdateProbeHost, CheckUpdateForm->UpdateProbeHost);
        CheckUpdateForm->ReleaseInfoURL =
            readSettingText(ini, SettingKey::ReleaseInfoUrl, CheckUpdateForm->ReleaseInfoURL);
    }
    // Where "Find receivers" asks; a loopback stand-in lets the demo and the tests answer.
    const QString discoveryAddress = readSettingText(ini, SettingKey::DiscoveryAddress);
    const qint32 discoveryPort = readSettingNumber(ini, SettingKey::DiscoveryPort);
    if (isDottedIpv4Address(discoveryAddress) && discoveryPort >= 1 && discoveryPort <= 65535) {
        finder_->setTarget(discoveryAddress, quint16(discoveryPort));
    }
}

void TForm1::SaveSettings() {
    if (IniFileName.isEmpty()) {
        IniFileName = settingsFileFor(programFilePath, userConfigFolder);
    }
    if (QFileInfo(IniFileName).absolutePath() != QFileInfo(programFilePath).absolutePath()) {
        QDir().mkpath(QFileInfo(IniFileName).absolutePath());  // first save in the user's folder
    }
    IniStore ini;
    if (settingsUnreadable_ || !ini.load(IniFileName)) {
        // Writing now would replace the user's file with this run's values and drop whatever
        // else it holds; leave it as it is.
        showError(QStringLiteral("Cannot save settings to : ") + IniFileName);
        return;
    }
    // The file is written twice per close: first with only the new address, then with the
    // presets and options as well. Should the second write fail after the first (a disk filling
    // up in between), the address is kept all the same; each write replaces the whole file
    // through a temporary file, so neither leaves half a file. A failure is reported once.
    writeSettingText(ini, SettingKey::IpAddress, ui.edIPAddr->text());
    bool reported = false;
    if (!ini.save(IniFileName)) {
        showError(QStringLiteral("Cannot save settings to : ") + IniFileName);
        reported = true;
    }
    writeSettingNumber(ini, SettingKey::StationCount, StationCount);
    for (int n = 1; n <= StationCount; ++n) {
        writeSettingText(ini, SettingKey::StationBand, gridCell(0, n), n);
        writeSettingText(ini, SettingKey::StationFrequency, gridCell(1, n), n);
        writeSettingText(ini, SettingKey::StationName, gridCell(2, n), n);
    }
    writeSettingBool(ini, SettingKey::NoUpdateCheck,
                     CheckUpdateForm && CheckUpdateForm->ui.cbNoCheck->isChecked());
    writeSettingBool(ini, SettingKey::AutoConnect, ui.cbAutoConnect->isChecked());
    // The final write is reported too (once per save): losing the presets silently is worse.
    if (!ini.save(IniFileName) && !reported) {
        showError(QStringLiteral("Cannot save settings to : ") + IniFileName);
    }
}
