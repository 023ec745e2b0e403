#pragma once

#include "localhttpserver.h"
#include "messageboxcatcher.h"
#include "pinghost.h"
#include "program.h"
#include "sessionbus.h"
#include "testpeer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

// What the program looked like at one moment while the update window was up.
struct UpdateWindowSample {
    bool updateWindowIsActiveModal = false;
    bool mainWindowOnScreen = false;
    bool mainWindowActive = false;
    bool firstActivationDone = false;
    int receiverConnections = 0;
    QString addressShown;
};

// Watches the update window through a whole program run: how often it was shown, what the rest of
// the program looked like meanwhile, and, unless told otherwise, closes it as soon as its check has
// reached an outcome, so tests do not sit through the self-close countdown.
class UpdateWindowWatch : public QObject {
public:
    UpdateWindowWatch(TCheckUpdateForm& window, TForm1& form, const TestPeer& peer)
        : window_(window), form_(form), peer_(peer) {
        window_.installEventFilter(this);
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start();
    }

    int timesShown = 0;
    bool closeOnOutcome = true;
    QString outcomeText;  // Label1 when the check reached its outcome
    QList<UpdateWindowSample> samples;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            ++timesShown;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void look() {
        if (!window_.isVisible()) {
            return;
        }
        const QWindow* mainHandle = form_.windowHandle();
        samples.append({QApplication::activeModalWidget() == &window_,
                        mainHandle && (mainHandle->isVisible() || mainHandle->isExposed()),
                        form_.isActiveWindow(), form_.firstActivationDone(),
                        peer_.connectionCount(), form_.ui.edIPAddr->text()});
        if (window_.AllowClose && outcomeText.isNull()) {
            outcomeText = window_.ui.Label1->text();
            if (closeOnOutcome) {
                window_.close();
            }
        }
    }

    TCheckUpdateForm& window_;
    TForm1& form_;
    const TestPeer& peer_;
    QTimer poll_;
};

// The program created as at start-up, its windows hidden and in order, with the program file in a
// temporary folder, a scripted receiver and a release-information server on loopback, a ping
// stand-in that answers every probe and notes its arguments, and a private session bus. Nothing
// leaves the machine.
struct StartupFixture {
    QTemporaryDir folder;
    TestPeer peer;
    LocalHttpServer releaseServer;
    MessageBoxCatcher boxes;
    std::unique_ptr<merido::Program> program;
    TForm1* form = nullptr;
    TStationForm* stationForm = nullptr;
    TDebugForm* debugForm = nullptr;
    TCheckUpdateForm* checkUpdateForm = nullptr;
    std::unique_ptr<UpdateWindowWatch> updateWatch;

    StartupFixture() {
        static PrivateSessionBus bus;  // one for the test program: the toolkit keeps its connection
        releaseServer.start();
        releaseServer.setReply(
            LocalHttpServer::page200("[MERIDO]\r\nVersion=1.0\r\nDate=published\r\n"));
        writePingStandIn();
        createWindows();
    }

    ~StartupFixture() { destroyWindows(); }

    ReceiverSession& session() const { return program->session; }
    ReceiverState& state() const { return program->session.state(); }

    QString programPath() const { return folder.filePath(QStringLiteral("merido")); }
    QString iniPath() const { return folder.filePath(QStringLiteral("merido.ini")); }
    QString pingLogPath() const { return folder.filePath(QStringLiteral("ping.log")); }

    // The next run of the program on the same folder.
    void restart() {
        destroyWindows();
        createWindows();
    }

    // Shows the main window as the event loop does at start-up and waits until it is on screen
    // and its first activation has been handled. Returns false when either does not happen.
    bool start() {
        form->show();
        return QTest::qWaitForWindowExposed(form) &&
               QTest::qWaitFor([this] { return form->firstActivationDone(); });
    }

    // %PORT% becomes the scripted receiver's port, %URL% the release server's address.
    QByteArray withLocalAddresses(QByteArray text) const {
        text.replace("%PORT%", QByteArray::number(peer.port()));
        text.replace("%URL%", releaseServer.url().toEncoded());
        return text;
    }

    void writeIni(const QByteArray& text) const {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(withLocalAddresses(text)), withLocalAddresses(text).size());
    }

    QByteArray readIni() const {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Arguments of every ping the program ran, one line each.
    QStringList pingLog() const {
        QFile file(pingLogPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    void writePingStandIn() {
        const QString path = folder.filePath(QStringLiteral("ping-stand-in"));
        QFile script(path);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" >> '" + pingLogPath().toUtf8() + "'\nexit 0\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setPingProgram(path);
    }

    void createWindows() {
        program = std::make_unique<merido::Program>(QStringList());
        form = &program->Form1;
        stationForm = &program->StationForm;
        debugForm = &program->DebugForm;
        checkUpdateForm = &program->CheckUpdateForm;
        // Closing the main window ends the program's event loop; a test goes on after it, and
        // the toolkit would end every later event loop at once, message boxes included. A test
        // of the program's end wires it again.
        QObject::disconnect(form, &TForm1::mainWindowClosed, qApp, nullptr);
        form->programFilePath = programPath();
        form->userConfigFolder =
            QFileInfo(programPath()).absolutePath() + QStringLiteral("/config");
        // Where the update check goes unless the settings file says otherwise.
        checkUpdateForm->UpdateProbeHost = QStringLiteral("127.0.0.2");
        checkUpdateForm->ReleaseInfoURL = releaseServer.url().toString();
        updateWatch = std::make_unique<UpdateWindowWatch>(*checkUpdateForm, *form, peer);
    }

    void destroyWindows() {
        updateWatch.reset();
        if (form) {
            session().setPollTimerActive(false);
        }
        program.reset();
        form = nullptr;
        stationForm = nullptr;
        debugForm = nullptr;
        checkUpdateForm = nullptr;
    }
};
