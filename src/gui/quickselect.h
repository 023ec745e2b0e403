#pragma once

#include "receiversession.h"

#include <QObject>
#include <QTimer>

#include <array>

class QAbstractButton;
class ReportedCheck;

// The five quick-select buttons ("QUICK 1" ... "QUICK 5", "SMART 1" ... on a receiver that
// calls them smart select). A toggle recalls the preset; the button of the preset the receiver
// last reported shows pressed. A press held over a second, or the context menu's "Save Current
// Settings", stores the receiver's present settings in the preset instead.
class QuickSelect : public QObject {
    Q_OBJECT
public:
    static constexpr int LongPressMs = 1000;

    QuickSelect(ReceiverSession& session, const std::array<QAbstractButton*, 5>& buttons,
                QObject* parent = nullptr);

    // "QUICK 3", or "SMART 3" where the receiver calls them smart select.
    static QString presetName(const ReceiverState& state, int preset);

private:
    void showState(ReceiverState::Changes what);
    void recall(int preset);
    void store(int preset);

    ReceiverSession& session_;
    ReceiverState& state_;
    std::array<QAbstractButton*, 5> buttons_;
    std::array<ReportedCheck*, 5> checks_{};
    QTimer longPress_;
    int pressed_ = 0;          // the preset whose button is held, 0 for none
    bool heldStored_ = false;  // the held press stored its preset: its release recalls nothing
};
