// Connect, command lines, their failures, and the diagnostic log they write.
#include "formfixture.h"

#include <cerrno>
#include <cstring>

// Drives the window's connect and send paths against the fixture's peer, then compares the bytes
// on the wire, the message boxes, the log and the status panel. Each test builds its own
// FormFixture, so no link or receiver state carries over. Sending is asynchronous, so tests wait
// with commandsDone() or for bytes at the peer before they look at results. Where a timer tick
// could disturb the check, connectAndHoldTimer() sets up the link and the test calls TimerTimer()
// itself.
class TestReceiverLink : public QObject {
    Q_OBJECT
private slots:
    void connectSwitchesTheReceiverOn() {
        FormFixture f;
        f.debugForm->ui.Msgs->setPlainText("line of an earlier connection");
        f.form->btnConnectClick();
        QVERIFY(f.peer->waitForReceivedSize(5));
        // The exact match holds because the first query leaves about a second after "PWON", so
        // these five bytes are alone on the wire.
        QCOMPARE(f.peer->received(), QByteArray("PWON\r"));
        // The log starts afresh with the new connection.
        QCOMPARE(f.logLines().value(0), QStringLiteral(">>> PWON"));
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"));
        QCOMPARE(f.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(0, 128, 0));
        QVERIFY(f.session().pollAllowed());
        // A new link leaves volume and mute (0 is unknown) to be asked for, but no disc status,
        // since the source has not been CD.
        QVERIFY(f.state().needVolume());
        QVERIFY(!f.state().needBDStatus());
        QCOMPARE(f.state().muteState(), 0);
        QVERIFY(f.session().pollTimerActive());
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    void unreachableAddressChangesNothing() {
        FormFixture f;
        // "false" exits with a failure status, so the reachability check fails for whatever host
        // is given, even a loopback address that would answer a real ping.
        setPingProgram("false");
        f.debugForm->ui.Msgs->setPlainText("kept");
        f.form->ui.edIPAddr->setText("127.0.0.9");
        QVERIFY(f.clickConnect());
        QCOMPARE(
            f.boxes.texts(),
            QStringList{"127.0.0.9 is unreachable, check IP address and network connections."});
        QCOMPARE(f.boxes.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(f.logLines(), QStringList{"kept"});
        QVERIFY(!f.session().hasSocket());
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        QVERIFY(f.session().pollAllowed());
        QVERIFY(!f.session().pollTimerActive());
        QCOMPARE(f.peer->connectionCount(), 0);
    }

    void hostThatLooksLikeAnOptionIsUnreachable() {
        FormFixture f;
        // ping itself would take "-c9" as its packet count, so this text must end in the same box
        // as a host that does not answer.
        f.form->ui.edIPAddr->setText("-c9");
        QVERIFY(f.clickConnect());
        QCOMPARE(f.boxes.texts(),
                 QStringList{"-c9 is unreachable, check IP address and network connections."});
    }

    void pingProgramThatCannotStartIsReported() {
        FormFixture f;
        setPingProgram("/nonexistent/ping");
        QVERIFY(f.clickConnect());
        QCOMPARE(f.boxes.boxes.size(), 1);
        QVERIFY(f.boxes.texts().first().contains("ping"));
        QCOMPARE(f.peer->connectionCount(), 0);
    }

    void refusedConnectLeavesPollingSuspended() {
        FormFixture f;
        quint16 closedPort;
        {
            // The peer lives only inside this block: its port was free to bind a moment ago and
            // nobody listens on it afterwards, so the connect is refused at once.
            TestPeer gone;
            closedPort = gone.port();
        }
        f.session().setPort(closedPort);
        QVERIFY(f.clickConnect());
        // Only the first line of the box is compared; value(0) gives an empty string when no box
        // came, so the test fails instead of indexing an empty list.
        QCOMPARE(f.boxes.texts().value(0).section(u'\n', 0, 0),
                 QStringLiteral("Connect socket error = %1").arg(ECONNREFUSED));
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        QCOMPARE(f.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(255, 0, 0));
        QVERIFY(!f.session().pollAllowed());
        // The refused socket is kept, and the command below fails on it; its failure is what lifts
        // the suspension of polling.
        QVERIFY(f.session().hasSocket());

        // The next command goes to the unconnected socket and polling is allowed again.
        f.session().SendCommand("PWON");
        QVERIFY(f.commandsDone());
        QCOMPARE(f.boxes.boxes.size(), 2);
        QVERIFY(f.boxes.texts().last().startsWith("Send socket error = "));
        QVERIFY(f.session().pollAllowed());
    }

    void sendBeforeAnyConnection() {
        FormFixture f;
        f.session().SendCommand("PWON");
        QVERIFY(f.commandsDone());
        // With no socket at all the error is EBADF, and the line is not logged as sent.
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Send socket error = %1").arg(EBADF)});
        QVERIFY(f.logLines().isEmpty());
        QVERIFY(f.session().pollAllowed());
    }

    void secondConnectLetsTheFirstGo() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(srcCD);
        f.form->btnConnectClick();
        QVERIFY(f.peer->waitForConnections(2));
        // The peer numbers its connections from 0: end of file on 0 shows that the old socket was
        // really closed, while "PWON" is looked for on 1, the new one.
        QVERIFY(f.peer->waitForEndOfFile(0));
        QVERIFY(f.peer->waitForReceivedSize(5));
        QCOMPARE(f.peer->receivedOn(1), QByteArray("PWON\r"));
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"));
        QCOMPARE(f.state().currentSource(), srcCD);  // the source is not forgotten
    }

    void closingTheWindowClosesTheConnection() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->close();
        QVERIFY(f.peer->waitForEndOfFile(0));
        QVERIFY(!f.session().pollTimerActive());
    }

