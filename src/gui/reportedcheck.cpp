/*
 * Turns a toggle away from the last reported state into one request, while the check itself stays
 * where the last report put it.
 */
#include "reportedcheck.h"

#include <QAbstractButton>
#include <QSignalBlocker>

ReportedCheck::ReportedCheck(QAbstractButton* button, std::function<void(bool checked)> request)
    : QObject(button),
      button_(button),
      request_(std::move(request)),
      reported_(button->isChecked()) {
    // toggled, not clicked: the accessibility action and a toggle from code click nothing.
    connect(button_, &QAbstractButton::toggled, this, &ReportedCheck::toggled);
}

void ReportedCheck::show(bool checked) {
    reported_ = checked;
    const QSignalBlocker quiet(button_);
    button_->setChecked(checked);
}

void ReportedCheck::toggled(bool checked) {
    if (checked == reported_) {
        return;
    }
    // Put back before the request, so that a report arriving during the request is not overwritten
    // with the older state.
    show(reported_);
    request_(checked);
}
