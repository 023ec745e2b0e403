// Takes the README's screenshots from the real windows: starts the receiver simulator on
// loopback, lets MERIDO connect to it the way a user would, and saves each page and window as a
// PNG file. Run it under an X server (scripts/screenshots.sh does, inside a loopback-only
// network namespace):
//
//   merido-screenshots [output folder, default docs]
#include "audiopage.h"
#include "checkupd.h"
#include "debug.h"
#include "mainunit.h"
#include "networkmodule.h"
#include "nowplayingpage.h"
#include "pinghost.h"
#include "program.h"
#include "receiverfinder.h"
#include "setuppage.h"
#include "simulatedupnpdevice.h"
#include "simulatorrunner.h"
#include "soundpage.h"
#include "station.h"
#include "zonespage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>

namespace {

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// The settings a user would have after adding a few presets.
bool writeSettings(const QString& fileName, quint16 port, quint16 ssdpPort, quint16 httpPort) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream out(&file);
    out << "[Device]\nIP_Address=127.0.0.1\nPort=" << port << "\n\n"
        << "[Stations]\nCount=5\n"
        << "Band_1=FM\nFrequency_1=105.70\nName_1=City Radio\n"
        << "Band_2=FM\nFrequency_2=98.50\nName_2=Jazz FM\n"
        << "Band_3=DAB\nFrequency_3=Classic Radio\nName_3=Classic Radio\n"
        << "Band_4=AM\nFrequency_4=1053\nName_4=Talk AM\n"
        << "Band_5=DAB\nFrequency_5=News Now\nName_5=News Now\n\n"
        << "[Options]\nNo_Update_Check=1\nAuto_Connect=0\n"
        << "Discovery_Address=127.0.0.1\nDiscovery_Port=" << ssdpPort << "\n"
        << "Cover_Art_Port=" << httpPort << "\n";
    return out.status() == QTextStream::Ok;
}

