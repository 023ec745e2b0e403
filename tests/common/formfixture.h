#pragma once

#include "messageboxcatcher.h"
#include "pinghost.h"
#include "program.h"
#include "sessionbus.h"
#include "testpeer.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The program as it starts, with the settings file in a temporary folder, a ping stand-in that
// always answers, a scripted receiver on loopback and a private session bus for the desktop's
// media controls. The update check, which has tests of its own, is left out.
struct FormFixture {
    QTemporaryDir folder;
    std::unique_ptr<TestPeer> peer;
    MessageBoxCatcher boxes;
    std::unique_ptr<merido::Program> program;
    TForm1* form = nullptr;
    TStationForm* stationForm = nullptr;
    TDebugForm* debugForm = nullptr;

    // Off for a test program that brings its own bus, or none.
    static inline bool startPrivateBus = true;

    explicit FormFixture(bool show = true) {
        if (startPrivateBus) {
            // One bus for the whole test program: the toolkit keeps its first connection to it.
            static PrivateSessionBus bus;
        }
        setPingProgram(QStringLiteral("true"));
        peer = std::make_unique<TestPeer>();
        program = std::make_unique<merido::Program>(QStringList());
        form = &program->Form1;
        stationForm = &program->StationForm;
        debugForm = &program->DebugForm;
        form->setWindows(stationForm, debugForm, nullptr);
        // Closing the main window ends the program's event loop; a test goes on after it, and
        // the toolkit would end every later event loop at once, message boxes included.
        QObject::disconnect(form, &TForm1::mainWindowClosed, qApp, nullptr);
        form->programFilePath = folder.filePath(QStringLiteral("merido"));
        form->userConfigFolder = folder.filePath(QStringLiteral("config"));
        debugForm->show();  // the log records only while its window is on screen
        if (show) {
            form->show();
            (void)QTest::qWaitForWindowExposed(form);
        }
        session().setPort(peer->port());
        // The port-1255 interface is asked only where a test starts one (setHeosPort).
        session().setHeosPort(0);
        form->ui.edIPAddr->setText(QStringLiteral("127.0.0.1"));
    }

    ~FormFixture() { session().setPollTimerActive(false); }

    ReceiverSession& session() const { return program->session; }
    ReceiverState& state() const { return program->session.state(); }

    // Connects, then stops the poll timer so the test drives the ticks itself.
    bool connectAndHoldTimer() {
        form->btnConnectClick();
        if (!peer->waitForReceivedSize(5) ||
            !QTest::qWaitFor([this] { return state().linkUp(); }, 3000)) {
            return false;
        }
        session().setPollTimerActive(false);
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
        readTick();
    }

    // One tick of the poll, run to its end (a read waits up to 100 ms for the receiver's bytes,
    // the queries of a tick go out 50 ms apart).
    bool readTick() { return tick(1); }
    bool queryTick() { return tick(0); }
    bool tick(int phase) {
        session().Tag = phase;
        session().TimerTimer();
        return QTest::qWaitFor([this] { return !session().inTimer(); }, 3000);
    }

    // Every queued command has gone out (or failed).
    bool commandsDone() {
        return QTest::qWaitFor([this] { return !session().isSending(); }, 5000);
    }

    // Connect has run to its end (the probe, the connect and "PWON", or the box saying why not):
    // a receiver that drops the packets takes the whole connect limit.
    bool connectDone() {
        return QTest::qWaitFor(
            [this] { return !session().isConnecting() && !session().isSending(); }, 15000);
    }
    // Clicks Connect and waits for it to end.
    bool clickConnect() {
        form->btnConnectClick();
        return connectDone();
    }

    // Brings the believed source where a test wants it, as the receiver's own lines do: a source
    // line after the source was forgotten, or a band line.
    void setSource(TSource source) const {
        state().forgetSource();
        switch (source) {
            case srcUndefined:
                return;
            case srcAM:
                state().HandleResponse("TMANAM");
                return;
            case srcFM:
                state().HandleResponse("TMANFM");
                return;
            case srcDAB:
                state().HandleResponse("TMDA");
                return;
            case srcMServer:
                state().HandleResponse("SISERVER");
                return;
            default:
                state().HandleResponse("SI" + QByteArray(TSourceName[source]));
                return;
        }
    }
};
