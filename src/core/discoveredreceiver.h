#pragma once

#include "devicedescription.h"

#include <QString>

// A receiver that a search found: by SSDP with a description naming Denon or Marantz, or by
// mDNS.
struct DiscoveredReceiver {
    quint32 address = 0;  // IPv4, host byte order
    DeviceDescription description;
};

// "friendlyName (modelName) - address"; without a model name "friendlyName - address", and
// without a friendly name the model name stands in for it.
QString receiverEntryText(const DiscoveredReceiver& receiver);
// Sorted by name (letter case ignored), then by address.
bool receiverEntryLess(const DiscoveredReceiver& a, const DiscoveredReceiver& b);
