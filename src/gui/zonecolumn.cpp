/*
 * Drives one zone's column: attach() binds it to a session and a zone number, clicks go out as
 * that zone's command words, and state changes come back through showState(). The source chooser
 * carries a full command in each item, so choosing and matching both work on that string.
 * Visibility follows the session's view of the zone and is checked after each state change and
 * each poll tick.
 */
#include "zonecolumn.h"

#include "commands.h"

#include <algorithm>

// Builds the form only. Until attach() has run, session_ and mute_ are null and no control is
// connected.
ZoneColumn::ZoneColumn(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
}

void ZoneColumn::attach(ReceiverSession& session, int zone) {
    session_ = &session;
    zone_ = zone;
    const QString number = QString::number(zone);
    for (QWidget* widget : findChildren<QWidget*>()) {
        // arg() on a text without a place marker prints a warning, hence the test. Filling in the
        // number uses the marker up, so a second call could not renumber the column.
        if (widget->accessibleName().contains(QLatin1String("%1"))) {
            widget->setAccessibleName(widget->accessibleName().arg(number));
        }
        if (widget->accessibleDescription().contains(QLatin1String("%1"))) {
            widget->setAccessibleDescription(widget->accessibleDescription().arg(number));
        }
    }
    ui.lbHeading->setText(ui.lbHeading->text().arg(number));

    const cmd::ZoneWords& words = cmd::zoneWords(zone);
    const std::pair<QAbstractButton*, cmd::Word> commands[] = {
        {ui.btnOn, words.on},
        {ui.btnOff, words.off},
        {ui.btnVolUp, words.volumeUp},
        {ui.btnVolDown, words.volumeDown},
    };
    for (const auto& [button, word] : commands) {
        connect(button, &QAbstractButton::clicked, this, [this, word] { send(word); });
    }
    // The button shows what the receiver reports; its answer to the command moves it.
    mute_ = new ReportedCheck(
        ui.btnMute, [this, &words](bool mute) { send(mute ? words.muteOn : words.muteOff); });
    // Only the user's choice sends: redrawing the list or the current item activates nothing.
    connect(ui.cbSource, &QComboBox::activated, this, &ZoneColumn::sourceChosen);

    const ReceiverState& state = session.state();
    connect(&state, &ReceiverState::changed, this, &ZoneColumn::showState);
    connect(session_, &ReceiverSession::pollTicked, this, &ZoneColumn::showPresence);
    // Draws what is already known. It needs session_, zone_ and mute_, so it stays last.
    showState(ReceiverState::zoneChanges(zone) | ReceiverState::Inputs);
}

void ZoneColumn::showState(ReceiverState::Changes what) {
    // Changes of other zones arrive here as well; the zoneChange() masks let only this zone's
    // through.
    const ZoneState& zone = session_->state().zone(zone_);
    if (what & ReceiverState::zoneChange(zone_, ZoneState::Power)) {
        ui.lbPower->setText(zone.powerText());
    }
    if (what & ReceiverState::zoneChange(zone_, ZoneState::Volume)) {
        ui.lbVolume->setText(zone.volumeText());
    }
    if (what & ReceiverState::zoneChange(zone_, ZoneState::Mute)) {
        mute_->show(zone.muted().value_or(false));
    }
    if (what & (ReceiverState::zoneChange(zone_, ZoneState::Source) | ReceiverState::Inputs)) {
        showSources();
    }
    showPresence();
}

// Each item holds the command that chooses it ("Z2CD", "Z2SOURCE").
void ZoneColumn::showSources() {
    const ReceiverState& state = session_->state();
    const cmd::ZoneWords& words = cmd::zoneWords(zone_);
    const QString prefix(words.prefix);
    const QByteArray reported = state.zone(zone_).source();
    QList<std::pair<QString, QString>> items;  // name, command
    for (const ReceiverInput& input : state.inputs()) {
        items.append({input.name, prefix + QString::fromLatin1(input.code)});
    }
    // With the prefix "Z2" and the reported source "CD" this gives "Z2CD", the form the items
    // carry, so it can be compared with them directly.
    const QString reportedCommand = prefix + QString::fromLatin1(reported);
    const bool listed = std::any_of(items.begin(), items.end(), [&](const auto& item) {
        return item.second == reportedCommand;
    });
    // A source outside the input list gets an item of its own, or the lookup at the end would find
    // nothing and the chooser would go blank. Follow Main is excluded because it is appended in
    // any case, and would otherwise appear twice.
    if (!reported.isEmpty() && reportedCommand != words.followMain && !listed) {
        items.append({state.inputName(reported), reportedCommand});
    }
    items.append({QStringLiteral("Follow Main"), QString(words.followMain)});

    QComboBox* chooser = ui.cbSource;
    // The items are rebuilt only when the count, a name or a command differs, so a repeated report
    // leaves the list alone.
    bool same = chooser->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i) {
        same = chooser->itemText(i) == items[i].first && chooser->itemData(i) == items[i].second;
    }
    if (!same) {
        chooser->clear();
        for (const auto& [name, command] : items) {
            chooser->addItem(name, command);
        }
    }
    // Index -1 leaves the chooser without a current item while no source has been reported.
    chooser->setCurrentIndex(reported.isEmpty() ? -1 : chooser->findData(reportedCommand));
}

void ZoneColumn::showPresence() {
    // Works both ways: the column comes back if the session no longer counts the zone as given up.
    setVisible(!session_->zoneGivenUp(zone_));
}

void ZoneColumn::send(QLatin1StringView word) {
    session_->SendCommand(word);
}

void ZoneColumn::sourceChosen(int index) {
    // An index without an item gives an empty string here, and then nothing is sent.
    const QString command = ui.cbSource->itemData(index).toString();
    if (!command.isEmpty()) {
        session_->SendCommand(command);
    }
}
