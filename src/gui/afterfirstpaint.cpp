/*
 * Waits for a widget's first paint event with an event filter, then queues the given work on a
 * zero timer.
 */
#include "afterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace merido {
namespace {

class FirstPaintWatcher : public QObject {
public:
    // The widget is the parent, so a watcher whose widget is never painted is deleted with it.
    FirstPaintWatcher(QWidget* widget, std::function<void()> work)
        : QObject(widget), work_(std::move(work)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Removed first, since work_ is moved away below and a second paint would queue an
            // empty function.
            watched->removeEventFilter(this);
            // Queued: the paint and its flush to the screen finish first.
            QTimer::singleShot(0, watched, std::move(work_));
            deleteLater();
        }
        // The event goes on to the widget, which still has to paint itself.
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void runAfterFirstPaint(QWidget* widget, std::function<void()> work) {
    new FirstPaintWatcher(widget, std::move(work));
}

}  // namespace merido
