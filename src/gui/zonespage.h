#pragma once

#include "receiversession.h"
#include "ui_zonespage.h"
#include "zonecolumn.h"

#include <QWidget>

// The "Zones" page: a column for zone 2 and one for zone 3, each the zone's power, level, mute
// and source with the controls for them.
class ZonesPage : public QWidget {
    Q_OBJECT
public:
    ZonesPage(ReceiverSession& session, QWidget* parent = nullptr);

    // Zone 2 or 3.
    ZoneColumn* column(int zone) const { return zone == 3 ? ui.Zone3Column : ui.Zone2Column; }
    // Whether the page has anything to show: a zone the receiver has not turned out to lack.
    static bool anyZone(const ReceiverSession& session);

    Ui::ZonesPage ui;
};
