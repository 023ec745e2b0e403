/*
 * Makes the text of a receiver's list entry and the order of entries from the same receiverName(),
 * so the list is sorted by the name it shows.
 */
#include "discoveredreceiver.h"

#include "ssdpmessage.h"

namespace {
// "friendlyName (modelName)", or whichever of the two there is.
QString receiverName(const DeviceDescription& d) {
    QString name = d.friendlyName.isEmpty() ? d.modelName : d.friendlyName;
    if (!d.modelName.isEmpty() && !d.friendlyName.isEmpty()) {
        name += QStringLiteral(" (") + d.modelName + u')';
    }
    return name;
}
}  // namespace

QString receiverEntryText(const DiscoveredReceiver& receiver) {
    const QString name = receiverName(receiver.description);
    const QString address = dottedIpv4Text(receiver.address);
    return name.isEmpty() ? address : name + QStringLiteral(" - ") + address;
}

bool receiverEntryLess(const DiscoveredReceiver& a, const DiscoveredReceiver& b) {
    const int byName = QString::compare(receiverName(a.description), receiverName(b.description),
                                        Qt::CaseInsensitive);
    if (byName != 0) {
        return byName < 0;
    }
    return a.address < b.address;
}
