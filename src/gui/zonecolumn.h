#pragma once

#include "receiversession.h"
#include "reportedcheck.h"
#include "ui_zonecolumn.h"

#include <QWidget>

// One extra zone's column on the Zones page: its power, level, mute and source as the receiver
// reports them, and the controls for each. The form writes the zone's number as "%1" in every
// text that names the zone; attach() fills it in. A zone the receiver turned out to lack hides
// its column.
class ZoneColumn : public QWidget {
    Q_OBJECT
public:
    explicit ZoneColumn(QWidget* parent = nullptr);

    // Shows and drives zone 2 or 3 of the session's receiver; called once.
    void attach(ReceiverSession& session, int zone);
    int zone() const { return zone_; }

    Ui::ZoneColumn ui;

private:
    void showState(ReceiverState::Changes what);
    // The chooser's items: the receiver's inputs by name, the zone's reported source if it is
    // none of them, then "Follow Main"; the reported source is the current one.
    void showSources();
    void showPresence();
    void send(QLatin1StringView word);
    void sourceChosen(int index);

    ReceiverSession* session_ = nullptr;
    int zone_ = 0;
    ReportedCheck* mute_ = nullptr;
};
