#pragma once

#include <QObject>

#include <functional>

class QAbstractButton;

// A checkable button that shows what the receiver reports, not what was pressed. Every toggle,
// whatever its source (a click, Space, the toggle action a screen reader or voice control
// offers, a toggle from code), asks once for the other state through `request` and puts the
// check back where the receiver left it; the receiver's answer then moves it through show().
class ReportedCheck : public QObject {
    Q_OBJECT
public:
    // Parented to the button; `request` gets the state the user asked for.
    ReportedCheck(QAbstractButton* button, std::function<void(bool checked)> request);

    // The state the receiver reports; asks for nothing.
    void show(bool checked);

private:
    void toggled(bool checked);

    QAbstractButton* button_;
    std::function<void(bool)> request_;
    bool reported_ = false;
};
