// The network module: loaded only when first needed, refused when missing, and the program
// starts without it (and without Qt Network) unless the update check runs.
#include "localhttpserver.h"
#include "networkmodule.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The libraries the running process has mapped, as /proc/<pid>/maps names them.
QByteArray mappedFiles(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// The real program with its network module, copied into a folder of its own with the given
// settings file, offscreen and tracing its start, so the test knows when its window has been
// painted.
struct RunningProgram {
    QTemporaryDir folder;
    QProcess process;
    QByteArray trace;

    explicit RunningProgram(const QByteArray& settings) {
        const QString program = folder.filePath(QStringLiteral("merido"));
        QFile::copy(QStringLiteral(MERIDO_PROGRAM), program);
        QFile::copy(QStringLiteral(MERIDO_NETWORK_MODULE),
                    folder.filePath(QString::fromLatin1(NetworkModuleFile)));
        QFile ini(folder.filePath(QStringLiteral("merido.ini")));
        if (ini.open(QIODevice::WriteOnly)) {
            ini.write(settings);
        }
        ini.close();
        // A ping that always answers, first in the program's path: the update check goes on
        // to the fetch whether or not this user may send ICMP.
        QFile ping(folder.filePath(QStringLiteral("ping")));
        if (ping.open(QIODevice::WriteOnly)) {
            ping.write("#!/bin/sh\nexit 0\n");
            ping.setPermissions(ping.permissions() | QFileDevice::ExeOwner);
        }
        ping.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MERIDO_STARTUP_TRACE"), QStringLiteral("1"));
        env.insert(QStringLiteral("PATH"),
                   folder.path() + u':' + env.value(QStringLiteral("PATH")));
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { trace += process.readAllStandardError(); });
        process.start(program, {});
    }
    ~RunningProgram() {
        process.kill();
        process.waitForFinished(5000);
    }
};

}  // namespace

class TestNetworkModule : public QObject {
    Q_OBJECT

private slots:
    void aMissingModuleIsRefusedWithTheReason() {
        QString error;
        QVERIFY(!loadNetworkModule("libmerido-network-missing.so", &error));
        QVERIFY2(error.contains(QStringLiteral("libmerido-network-missing.so")), qPrintable(error));
    }

    void theModuleFetchesAndSearches() {
        QString error;
        const NetworkModule* module = networkModule(&error);
        QVERIFY2(module, qPrintable(error));
        QCOMPARE(module->version, NetworkModuleVersion);

        LocalHttpServer server;
        QVERIFY(server.start());
        server.setReply(LocalHttpServer::httpReply(200, "OK", "release page"));
        const FetchResult page = fetchPageThroughModule(server.url());
        QVERIFY2(page.ok, qPrintable(page.error));
        QCOMPARE(page.body, QStringLiteral("release page"));

        std::unique_ptr<ReceiverSearch> search(module->newReceiverSearch());
        QVERIFY(search);
        QVERIFY(!search->isRunning());
        QVERIFY(search->receivers().isEmpty());
    }

    void searchTargetsAreDottedIpv4_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("loopback") << "127.0.0.5" << true;
        QTest::newRow("the SSDP group") << "239.255.255.250" << true;
        QTest::newRow("a name") << "receiver.local" << false;
        QTest::newRow("short form") << "127.1" << false;
        QTest::newRow("out of range") << "256.1.1.1" << false;
        QTest::newRow("space before") << " 127.0.0.5" << false;
        QTest::newRow("NUL and more") << QStringLiteral("127.0.0.5") + QChar(0) + "x" << false;
        QTest::newRow("IPv6") << "::1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void searchTargetsAreDottedIpv4() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(isDottedIpv4Address(text), accepted);
    }

    // The module (and with it Qt Network) is loaded when the update check runs, not before, from
    // beside the program.
    void theProgramLoadsTheModuleOnlyForTheUpdateCheck() {
        RunningProgram quiet("[Options]\nNo_Update_Check=1\nAuto_Connect=0\n");
        QTRY_VERIFY_WITH_TIMEOUT(quiet.trace.contains("first paint done"), 15000);
        QTest::qWait(300);
        const QByteArray maps = mappedFiles(quiet.process.processId());
        QVERIFY(maps.contains("libQt6Widgets"));
        QVERIFY(!maps.contains("libmerido-network"));
        QVERIFY(!maps.contains("libQt6Network"));

        // The release page comes from a closed loopback port: the fetch fails, after loading.
        RunningProgram checking(
            "[Options]\nNo_Update_Check=0\nAuto_Connect=0\n"
            "Update_Probe_Host=127.0.0.1\n"
            "Release_Info_URL=http://127.0.0.1:9/plen_release_info.html\n");
        const QByteArray besideTheProgram =
            QFile::encodeName(checking.folder.filePath(QString::fromLatin1(NetworkModuleFile)));
        QTRY_VERIFY_WITH_TIMEOUT(
            mappedFiles(checking.process.processId()).contains(besideTheProgram), 15000);
        QVERIFY(mappedFiles(checking.process.processId()).contains("libQt6Network"));
    }
};

QTEST_MAIN(TestNetworkModule)
#include "tst_networkmodule.moc"
