#pragma once

#include <QString>
#include <QWidget>

#include "ui_debug.h"

// The diagnostic window: a plain log of the receiver traffic with Clear, Copy and a Pause
// switch. It records what the receiver session logs, only while it is on screen and not paused.
class TDebugForm : public QWidget {
    Q_OBJECT

public:
    explicit TDebugForm(QWidget* parent = nullptr);

    Ui::TDebugForm ui;

    // One log line; line breaks inside it are drawn as visible marks.
    void LogMessage(const QString& text);

public slots:
    void Button1Click();  // Clear
    void Button2Click();  // Copy
};
