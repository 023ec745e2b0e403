#pragma once

#include <QByteArrayView>
#include <QString>

// Reads one input both as an SSDP search answer and as a UPnP device description, and checks
// what the readers took: an answer only with the right status line and exactly one LOCATION
// header, always an http URL with a host; description fields trimmed, single-spaced, free of
// control characters, within the length limit, with a manufacturer; and the same result when
// read twice. Returns what disagreed, or an empty text when everything held.
QString checkDiscoveryInput(QByteArrayView input);
