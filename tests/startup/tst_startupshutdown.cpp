// Start-up (creation, first show, first activation) and shutdown of the main window, with the
// update window, the diagnostic window and the receiver connection they involve.
#include "programend.h"
#include "startupfixture.h"

#include <qpa/qwindowsysteminterface.h>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QWindow>

#include <cerrno>

namespace {

const QByteArray QuietStart = "[Options]\nNo_Update_Check=1\nAuto_Connect=0\n";
const QByteArray AutoConnectNoCheck =
    "[Device]\nIP_Address=127.0.0.1\nPort=%PORT%\n\n[Options]\nNo_Update_Check=1\nAuto_Connect=1\n";

// Moves the activation to another window and back to the main window. Returns false when either
// change does not take place.
bool deactivateAndActivateAgain(TForm1& form) {
    QWidget other;
    other.setWindowTitle(QStringLiteral("another application"));
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other) || form.isActiveWindow()) {
        return false;
    }
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// A window that stays open when asked to close, as one that still has work to finish does.
class StaysOpen : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

class TestStartupShutdown : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void windowsCreatedHiddenWithStartValues() {
        StartupFixture f;
        QVERIFY(!f.form->isVisible());
        QVERIFY(!f.stationForm->isVisible());
        QVERIFY(!f.debugForm->isVisible());
        QVERIFY(!f.checkUpdateForm->isVisible());
        QVERIFY(!f.session().hasSocket());
        QCOMPARE(f.state().currentSource(), srcUndefined);
        QVERIFY(!f.session().inTimer());
        QVERIFY(f.session().pollAllowed());
        QVERIFY(!f.state().needNSE());
        QCOMPARE(f.form->stationCount(), 0);
        QVERIFY(f.form->settingsFile().isEmpty());
        QVERIFY(!f.form->firstShowDone());
        QVERIFY(!f.form->firstActivationDone());
        QVERIFY(!f.session().pollTimerActive());
        QVERIFY(!f.checkUpdateForm->AllowClose);
        QCOMPARE(f.form->ui.lbWebsite->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!QFile::exists(f.iniPath()));
    }

    void captionShowsTheVersion_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("caption");
        QTest::newRow("point") << QLocale::c() << "MERIDO 1.0";
        QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << "MERIDO 1,0";
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                 << "MERIDO 1.0";
    }

    void captionShowsTheVersion() {
        QFETCH(QLocale, locale);
        QFETCH(QString, caption);
        QLocale::setDefault(locale);
        StartupFixture f;
        f.writeIni("[Device]\nIP_Address=127.0.0.1\n[Options]\nNo_Update_Check=1\n");
        f.form->setWindowTitle(QStringLiteral("not yet shown"));
        QVERIFY(f.start());
        QCOMPARE(f.form->windowTitle(), caption);
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("127.0.0.1"));
        QVERIFY(f.form->firstShowDone());
    }

    void updateWindowRunsAloneBeforeTheMainWindow() {
        StartupFixture f;
        f.releaseServer.setReply(
            LocalHttpServer::page200("[MERIDO]\nVersion=1.5\nDetails=new tuner page\n"));
        f.writeIni("[Device]\nIP_Address=127.0.0.1\nPort=%PORT%\n\n[Options]\nAuto_Connect=1\n");
        // Leave the announcement up for a while before pressing OK, so the main window has every
        // chance to come up too early.
        f.updateWatch->closeOnOutcome = false;
        QTimer pressOk;
        pressOk.setInterval(20);
        connect(&pressOk, &QTimer::timeout, this, [&] {
            if (f.checkUpdateForm->ui.btnOK->isVisible() && f.updateWatch->samples.size() >= 40) {
                QTest::mouseClick(f.checkUpdateForm->ui.btnOK, Qt::LeftButton);
            }
        });
        pressOk.start();

        QVERIFY(f.start());
        QCOMPARE(f.updateWatch->timesShown, 1);
        QCOMPARE(f.updateWatch->outcomeText,
                 QStringLiteral("NEW VERSION AVAILABLE 1.5 new tuner page"));
        const QList<UpdateWindowSample>& samples = f.updateWatch->samples;
        QVERIFY(samples.size() >= 40);
        for (const UpdateWindowSample& sample : samples) {
            QVERIFY(sample.updateWindowIsActiveModal);
            QVERIFY(!sample.mainWindowOnScreen);
            QVERIFY(!sample.mainWindowActive);
            QVERIFY(!sample.firstActivationDone);
            QCOMPARE(sample.receiverConnections, 0);
            // The settings were read before the check began.
            QCOMPARE(sample.addressShown, QStringLiteral("127.0.0.1"));
        }
        QVERIFY(!f.checkUpdateForm->isVisible());

        // Only now does the main window connect.
        QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        QCOMPARE(f.peer.connectionCount(), 1);
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"));
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    void noUpdateWindowWhenSwitchedOff() {
        StartupFixture f;
        f.writeIni(QuietStart);
        QVERIFY(f.start());
        QTest::qWait(100);
        QCOMPARE(f.updateWatch->timesShown, 0);
        QCOMPARE(f.releaseServer.connectionCount(), 0);
        QCOMPARE(f.pingLog(), QStringList());
        QVERIFY(f.checkUpdateForm->ui.cbNoCheck->isChecked());
    }

    void volumeButtonsPlacedOnEveryShow() {
        StartupFixture f;
        QVERIFY(f.start());
        QCOMPARE(f.updateWatch->timesShown, 1);
        f.form->ui.edIPAddr->setText(QStringLiteral("127.0.0.20"));
        for (int show = 1; show <= 3; ++show) {
            QCOMPARE(f.form->ui.sbVolDown->pos(), QPoint(25, 224));
            QCOMPARE(f.form->ui.sbVolUp->pos(), QPoint(217, 224));
            f.form->ui.sbVolDown->move(300, 10);
            f.form->ui.sbVolUp->move(5, 5);
            f.form->hide();
            f.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.form));
        }
        QCOMPARE(f.form->ui.sbVolDown->pos(), QPoint(25, 224));
        QCOMPARE(f.form->ui.sbVolUp->pos(), QPoint(217, 224));
        // Later shows neither read the settings again nor check for updates again.
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("127.0.0.20"));
        QCOMPARE(f.updateWatch->timesShown, 1);
    }

    void diagnosticWindowOnlyForShowDebug_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("-show-debug") << QStringList{"-show-debug"} << true;
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("other case") << QStringList{"-Show-Debug"} << false;
        QTest::newRow("with another argument") << QStringList{"-show-debug", "x"} << false;
        QTest::newRow("after another argument") << QStringList{"x", "-show-debug"} << false;
        QTest::newRow("other argument") << QStringList{"x"} << false;
        QTest::newRow("double dash") << QStringList{"--show-debug"} << false;
        QTest::newRow("trailing blank") << QStringList{"-show-debug "} << false;
    }

    void diagnosticWindowOnlyForShowDebug() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        StartupFixture f;
        f.writeIni(AutoConnectNoCheck);
        f.form->commandLineArgs = arguments;
        QVERIFY(f.start());
        QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        QCOMPARE(f.debugForm->isVisible(), shown);
        if (!shown) {
            // A hidden log records nothing.
            QCOMPARE(f.debugForm->ui.Msgs->toPlainText(), QString());
            return;
        }
        // Up before the automatic connection, so its first line is already in the log.
        QCOMPARE(f.debugForm->ui.Msgs->toPlainText().split(u'\n').value(0),
                 QStringLiteral(">>> PWON"));
        QVERIFY(QTest::qWaitForWindowExposed(f.debugForm));
        // Its lower right corner touches the main window's upper left corner.
        const QRect debugFrame = f.debugForm->frameGeometry();
        const QRect mainFrame = f.form->frameGeometry();
        QCOMPARE(debugFrame.left() + debugFrame.width(), mainFrame.left());
        QCOMPARE(debugFrame.top() + debugFrame.height(), mainFrame.top());
        QCOMPARE(f.debugForm->size(), QSize(430, 240));
        // The main window stays active; the log window is not modal.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void autoConnectOnlyAtFirstActivation_data() {
        QTest::addColumn<bool>("autoConnect");
        QTest::newRow("ticked") << true;
        QTest::newRow("not ticked") << false;
    }

    void autoConnectOnlyAtFirstActivation() {
        QFETCH(bool, autoConnect);
        StartupFixture f;
        f.writeIni(autoConnect ? AutoConnectNoCheck
                               : "[Device]\nIP_Address=127.0.0.1\nPort=%PORT%\n" + QuietStart);
        QVERIFY(f.start());
        if (autoConnect) {
            QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        }
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QVERIFY(f.form->firstActivationDone());
        const bool socketAfterStart = f.session().hasSocket();

        for (int round = 0; round < 2; ++round) {
            QVERIFY(deactivateAndActivateAgain(*f.form));
            QTest::qWait(100);
        }
        QCOMPARE(f.peer.connectionCount(), autoConnect ? 1 : 0);
        QCOMPARE(f.session().hasSocket(), socketAfterStart);
        QCOMPARE(f.session().pollTimerActive(), autoConnect);
        // One reachability probe per connection.
        QCOMPARE(f.pingLog().size(), autoConnect ? 1 : 0);
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    void failedAutoConnectLeavesTheProgramRunning() {
        StartupFixture f;
        quint16 closedPort;
        {
            TestPeer gone;
            closedPort = gone.port();
        }
        f.writeIni("[Device]\nIP_Address=127.0.0.1\nPort=" + QByteArray::number(closedPort) +
                   "\n\n[Options]\nNo_Update_Check=1\nAuto_Connect=1\n");
        QVERIFY(f.start());
        QTRY_COMPARE(f.boxes.texts().value(0).section(u'\n', 0, 0),
                     QStringLiteral("Connect socket error = %1").arg(ECONNREFUSED));
        QCOMPARE(f.boxes.boxes.first().icon, QMessageBox::Warning);
        QVERIFY(f.form->isVisible());
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        // The user can still connect by hand.
        f.session().setPort(f.peer.port());
        QTest::mouseClick(f.form->ui.btnConnect, Qt::LeftButton);
        QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
    }

    void closeStopsPollingClosesTheConnectionAndSaves() {
        StartupFixture f;
        f.writeIni(AutoConnectNoCheck);
        QVERIFY(f.start());
        QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        QVERIFY(f.session().pollTimerActive());
        QTRY_VERIFY(f.peer.received().contains("SI?\r"));
        QVERIFY(!f.peer.sawEndOfFile(0));
        QSignalSpy closed(f.form, &TForm1::mainWindowClosed);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(f.form->close());
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(!f.session().pollTimerActive());
        QVERIFY(f.peer.waitForEndOfFile(0));
        QCOMPARE(closed.size(), 1);
        QVERIFY(!f.form->isVisible());
        QCOMPARE(f.readIni(), f.withLocalAddresses("[Device]\nIP_Address=127.0.0.1\nPort=%PORT%\n\n"
                                                   "[Options]\nNo_Update_Check=1\n"
                                                   "Auto_Connect=1\n\n[Stations]\nCount=0\n"));
        QCOMPARE(f.boxes.texts(), QStringList());

        // No poll tick touches the socket any more.
        const QByteArray sentBeforeClose = f.peer.received();
        QTest::qWait(700);
        QCOMPARE(f.peer.received(), sentBeforeClose);
        QCOMPARE(f.peer.connectionCount(), 1);
    }

    void closeWhileUnconnectedStillSaves() {
        StartupFixture f;
        f.writeIni(QuietStart);
        QVERIFY(f.start());
        f.form->ui.edIPAddr->setText(QStringLiteral("127.0.0.99"));
        QSignalSpy closed(f.form, &TForm1::mainWindowClosed);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(f.form->close());
        QVERIFY(clock.elapsed() >= 150);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(f.readIni(), QByteArray("[Options]\nNo_Update_Check=1\nAuto_Connect=0\n\n"
                                         "[Device]\nIP_Address=127.0.0.99\n\n"
                                         "[Stations]\nCount=0\n"));
        QCOMPARE(f.peer.connectionCount(), 0);
        QCOMPARE(f.pingLog(), QStringList());
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    // The window manager's close request ends the program whatever it was doing when the request
    // came, and whatever else is open: another window that stays open when asked, or the request
    // arriving while a read tick hands out lines, or while F2's command waits for its turn.
    void closeRequestEndsTheProgram_data() {
        QTest::addColumn<QString>("arrivesAfter");  // log line that the request follows at once
        QTest::addColumn<bool>("otherWindowStaysOpen");
        QTest::addColumn<bool>("commandWaiting");
        QTest::newRow("another window stays open when asked") << QString() << true << false;
        QTest::newRow("while a read tick hands out lines") << "<<< NSE0Row one" << false << false;
        QTest::newRow("while F2's command waits for its turn") << "<<< MUOFF" << false << true;
    }
    void closeRequestEndsTheProgram() {
        QFETCH(QString, arrivesAfter);
        QFETCH(bool, otherWindowStaysOpen);
        QFETCH(bool, commandWaiting);
        StartupFixture f;
        f.writeIni(AutoConnectNoCheck);
        QVERIFY(f.start());
        QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        merido::endProgramWhenClosed(*f.form);
        StaysOpen other;
        if (otherWindowStaysOpen) {
            other.show();
        }
        f.debugForm->show();       // the log shows when a read tick hands out a line
        f.form->activateWindow();  // F2 goes to the main window
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QWindow* window = f.form->windowHandle();
        // Queued as the window system queues them. With F2, the request comes while the key's
        // command waits for its turn (the pause before every command).
        const auto requestClose = [window] { QWindowSystemInterface::handleCloseEvent(window); };
        bool requested = false;
        bool requestedInTick = false;
        bool commandHeld = false;  // F2's command had not gone when the request came
        connect(f.debugForm->ui.Msgs, &QPlainTextEdit::textChanged, &other, [&] {
            if (requested || arrivesAfter.isEmpty() ||
                !f.debugForm->ui.Msgs->toPlainText().endsWith(arrivesAfter)) {
                return;
            }
            requested = true;
            requestedInTick = f.session().inTimer();
            if (commandWaiting) {
                QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, Qt::Key_F2,
                                                       Qt::NoModifier);
                QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_F2,
                                                       Qt::NoModifier);
                QTimer::singleShot(50, &other, [&] {
                    commandHeld = f.session().isSending();
                    requestClose();
                });
            } else {
                requestClose();
            }
        });
        if (arrivesAfter.isEmpty()) {
            QTimer::singleShot(0, &other, requestClose);
        } else {
            f.peer.send("MUOFF\rNSE0Row one\rNSE1Row two\r");
        }
        // Should the program outlive the request, end it from here (a wait too) so the test fails.
        QTimer::singleShot(3000, &other, [&] {
            f.session().setPollTimerActive(false);
            QCoreApplication::exit(1);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!f.form->isVisible());
        QVERIFY(!f.session().pollTimerActive());
        QVERIFY(f.peer.waitForEndOfFile(0));
        QCOMPARE(requestedInTick, !arrivesAfter.isEmpty());
        QCOMPARE(commandHeld, commandWaiting);
        QVERIFY(!f.peer.received().contains("MUON"));  // the waiting command went nowhere
        QCOMPARE(f.boxes.texts(), QStringList());
    }
};

QTEST_MAIN(TestStartupShutdown)
#include "tst_startupshutdown.moc"