// Answers every HTTP request on loopback with a release page that announces version 1.1, so the
// update window can be shown with its announcement without leaving the machine.
class ReleasePageServer : public QTcpServer {
public:
    ReleasePageServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = nextPendingConnection()) {
                connect(client, &QTcpSocket::readyRead, client, [client] {
                    if (!client->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    const QByteArray body = "[MERIDO]\r\nversion=1.1\r\ndetails=(March 2025)\r\n";
                    client->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    client->disconnectFromHost();
                });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
};

class Shooter {
public:
    explicit Shooter(const QDir& folder) : folder_(folder) {}

    bool save(QWidget& widget, const QString& name) {
        const QString file = folder_.filePath(QStringLiteral("screenshot-%1.png").arg(name));
        if (!widget.grab().save(file, "PNG")) {
            err() << "cannot write " << file << Qt::endl;
            failed_ = true;
            return false;
        }
        err() << "wrote " << file << Qt::endl;
        return true;
    }
    // A window with a popup menu of its own, as they look together on the screen.
    bool saveWithPopup(QWidget& widget, QWidget& popup, const QString& name) {
        const QRect windowArea(widget.mapToGlobal(QPoint(0, 0)), widget.size());
        const QRect popupArea = popup.geometry();
        const QRect area = windowArea.united(popupArea);
        QPixmap picture(area.size());
        picture.fill(widget.palette().color(QPalette::Window));
        {
            QPainter painter(&picture);
            painter.drawPixmap(windowArea.topLeft() - area.topLeft(), widget.grab());
            painter.drawPixmap(popupArea.topLeft() - area.topLeft(), popup.grab());
        }
        const QString file = folder_.filePath(QStringLiteral("screenshot-%1.png").arg(name));
        if (!picture.save(file, "PNG")) {
            err() << "cannot write " << file << Qt::endl;
            failed_ = true;
            return false;
        }
        err() << "wrote " << file << Qt::endl;
        return true;
    }
    bool failed() const { return failed_; }

private:
    QDir folder_;
    bool failed_ = false;
};

// Waits, serving events, until the condition holds; says which step it was when it does not.
bool waitFor(const std::function<bool()>& condition, const char* what, int timeoutMs = 5000) {
    if (QTest::qWaitFor(condition, timeoutMs)) {
        return true;
    }
    err() << "gave up waiting for " << what << Qt::endl;
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MERIDO"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QDir outFolder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    if (!QDir().mkpath(outFolder.path())) {
        err() << "cannot create " << outFolder.path() << Qt::endl;
        return 1;
    }

    SimulatorRunner simulator;
    const quint16 port = simulator.start();
    ReleasePageServer releaseServer;
    if (port == 0 || !releaseServer.listen(QHostAddress::LocalHost)) {
        err() << "cannot listen on loopback" << Qt::endl;
        return 1;
    }

    // The simulator's UPnP face, which "Find receivers" asks instead of the network.
    SimulatedUpnpDevice upnp;
    upnp.setFriendlyName(QStringLiteral("Living Room"));
    if (!upnp.start(QHostAddress::LocalHost, 0)) {
        err() << "cannot answer searches on loopback: " << upnp.errorString() << Qt::endl;
        return 1;
    }

    QTemporaryDir programFolder;
    const QString programFile = programFolder.filePath(QStringLiteral("merido"));
    if (!programFolder.isValid() ||
        !writeSettings(programFolder.filePath(QStringLiteral("merido.ini")), port, upnp.ssdpPort(),
                       simulator.startHttp())) {
        err() << "cannot write the settings file" << Qt::endl;
        return 1;
    }
    // The receiver is on loopback; the reachability probe needs no real ping here.
    setPingProgram(QStringLiteral("true"));

    // The windows as the program creates them; -show-debug brings up the traffic log.
    merido::Program program({QStringLiteral("-show-debug")});
    TForm1& Form1 = program.Form1;
    Form1.programFilePath = programFile;
    TStationForm& StationForm = program.StationForm;
    TDebugForm& DebugForm = program.DebugForm;
    TCheckUpdateForm& CheckUpdateForm = program.CheckUpdateForm;

    Shooter shooter(outFolder);
    Form1.show();
    if (!QTest::qWaitForWindowExposed(&Form1)) {
        err() << "the main window did not appear" << Qt::endl;
        return 1;
    }
    // A disc in the middle of its third track, so the status bar has something to show: the
    // program asks the disc's status once after the source is known.
    SimulatedState receiver = simulator.state();
    receiver.source = "CD";
    receiver.discTrack = 3;
    receiver.discPlaying = true;
    receiver.discElapsedSeconds = 83;
    receiver.volumeHalfSteps = 90;
    simulator.setState(receiver);

    Form1.btnConnectClick();
    if (!waitFor([&] { return simulator.hasClient() && simulator.state().powerOn; },
                 "the connection")) {
        return 1;
    }

    // Controls: connected, the CD source playing.
    waitFor([&] { return Form1.panelText(2).startsWith(QStringLiteral("TRACK")); }, "the disc");
    QTest::qWait(1500);
    Form1.ui.PageControl1->setCurrentWidget(Form1.ui.TabSheet1);
    shooter.save(Form1, QStringLiteral("controls"));

    // The diagnostic window has been logging the traffic since the connection.
    if (!DebugForm.isVisible()) {
        err() << "the diagnostic window is not shown" << Qt::endl;
        return 1;
    }
    shooter.save(DebugForm, QStringLiteral("debug"));

    // Display: the USB list with the cursor moved down a few rows.
    Form1.btnUSBClick();
    Form1.ui.PageControl1->setCurrentWidget(Form1.ui.TabSheet2);
    QTest::qWait(1200);
    for (int step = 0; step < 3; ++step) {
        Form1.sbCursorDownClick();
    }
    QTest::qWait(1500);
    shooter.save(Form1, QStringLiteral("display"));

    // Now Playing: a track of the USB list playing, its cover from the receiver's web server.
    Form1.btnPlayClick();
    Form1.ui.PageControl1->setCurrentWidget(
        Form1.findChild<QWidget*>(QStringLiteral("NowPlayingSheet")));
    if (auto* nowPlaying = Form1.findChild<NowPlayingPage*>()) {
        waitFor([&] { return !nowPlaying->ui.lbTitle->text().isEmpty(); }, "the title");
        waitFor([&] { return !nowPlaying->ui.lbCover->pixmap().isNull(); }, "the cover");
        QTest::qWait(600);
        shooter.save(Form1, QStringLiteral("nowplaying"));
    } else {
        err() << "the Now Playing page was not built" << Qt::endl;
        return 1;
    }

    // Radio Stations: the presets from the settings file, the second one tuned with "TUNE".
    Form1.ui.PageControl1->setCurrentWidget(Form1.ui.TabSheet4);
    Form1.ui.sgStations->selectRow(1);
    Form1.sbTuneStationClick();
    waitFor([&] { return !Form1.panelText(1).isEmpty(); }, "the tuned frequency");
    QTest::qWait(600);
    shooter.save(Form1, QStringLiteral("stations"));

    // Options: a command typed, ready to send.
    Form1.ui.PageControl1->setCurrentWidget(Form1.ui.TabSheet3);
    Form1.ui.edCmd->setText(QStringLiteral("MV45"));
    QTest::qWait(300);
    shooter.save(Form1, QStringLiteral("options"));

    // Sound: MOVIE pressed (the receiver runs a surround mode for it) and an hour's sleep timer.
    Form1.ui.PageControl1->setCurrentWidget(
        Form1.findChild<QWidget*>(QStringLiteral("SoundSheet")));
    if (auto* sound = Form1.findChild<SoundPage*>()) {
        sound->ui.btnMovie->click();
        sound->ui.btnSleep60->click();
        waitFor([&] { return sound->ui.lbSleepTimer->text() == QStringLiteral("Sleep: 60 min"); },
                "the sleep timer");
        waitFor([&] { return !sound->ui.lbVolumeLimit->text().isEmpty(); }, "the volume limit");
        QTest::qWait(600);
        shooter.save(Form1, QStringLiteral("sound"));
    } else {
        err() << "the Sound page was not built" << Qt::endl;
        return 1;
    }

    // Audio: bass two steps up, ECO off.
    Form1.ui.PageControl1->setCurrentWidget(
        Form1.findChild<QWidget*>(QStringLiteral("AudioSheet")));
    if (auto* audio = Form1.findChild<AudioPage*>()) {
        audio->ui.btnBassUp->click();
        audio->ui.btnBassUp->click();
        audio->ui.btnEcoOff->click();
        waitFor([&] { return audio->ui.lbBass->text() == QStringLiteral("+2 dB"); }, "the bass");
        waitFor([&] { return audio->ui.btnEcoOff->isChecked(); }, "ECO");
        QTest::qWait(600);
        shooter.save(Form1, QStringLiteral("audio"));
    } else {
        err() << "the Audio page was not built" << Qt::endl;
        return 1;
    }

    // Zones: zone 2 switched on, fed from the media server, two steps up; zone 3 muted,
    // following the main zone.
    Form1.ui.PageControl1->setCurrentWidget(
        Form1.findChild<QWidget*>(QStringLiteral("ZonesSheet")));
    if (auto* zones = Form1.findChild<ZonesPage*>()) {
        ZoneColumn* zone2 = zones->column(2);
        ZoneColumn* zone3 = zones->column(3);
        zone2->ui.btnOn->click();
        // As a choice in the list does.
        emit zone2->ui.cbSource->activated(
            zone2->ui.cbSource->findData(QStringLiteral("Z2SERVER")));
        zone2->ui.btnVolUp->click();
        zone2->ui.btnVolUp->click();
        zone3->ui.btnMute->click();
        emit zone3->ui.cbSource->activated(
            zone3->ui.cbSource->findData(QStringLiteral("Z3SOURCE")));
        waitFor(
            [&] {
                return zone2->ui.cbSource->currentData() == QStringLiteral("Z2SERVER") &&
                       zone3->ui.btnMute->isChecked() &&
                       zone3->ui.cbSource->currentData() == QStringLiteral("Z3SOURCE");
            },
            "the zones' sources");
        QTest::qWait(600);
        zone2->ui.btnOn->setFocus();
        shooter.save(Form1, QStringLiteral("zones"));
    } else {
        err() << "the Zones page was not built" << Qt::endl;
        return 1;
    }

    // Setup: the receiver's menu shown on the TV.
    Form1.ui.PageControl1->setCurrentWidget(
        Form1.findChild<QWidget*>(QStringLiteral("SetupSheet")));
    if (auto* setup = Form1.findChild<SetupPage*>()) {
        setup->ui.btnMenuOn->click();
        waitFor([&] { return setup->ui.btnMenuOn->isChecked(); }, "the setup menu");
        QTest::qWait(600);
        shooter.save(Form1, QStringLiteral("setup"));
    } else {
        err() << "the Setup page was not built" << Qt::endl;
        return 1;
    }

    // "Find receivers" in the address box: the menu listing the simulator.
    Form1.ui.PageControl1->setCurrentWidget(Form1.ui.TabSheet1);
    if (auto* finder = Form1.findChild<ReceiverFinder*>()) {
        finder->findAction()->trigger();
        QMenu* menu = finder->menu();
        if (menu &&
            waitFor([&] { return !finder->discovery()->isRunning(); }, "the search", 8000)) {
            if (!menu->actions().isEmpty()) {
                menu->setActiveAction(menu->actions().first());
            }
            QTest::qWait(300);
            shooter.saveWithPopup(Form1, *menu, QStringLiteral("find-receivers"));
            menu->hide();
        }
    } else {
        err() << "the address box has no Find receivers button" << Qt::endl;
        return 1;
    }

    // The station dialog as "+" opens it, filled in.
    StationForm.ui.rbFM->setChecked(true);
    StationForm.ui.edFrequency->setText(QStringLiteral("98.50"));
    StationForm.ui.edName->setText(QStringLiteral("Jazz FM"));
    StationForm.show();
    if (QTest::qWaitForWindowExposed(&StationForm)) {
        QTest::qWait(300);
        shooter.save(StationForm, QStringLiteral("station-dialog"));
    } else {
        err() << "the station dialog did not appear" << Qt::endl;
        return 1;
    }
    StationForm.hide();

    // The update window announcing a newer version, fetched from the loopback server above.
    CheckUpdateForm.UpdateProbeHost = QStringLiteral("127.0.0.1");
    CheckUpdateForm.ReleaseInfoURL = QStringLiteral("http://127.0.0.1:%1/plen_release_info.html")
                                         .arg(releaseServer.serverPort());
    CheckUpdateForm.ui.cbNoCheck->setChecked(false);
    CheckUpdateForm.show();
    CheckUpdateForm.raise();
    CheckUpdateForm.activateWindow();
    if (waitFor([&] { return CheckUpdateForm.ui.btnOK->isVisible(); }, "the update window",
                15000)) {
        QTest::qWait(300);
        shooter.save(CheckUpdateForm, QStringLiteral("update"));
    }
    CheckUpdateForm.close();

    // Closed like a user would; the settings go to the temporary folder.
    Form1.close();
    QTest::qWait(200);
    simulator.stop();
    return shooter.failed() ? 1 : 0;
}