    void sendAfterTheReceiverHungUpShowsTheError() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QTest::qWait(1000);  // a link that lasted: its loss is not taken for a refusal
        f.peer->closeNewest();
        // The first line after the hang-up may still be taken by the local stack; a later one
        // fails, and the program must live to show the box.
        for (int i = 0; i < 5 && f.boxes.boxes.isEmpty(); ++i) {
            // Waiting for each command to finish lets the loop condition see the box of that very
            // send before another line is tried.
            f.session().SendCommand("MVUP");
            QVERIFY(f.commandsDone());
        }
        // EPIPE can be reported only if SIGPIPE, whose default action ends the process, does not
        // strike first.
        QCOMPARE(f.boxes.texts().value(0), QStringLiteral("Send socket error = %1").arg(EPIPE));
        // The failed send also ends the link: shown at once, and said why.
        QVERIFY(!f.state().linkUp());
        QVERIFY(!f.session().hasSocket());
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        QCOMPARE(f.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(255, 0, 0));
        QVERIFY(
            f.logLines().contains("Connection lost: " + QString::fromLocal8Bit(strerror(EPIPE))));
    }

    // A button pressed while a read tick waits goes after the tick; when that tick finds the
    // receiver gone, the button's lines are not sent on what is left of the link (no box either).
    void commandAskedBeforeALossIsNotSentAfterIt() {
        FormFixture f;
        // A reconnect would bring the link up again and log another "PWON", which would upset the
        // checks of linkUp() and of the ">>> " lines.
        f.session().setAutoReconnect(false);
        QVERIFY(f.connectAndHoldTimer());
        QTest::qWait(1000);  // a link that lasted: its loss is not taken for a refusal
        // Tag 1 makes the next tick a read tick. With nothing to read it stays in its wait, and
        // both the click and the hang-up must fall within that wait.
        f.session().Tag = 1;
        f.session().TimerTimer();
        QVERIFY(f.session().inTimer());
        f.form->ui.btnStandby->click();
        f.peer->closeNewest();
        QVERIFY(f.commandsDone());
        // Longer than the 100 ms pause before a command, so a line sent late would still be caught
        // below.
        QTest::qWait(200);
        QCOMPARE(f.boxes.texts(), QStringList());
        QVERIFY(!f.state().linkUp());
        QCOMPARE(f.logLines().filter(">>> "), QStringList());
        QCOMPARE(f.logLines().filter("Not sent"),
                 QStringList{"Not sent after the failed command: PWSTANDBY"});
    }

    void sourceCommandForgetsTheSource() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(srcFM);
        // The panels are filled first, so finding them empty later proves that SendSourceCommand()
        // cleared them.
        for (int panel = 0; panel < 3; ++panel) {
            f.state().setStatusText(panel, "x");
        }
        f.session().SendSourceCommand("SICD");
        QVERIFY(f.peer->waitForReceivedSize(5));
        QCOMPARE(f.peer->received(), QByteArray("SICD\r"));
        // The source is not set to CD on the strength of the command; with it undefined, a query
        // tick asks "SI?" again.
        QCOMPARE(f.state().currentSource(), srcUndefined);
        for (int panel = 0; panel < 3; ++panel) {
            QCOMPARE(f.form->panelText(panel), QString());
        }
        QCOMPARE(f.logLines(), QStringList{">>> SICD"});
    }

    void logFollowsTheDiagnosticWindow() {
        FormFixture f;
        f.debugForm->LogMessage("shown");
        f.debugForm->ui.cbPause->setChecked(true);
        f.debugForm->LogMessage("paused");
        f.debugForm->ui.cbPause->setChecked(false);
        f.debugForm->LogMessage("resumed");
        f.debugForm->hide();
        f.debugForm->LogMessage("hidden");
        // Messages that come while the log is paused or its window hidden are dropped, not held
        // back: "paused" does not turn up after the box is unchecked.
        QCOMPARE(f.logLines(), (QStringList{"shown", "resumed"}));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReceiverLink)
#include "tst_receiverlink.moc"
