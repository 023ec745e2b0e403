#pragma once

#include <QString>
#include <QWidget>

#include "ui_debug.h"

// The diagnostic window: a plain log of the receiver traffic with Clear, Copy
// and a Pause switch. The main window decides what is logged and when.
class TDebugForm : public QWidget {
    Q_OBJECT

public:
    explicit TDebugForm(QWidget* parent = nullptr);

    Ui::TDebugForm ui;

public slots:
    void Button1Click();  // Clear
    void Button2Click();  // Copy
};
