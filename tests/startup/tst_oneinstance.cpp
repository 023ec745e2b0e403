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

class TestOneInstance : public QObject {
    Q_OBJECT

private slots:
    void secondStartRaisesFirstAndEnds();
    void lockOfAKilledCopyIsTakenOver();
};

void TestOneInstance::secondStartRaisesFirstAndEnds() {
    PrivateSessionBus bus;
    QVERIFY(bus.isRunning());
    QTcpServer receiver;
    QVERIFY2(receiver.listen(QHostAddress::LocalHost, 23), "port 23 on loopback is needed");
    QList<QTcpSocket*> connections;
    connect(&receiver, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = receiver.nextPendingConnection()) {
            connections << socket;
        }
    });
    ProgramCopy copy;
    QVERIFY(
        copy.prepare("[Device]\nIP_Address=127.0.0.1\n\n[Options]\nNo_Update_Check=1\n"
                     "Auto_Connect=1\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without it the toolkit warns on standard error, where the one line is looked for.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(copy.program(), {});
    QVERIFY(first.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(connections.size(), 1, 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(copy.program(), {});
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
    QCOMPARE(connections.size(), 1);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
}

// A copy that was killed leaves its lock file behind: the next start runs and connects.
void TestOneInstance::lockOfAKilledCopyIsTakenOver() {
    PrivateSessionBus bus;
    QVERIFY(bus.isRunning());
    QTcpServer receiver;
    QVERIFY2(receiver.listen(QHostAddress::LocalHost, 23), "port 23 on loopback is needed");
    int connections = 0;
    connect(&receiver, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = receiver.nextPendingConnection()) {
            socket->setParent(&receiver);
            ++connections;
        }
    });
    ProgramCopy copy;
    QVERIFY(
        copy.prepare("[Device]\nIP_Address=127.0.0.1\n\n[Options]\nNo_Update_Check=1\n"
                     "Auto_Connect=1\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess killed;
    killed.setProcessEnvironment(env);
    killed.start(copy.program(), {});
    QVERIFY(killed.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(connections, 1, 20000);
    killed.kill();
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY2(!QDir(runtime.path()).entryList({QStringLiteral("merido-*.lock")}).isEmpty(),
             "the killed copy left its lock file");

    QProcess next;
    next.setProcessEnvironment(env);
    next.start(copy.program(), {});
    QVERIFY(next.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(connections, 2, 20000);
    QCOMPARE(next.state(), QProcess::Running);
    next.terminate();
    QVERIFY(next.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestOneInstance)
#include "tst_oneinstance.moc"
