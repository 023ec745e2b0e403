#pragma once

#include <QObject>
#include <QTimer>

// A repeating timer with an integer tag whose handler may be entered again while a previous run
// is still pumping events further down the stack. QTimer never re-enters a repeating timer's slot,
// so this one re-arms a single-shot timer at the start of every tick.
class PollTimer : public QObject {
    Q_OBJECT
public:
    explicit PollTimer(int intervalMs, QObject* parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    int interval() const { return timer_.interval(); }

    int Tag = 0;  // free for the owner; the poll cycle keeps its tick phase here

signals:
    void timeout();

private:
    void fire();

    QTimer timer_;
    bool enabled_ = false;
};
