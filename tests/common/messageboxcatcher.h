#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

// Answers every message box that comes up with OK and remembers its kind and text, so window
// tests can run code that shows modal boxes.
class MessageBoxCatcher : public QObject {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString text;
    };

    MessageBoxCatcher() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
    }

    QList<Box> boxes;
    int answerAfterMs = 0;  // how long each box stays up before OK is clicked

    bool boxIsUp() const {
        for (const auto& box : answered_) {
            if (box && box->isVisible()) {
                return true;
            }
        }
        return false;
    }

    QStringList texts() const {
        QStringList list;
        for (const Box& box : boxes) {
            list << box.text;
        }
        return list;
    }

private:
    void answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && !answered_.contains(box)) {
                answered_.append(box);
                boxes.append({box->icon(), box->text()});
                QPointer<QMessageBox> shown(box);
                QTimer::singleShot(answerAfterMs, this, [shown] {
                    if (shown) {
                        shown->button(QMessageBox::Ok)->click();
                    }
                });
            }
        }
    }

    QTimer timer_;
    QList<QPointer<QMessageBox>> answered_;
};
