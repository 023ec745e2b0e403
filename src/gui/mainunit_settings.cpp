// Reading and writing the settings file beside the program file.
#include "checkupd.h"
#include "inistore.h"
#include "mainunit.h"
#include "receiverfinder.h"
#include "settingspath.h"
#include "ssdpmessage.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString Device = QStringLiteral("Device");
const QString Stations = QStringLiteral("Stations");
const QString Options = QStringLiteral("Options");

QString numbered(const char* prefix, int n) {
    return QLatin1String(prefix) + QString::number(n);
}
}  // namespace

void TForm1::LoadSettings() {
    IniFileName = settingsFileFor(ProgramFilePath, UserConfigFolder);
    IniStore ini;
    // A file that is there but cannot be read is shown as defaults and never written over.
    settingsUnreadable_ = !ini.load(IniFileName);
    ui.edIPAddr->setText(
        ini.readString(Device, QStringLiteral("IP_Address"), QStringLiteral("192.168.3.4")));
    // Presets past the bound stay in the file untouched; loading them all could exhaust memory.
    StationCount =
        qBound(0, ini.readInteger(Stations, QStringLiteral("Count"), 0), MaxStationCount);
    if (gridRowCount() <= StationCount) {
        ui.sgStations->setRowCount(StationCount);  // all rows at once: one by one is slow
    }
    for (int n = 1; n <= StationCount; ++n) {
        setGridCell(0, n, ini.readString(Stations, numbered("Band_", n), QStringLiteral("FM")));
        setGridCell(1, n,
                    ini.readString(Stations, numbered("Frequency_", n), QStringLiteral("96.3")));
        setGridCell(2, n, ini.readString(Stations, numbered("Name_", n), QStringLiteral("Heart")));
    }
    if (CheckUpdateForm) {
        CheckUpdateForm->ui.cbNoCheck->setChecked(
            ini.readBool(Options, QStringLiteral("No_Update_Check"), false));
    }
    ui.cbAutoConnect->setChecked(ini.readBool(Options, QStringLiteral("Auto_Connect"), false));

    // Keys the program reads but never writes: where the receiver and the update check live.
    const qint32 port = ini.readInteger(Device, QStringLiteral("Port"), DefaultReceiverPort);
    ReceiverPort = port >= 1 && port <= 65535 ? quint16(port) : DefaultReceiverPort;
    if (CheckUpdateForm) {
        CheckUpdateForm->UpdateProbeHost = ini.readString(
            Options, QStringLiteral("Update_Probe_Host"), CheckUpdateForm->UpdateProbeHost);
        CheckUpdateForm->ReleaseInfoURL = ini.readString(
            Options, QStringLiteral("Release_Info_URL"), CheckUpdateForm->ReleaseInfoURL);
    }
    // Where "Find receivers" asks; a loopback stand-in lets the demo and the tests answer.
    const QString discoveryAddress = ini.readString(Options, QStringLiteral("Discovery_Address"),
                                                    QLatin1String(SsdpDefaultAddress));
    const qint32 discoveryPort =
        ini.readInteger(Options, QStringLiteral("Discovery_Port"), SsdpDefaultPort);
    if (isDottedIpv4Address(discoveryAddress) && discoveryPort >= 1 && discoveryPort <= 65535) {
        Finder->setTarget(QHostAddress(discoveryAddress), quint16(discoveryPort));
    }
}

void TForm1::SaveSettings() {
    if (IniFileName.isEmpty()) {
        IniFileName = settingsFileFor(ProgramFilePath, UserConfigFolder);
    }
    if (QFileInfo(IniFileName).absolutePath() != QFileInfo(ProgramFilePath).absolutePath()) {
        QDir().mkpath(QFileInfo(IniFileName).absolutePath());  // first save in the user's folder
    }
    IniStore ini;
    if (settingsUnreadable_ || !ini.load(IniFileName)) {
        // Writing now would replace the user's file with this run's values and drop whatever
        // else it holds; leave it as it is.
        showError(QStringLiteral("Cannot save settings to : ") + IniFileName);
        return;
    }
    ini.writeString(Device, QStringLiteral("IP_Address"), ui.edIPAddr->text());
    bool reported = false;
    if (!ini.save(IniFileName)) {
        showError(QStringLiteral("Cannot save settings to : ") + IniFileName);
        reported = true;
    }
    ini.writeInteger(Stations, QStringLiteral("Count"), StationCount);
    for (int n = 1; n <= StationCount; ++n) {
        ini.writeString(Stations, numbered("Band_", n), gridCell(0, n));
        ini.writeString(Stations, numbered("Frequency_", n), gridCell(1, n));
        ini.writeString(Stations, numbered("Name_", n), gridCell(2, n));
    }
    ini.writeBool(Options, QStringLiteral("No_Update_Check"),
                  CheckUpdateForm && CheckUpdateForm->ui.cbNoCheck->isChecked());
    ini.writeBool(Options, QStringLiteral("Auto_Connect"), ui.cbAutoConnect->isChecked());
    // The final write is reported too (once per save): losing the presets silently is worse.
    if (!ini.save(IniFileName) && !reported) {
        showError(QStringLiteral("Cannot save settings to : ") + IniFileName);
    }
}
