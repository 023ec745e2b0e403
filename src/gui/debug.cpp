#include "debug.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QThread>

namespace {
// Clear and Copy wait this long before they act.
constexpr unsigned long kButtonPauseMs = 100;
}  // namespace

TDebugForm::TDebugForm(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    move(565, 384);
    connect(ui.Button1, &QPushButton::clicked, this, &TDebugForm::Button1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TDebugForm::Button2Click);
}

void TDebugForm::Button1Click() {
    QThread::msleep(kButtonPauseMs);
    ui.Msgs->setPlainText(QString());
}

void TDebugForm::Button2Click() {
    QThread::msleep(kButtonPauseMs);
    ui.Msgs->selectAll();
    const QString log = ui.Msgs->toPlainText();
    // An empty selection copies nothing, so whatever the clipboard held stays there.
    if (!log.isEmpty()) {
        QGuiApplication::clipboard()->setText(log);
    }
    QTextCursor cursor = ui.Msgs->textCursor();
    cursor.clearSelection();
    ui.Msgs->setTextCursor(cursor);
}

void TDebugForm::LogMessage(const QString& text) {
    if (!isVisible() || ui.cbPause->isChecked()) {
        return;
    }
    // One call, one log line.
    QString line = text;
    line.replace(u'\n', QChar(0x240A)).replace(u'\r', QChar(0x240D));
    ui.Msgs->appendPlainText(line);
}
