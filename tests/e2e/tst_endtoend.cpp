// The real merido program under an X server (Xvfb), driven like a user drives it, against the
// receiver simulator on loopback. Checks what reached the receiver and what the program saved.
#include "programcopy.h"
#include "simulatorrunner.h"
#include "ui_mainunit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// Where a control of the main window sits, in window coordinates: laid out from the same design.
struct Layout {
    QWidget window;
    Ui::TForm1 ui;
    Layout() {
        ui.setupUi(&window);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    QPoint centre(QWidget* control, int page) {
        ui.PageControl1->setCurrentIndex(page);
        QCoreApplication::processEvents();
        return control->mapTo(&window, control->rect().center());
    }
    QPoint tab(int page) {
        QTabBar* bar = ui.PageControl1->tabBar();
        return bar->mapTo(&window, bar->tabRect(page).center());
    }
};

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QList<QByteArray> commandsWithoutQueries(const QList<QByteArray>& received) {
    QList<QByteArray> commands;
    for (const QByteArray& line : received) {
        if (!line.endsWith('?') && line != "NSE") {
            commands << line;
        }
    }
    return commands;
}

// A window manager (openbox) on the test's X server for as long as the object lives.
class WindowManager {
public:
    bool start() {
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(QStringLiteral("openbox"), {});
        if (!process_.waitForStarted()) {
            return false;
        }
        const auto announced = [] {
            return QProcess::execute(QStringLiteral(XCLOSE_BINARY), {"--wm-ready"}) == 0;
        };
        return QTest::qWaitFor(announced, 10000);
    }
    ~WindowManager() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }

private:
    QProcess process_;
};

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void userSession() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (the test runs under xvfb-run)");
        }
        SimulatorRunner receiver;
        const quint16 port = receiver.start();
        QVERIFY(port != 0);

        // A release page nobody serves: the update check runs, fails on the loopback, and the
        // window closes itself.
        quint16 closedPort;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }

        const QByteArray settings =
            QStringLiteral(
                "; written by the end-to-end test\n"
                "[Device]\nIP_Address=127.0.0.1\nPort=%1\n\n"
                "[Stations]\nCount=1\nBand_1=FM\nFrequency_1=96.3\nName_1=Heart\n\n"
                "[Options]\nNo_Update_Check=0\nAuto_Connect=1\nUpdate_Probe_Host=127.0.0.1\n"
                "Release_Info_URL=http://127.0.0.1:%2/plen_release_info.html\n")
                .arg(port)
                .arg(closedPort)
                .toUtf8();
        ProgramCopy copy;
        // Blanks around "=" are not written back: a file equal to `settings` shows the save.
        QVERIFY(copy.prepare(QByteArray(settings)
                                 .replace("IP_Address=", "IP_Address = ")
                                 .replace("Count=1", "Count= 1")));
        QProcess merido;
        QVERIFY(copy.start(merido));

        // Connected after the update window has gone: "PWON", then the first query tick.
        QVERIFY(receiver.waitForCommand("PWON", 20000));
        QVERIFY(receiver.waitForCommand("MU?", 5000));
        QList<QByteArray> received = receiver.receivedCommands();
        QCOMPARE(received.mid(0, 4), (QList<QByteArray>{"PWON", "SI?", "MV?", "MU?"}));
        QVERIFY(receiver.receivedBytes().startsWith("PWON\rSI?\rMV?\rMU?\r"));

        const QString window =
            run("xdotool", {"search", "--name", "^MERIDO 1\\.0$"}).split('\n').value(0);
        QVERIFY2(!window.isEmpty(), "the main window is not on the X server");
        Layout layout;
        auto click = [&](QPoint at) {
            run("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                            QString::number(at.y()), "click", "1"});
        };

        // A source button.
        click(layout.centre(layout.ui.btnUSB, 0));
        QVERIFY(receiver.waitForCommand("SIUSB", 5000));

        // F2 mutes: the simulator answered "MUOFF" to the first "MU?".
        run("xdotool", {"key", "--window", window, "F2"});
        if (!receiver.waitForCommand("MUON", 3000)) {
            run("xdotool", {"windowfocus", window});
            run("xdotool", {"key", "F2"});
            QVERIFY(receiver.waitForCommand("MUON", 5000));
        }

        // Tune the preset: the first preset row is the current one.
        click(layout.tab(2));
        QTest::qWait(300);
        click(layout.centre(layout.ui.sbTuneStation, 2));
        QVERIFY(receiver.waitForCommand("TFAN009630", 10000));

        // Close the window as a window manager would.
        QCOMPARE(QProcess::execute(QStringLiteral(XCLOSE_BINARY), {"MERIDO 1.0"}), 0);
        QVERIFY(merido.waitForFinished(10000));
        QCOMPARE(merido.exitStatus(), QProcess::NormalExit);
        QCOMPARE(merido.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.hasClient(), 5000);

        QCOMPARE(commandsWithoutQueries(receiver.receivedCommands()),
                 (QList<QByteArray>{"PWON", "SIUSB", "MUON", "SITUNER", "TMANFM", "TMANMANUAL",
                                    "TFAN009630"}));
        const QByteArray bytes = receiver.receivedBytes();
        for (const char* line :
             {"SIUSB\r", "MUON\r", "SITUNER\r", "TMANFM\r", "TMANMANUAL\r", "TFAN009630\r"}) {
            QVERIFY2(bytes.contains(line), line);
        }
        QVERIFY(!bytes.contains('\n'));

        QFile ini(copy.settingsPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray saved = ini.readAll();
        QCOMPARE(saved, settings);
    }

    // A close request from the window manager ends the program, however busy: the receiver sends
    // a display page every 250 ms and F2 is pressed 25 times, 30 ms apart, right before the
    // request (one shell sends both, so nothing comes between them). The request comes as a
    // window manager sends it, and from a real one (openbox) asked to close the window.
    void closeRequestRightAfterKeysEndsTheProgram_data() {
        QTest::addColumn<bool>("viaWindowManager");
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QTest::newRow(qPrintable(QStringLiteral("attempt %1").arg(attempt))) << false;
        }
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QTest::newRow(qPrintable(QStringLiteral("window manager, attempt %1").arg(attempt)))
                << true;
        }
    }
    void closeRequestRightAfterKeysEndsTheProgram() {
        QFETCH(bool, viaWindowManager);
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (the test runs under xvfb-run)");
        }
        WindowManager manager;
        if (viaWindowManager) {
            QVERIFY2(manager.start(),
                     "openbox did not start (scripts/install-deps.sh installs it)");
        }
        SimulatorRunner receiver;
        const quint16 port = receiver.start();
        QVERIFY(port != 0);
        ProgramCopy copy;
        QVERIFY(copy.prepare(QStringLiteral("[Device]\nIP_Address=127.0.0.1\nPort=%1\n\n"
                                            "[Options]\nNo_Update_Check=1\nAuto_Connect=1\n")
                                 .arg(port)
                                 .toUtf8()));
        QProcess merido;
        QVERIFY(copy.start(merido));
        QVERIFY(receiver.waitForCommand("PWON", 20000));
        QVERIFY(receiver.waitForCommand("MU?", 5000));
        const QString window =
            run("xdotool", {"search", "--name", "^MERIDO 1\\.0$"}).split('\n').value(0);
        QVERIFY2(!window.isEmpty(), "the main window is not on the X server");

        int page = 0;
        QTimer display;
        connect(&display, &QTimer::timeout, [&] {
            ++page;
            for (int row = 0; row <= 8; ++row) {
                receiver.pushLine("NSE" + QByteArray::number(row) + "Row " +
                                  QByteArray::number(row) + " of page " + QByteArray::number(page));
            }
        });
        display.start(250);
        QTest::qWait(600);

        run("xdotool", {"windowfocus", "--sync", window});
        QStringList command{"-c",
                            viaWindowManager ? "xdotool \"$@\" && exec \"$0\" --wm 'MERIDO 1.0'"
                                             : "xdotool \"$@\" && exec \"$0\" 'MERIDO 1.0'",
                            QStringLiteral(XCLOSE_BINARY),
                            "key",
                            "--delay",
                            "30"};
        for (int press = 0; press < 25; ++press) {
            command << "F2";
        }
        QProcess keysThenClose;
        keysThenClose.start("sh", command);
        QTRY_VERIFY_WITH_TIMEOUT(keysThenClose.state() == QProcess::NotRunning, 10000);
        QCOMPARE(keysThenClose.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(merido.state() == QProcess::NotRunning, 10000);
        display.stop();
        QCOMPARE(merido.exitStatus(), QProcess::NormalExit);
        QCOMPARE(merido.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.hasClient(), 5000);
        // The keys reached the program: F2 muted or unmuted at least once.
        const QList<QByteArray> commands = receiver.receivedCommands();
        QVERIFY(commands.contains("MUON") || commands.contains("MUOFF"));
    }

    // A close request is never lost, however busy the program: connected, the receiver sends
    // "MUOFF" and 2,600 "NSE8" lines of one control byte every 250 ms, F2 is pressed 25 times 30 ms
    // apart in the focused window, and then every window named "MERIDO 1.0" gets the window
    // manager's WM_DELETE_WINDOW. Runs once here; MERIDO_CLOSE_RUNS=30 repeats it
    // (scripts/close-recipe.sh).
    void closeRequestDuringFloodEndsTheProgram_data() {
        QTest::addColumn<int>("run");
        const int runs = qMax(1, qEnvironmentVariableIntValue("MERIDO_CLOSE_RUNS"));
        for (int run = 1; run <= runs; ++run) {
            QTest::newRow(qPrintable(QStringLiteral("run %1").arg(run))) << run;
        }
    }
    void closeRequestDuringFloodEndsTheProgram() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (the test runs under xvfb-run)");
        }
        SimulatorRunner receiver;
        const quint16 port = receiver.start();
        QVERIFY(port != 0);
        ProgramCopy copy;
        QVERIFY(copy.prepare(QStringLiteral("[Device]\nIP_Address=127.0.0.1\nPort=%1\n\n"
                                            "[Options]\nNo_Update_Check=1\nAuto_Connect=1\n")
                                 .arg(port)
                                 .toUtf8()));
        QProcess merido;
        QVERIFY(copy.start(merido));
        QVERIFY(receiver.waitForCommand("PWON", 20000));
        QVERIFY(receiver.waitForCommand("MU?", 5000));
        const QString window =
            run("xdotool", {"search", "--name", "^MERIDO 1\\.0$"}).split('\n').value(0);
        QVERIFY2(!window.isEmpty(), "the main window is not on the X server");

        QByteArray flood = "MUOFF\r";
        for (int line = 0; line < 2600; ++line) {
            flood += "NSE8\x01\r";
        }
        QTimer sender;
        connect(&sender, &QTimer::timeout, [&] { receiver.pushRaw(flood); });
        sender.start(250);
        QTest::qWait(600);

        run("xdotool", {"windowfocus", "--sync", window});
        QStringList command{"-c",
                            "xdotool \"$@\" && exec \"$0\" --all 'MERIDO 1.0'",
                            QStringLiteral(XCLOSE_BINARY),
                            "key",
                            "--delay",
                            "30"};
        for (int press = 0; press < 25; ++press) {
            command << "F2";
        }
        QProcess keysThenClose;
        keysThenClose.start("sh", command);
        QTRY_VERIFY_WITH_TIMEOUT(keysThenClose.state() == QProcess::NotRunning, 10000);
        QCOMPARE(keysThenClose.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(merido.state() == QProcess::NotRunning, 10000);
        sender.stop();
        QCOMPARE(merido.exitStatus(), QProcess::NormalExit);
        QCOMPARE(merido.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.hasClient(), 5000);
        // The keys reached the program through the flood.
        const QList<QByteArray> commands = receiver.receivedCommands();
        QVERIFY(commands.contains("MUON") || commands.contains("MUOFF"));
    }

    // "-show-debug" counts only as the one argument the program was started with, also when the
    // toolkit takes options of its own (-style) out of the command line.
    void showDebugOnlyAsTheOnlyArgument_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        QTest::newRow("alone") << QStringList{"-show-debug"} << true;
        QTest::newRow("after a toolkit option")
            << QStringList{"-style", "fusion", "-show-debug"} << false;
        QTest::newRow("before a toolkit option")
            << QStringList{"-show-debug", "-style", "fusion"} << false;
    }
    void showDebugOnlyAsTheOnlyArgument() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (the test runs under xvfb-run)");
        }
        ProgramCopy copy;
        QVERIFY(copy.prepare("[Options]\nNo_Update_Check=1\nAuto_Connect=0\n"));
        QProcess merido;
        QVERIFY(copy.start(merido, arguments));
        const auto visible = [](const QString& title) {
            return !run("xdotool", {"search", "--onlyvisible", "--name", title}).isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(visible("^MERIDO 1\\.0$"), 10000);
        if (shown) {
            QTRY_VERIFY_WITH_TIMEOUT(visible("^MERIDO - DEBUG$"), 5000);
        } else {
            QTest::qWait(1500);  // the first activation has long come
            QVERIFY(!visible("^MERIDO - DEBUG$"));
        }
        QCOMPARE(QProcess::execute(QStringLiteral(XCLOSE_BINARY), {"MERIDO 1.0"}), 0);
        QVERIFY(merido.waitForFinished(10000));
        QCOMPARE(merido.exitCode(), 0);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
