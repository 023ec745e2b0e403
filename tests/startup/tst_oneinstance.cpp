// One copy per settings file: the real program started twice on a private session bus, with a
// receiver stand-in on loopback port 23 (the receiver's control port) counting connections. The
// second start asks the first to show itself, says so on standard error and ends with status 0,
// and only the first copy ever connects.
#include "programcopy.h"
#include "sessionbus.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A private session bus, a receiver stand-in on loopback port 23 counting connections, and a
// copy of the program whose settings connect to it at start, in a runtime folder of its own.
struct TwoStarts {
    PrivateSessionBus bus;
    QTcpServer receiver;
    int connections = 0;
    ProgramCopy copy;
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    bool prepare() {
        if (!bus.isRunning() || !receiver.listen(QHostAddress::LocalHost, 23) ||
            !runtime.isValid()) {
            return false;
        }
        QObject::connect(&receiver, &QTcpServer::newConnection, &receiver, [this] {
            while (QTcpSocket* socket = receiver.nextPendingConnection()) {
                socket->setParent(&receiver);
                ++connections;
            }
        });
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Without it the toolkit warns on standard error, where the one line is looked for.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return copy.prepare(
            "[Device]\nIP_Address=127.0.0.1\n\n[Options]\nNo_Update_Check=1\n"
            "Auto_Connect=1\n");
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(env);
        process.start(copy.program(), {});
    }
};

}  // namespace

class TestOneInstance : public QObject {
    Q_OBJECT

private slots:
    void secondStartRaisesFirstAndEnds();
    void lockOfAKilledCopyIsTakenOver();
};

void TestOneInstance::secondStartRaisesFirstAndEnds() {
    TwoStarts t;
    QVERIFY2(t.prepare(), "a private bus and port 23 on loopback are needed");

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    t.start(first);
    QVERIFY(first.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(t.connections, 1, 20000);

    QProcess second;
    t.start(second);
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QList<QByteArray> lines = second.readAllStandardError().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.constFirst().contains("already running") &&
                 lines.constFirst().contains("window is shown"),
             lines.constFirst().constData());
    // A second connection would have come by now: the first came within moments of the start.
    QTest::qWait(1500);
    QCOMPARE(t.connections, 1);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
}

// A copy that was killed leaves its lock file behind: the next start runs and connects.
void TestOneInstance::lockOfAKilledCopyIsTakenOver() {
    TwoStarts t;
    QVERIFY2(t.prepare(), "a private bus and port 23 on loopback are needed");

    QProcess killed;
    t.start(killed);
    QVERIFY(killed.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(t.connections, 1, 20000);
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY2(!QDir(t.runtime.path()).entryList({QStringLiteral("merido-*.lock")}).isEmpty(),
             "the killed copy left its lock file");

    QProcess next;
    t.start(next);
    QVERIFY(next.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(t.connections, 2, 20000);
    QCOMPARE(next.state(), QProcess::Running);
    next.terminate();
    QVERIFY(next.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestOneInstance)
#include "tst_oneinstance.moc"
