/*
 * Looks up a key's section, name and default in the settings table and passes them to the
 * IniStore, so reads and writes of a key meet at the same place.
 */
#include "settingskeys.h"

namespace {

// The key indexes the table directly, so NumberOfKeys must not be passed: it lies one past the
// last row.
QString sectionOf(SettingKey key) {
    return QLatin1String(settingDefinition(key).section);
}

// StationBand with n = 3 gives "Band_3"; with 0 the name stays as the table has it.
QString nameOf(SettingKey key, int n) {
    const QLatin1String name(settingDefinition(key).name);
    return n > 0 ? name + QString::number(n) : QString(name);
}

}  // namespace

QString settingDefaultText(SettingKey key) {
    return QLatin1String(settingDefinition(key).text);
}

QString readSettingText(const IniStore& ini, SettingKey key, int n) {
    return ini.readString(sectionOf(key), nameOf(key, n), settingDefaultText(key));
}

QString readSettingText(const IniStore& ini, SettingKey key, const QString& current) {
    return ini.readString(sectionOf(key), nameOf(key, 0), current);
}

qint32 readSettingNumber(const IniStore& ini, SettingKey key) {
    return ini.readInteger(sectionOf(key), nameOf(key, 0), settingDefinition(key).number);
}

bool readSettingBool(const IniStore& ini, SettingKey key) {
    // The table keeps a box's default as a number: 1 for ShowNotes reads as true, 0 for
    // CloseToTray as false.
    return ini.readBool(sectionOf(key), nameOf(key, 0), settingDefinition(key).number != 0);
}

void writeSettingText(IniStore& ini, SettingKey key, const QString& value, int n) {
    ini.writeString(sectionOf(key), nameOf(key, n), value);
}

void writeSettingNumber(IniStore& ini, SettingKey key, qint32 value) {
    ini.writeInteger(sectionOf(key), nameOf(key, 0), value);
}

void writeSettingBool(IniStore& ini, SettingKey key, bool value) {
    ini.writeBool(sectionOf(key), nameOf(key, 0), value);
}
