#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The UPnP device description a search answer points at: an XML document whose root element
// holds one <device> with, among others, <friendlyName>, <manufacturer> and <modelName>.

// Longest text kept of each field; UPnP itself allows 64 characters for the friendly name and
// fewer for the others.
inline constexpr qsizetype DeviceFieldMaxChars = 64;

struct DeviceDescription {
    QString friendlyName;
    QString manufacturer;
    QString modelName;
};

// Reads the root device's fields. Nothing is returned when the document is not well-formed XML,
// carries a document type declaration (and with it possible entity declarations), has no
// <device> under its root element, or names no manufacturer. Surrounding blanks are trimmed,
// runs of white space and control characters become one blank, format characters (direction
// marks, overrides and isolates, zero-width characters) are removed, and each field is cut to
// DeviceFieldMaxChars characters.
std::optional<DeviceDescription> parseDeviceDescription(QByteArrayView xml);

// A name or field from the network made fit to show: surrounding blanks trimmed, runs of white
// space and control characters made one blank, format characters (direction marks, overrides and
// isolates, zero-width characters) removed, cut to DeviceFieldMaxChars characters.
QString cleanedDeviceField(const QString& text);

// The receivers MERIDO talks to: a manufacturer naming Denon or Marantz, in any letter case.
bool isSupportedReceiverMaker(QStringView manufacturer);
