/*
 * Binds one column to each zone from FirstZone to LastZone, and tells over the same range whether
 * the session still has a zone it has not given up.
 */
#include "zonespage.h"

ZonesPage::ZonesPage(ReceiverSession& session, QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    for (int zone = ReceiverState::FirstZone; zone <= ReceiverState::LastZone; ++zone) {
        column(zone)->attach(session, zone);
    }
}

bool ZonesPage::anyZone(const ReceiverSession& session) {
    for (int zone = ReceiverState::FirstZone; zone <= ReceiverState::LastZone; ++zone) {
        if (!session.zoneGivenUp(zone)) {
            return true;
        }
    }
    return false;
}
