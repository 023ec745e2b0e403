#pragma once

#include "checkupd.h"
#include "debug.h"
#include "form1access.h"
#include "mainunit.h"
#include "messageboxcatcher.h"
#include "pinghost.h"
#include "station.h"
#include "testpeer.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The program's windows wired as at start-up, with the settings file in a temporary folder, no
// update check, a ping stand-in that always answers, and a scripted receiver on loopback.
struct FormFixture {
    QTemporaryDir folder;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TStationForm> stationForm;
    std::unique_ptr<TDebugForm> debugForm;
    std::unique_ptr<TestPeer> peer;
    MessageBoxCatcher boxes;

    explicit FormFixture(bool show = true) {
        setPingProgram(QStringLiteral("true"));
        peer = std::make_unique<TestPeer>();
        form = std::make_unique<TForm1>();
        stationForm = std::make_unique<TStationForm>(form.get());
        debugForm = std::make_unique<TDebugForm>();
        form->setWindows(stationForm.get(), debugForm.get(), nullptr);
        form->programFilePath = folder.filePath(QStringLiteral("merido"));
        form->userConfigFolder = folder.filePath(QStringLiteral("config"));
        form->commandLineArgs.clear();
        debugForm->show();  // the log records only while its window is on screen
        if (show) {
            form->show();
            (void)QTest::qWaitForWindowExposed(form.get());
        }
        form->ReceiverPort = peer->port();
        form->ui.edIPAddr->setText(QStringLiteral("127.0.0.1"));
    }

    ~FormFixture() { form->Timer->setEnabled(false); }

    // Connects, then stops the poll timer so the test drives the ticks itself.
    bool connectAndHoldTimer() {
        form->btnConnectClick();
        if (!peer->waitForReceivedSize(5)) {
            return false;
        }
        form->Timer->setEnabled(false);
        peer->clearReceived();
        debugForm->ui.Msgs->clear();
        return true;
    }

    QStringList logLines() const {
        const QString text = debugForm->ui.Msgs->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    // Puts bytes on the wire and lets one read tick take them.
    void deliver(const QByteArray& bytes) {
        peer->send(bytes);
        QTest::qWait(20);
        S::PollAllowed(*form) = true;
        form->Timer->Tag = 1;
        form->TimerTimer();
    }
};
