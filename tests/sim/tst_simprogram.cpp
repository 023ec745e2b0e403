// The merido-sim program: its options, and that it serves and stops cleanly.

#include "lineclient.h"

#include <QProcess>
#include <QTcpServer>
#include <QTest>

class SimProgramTest : public QObject {
    Q_OBJECT

private slots:
    void rejectsBadOptions_data();
    void rejectsBadOptions();
    void servesUntilTerminated_data();
    void servesUntilTerminated();
};

void SimProgramTest::rejectsBadOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("private address")
        << QStringList{"--listen", "192.168.3.4"} << QStringLiteral("loopback");
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0"}
                                 << QStringLiteral("loopback");
    QTest::newRow("host name") << QStringList{"--listen", "example.com"}
                               << QStringLiteral("loopback");
    QTest::newRow("make") << QStringList{"--make", "yamaha"} << QStringLiteral("make");
    QTest::newRow("port") << QStringList{"--port", "70000"} << QStringLiteral("port");
}

void SimProgramTest::rejectsBadOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess program;
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardError()).contains(message));
}

void SimProgramTest::servesUntilTerminated_data() {
    QTest::addColumn<QString>("make");
    QTest::addColumn<QByteArray>("title");
    QTest::newRow("marantz") << QStringLiteral("marantz") << QByteArray("NSE0Marantz SR6015");
    QTest::newRow("denon") << QStringLiteral("denon") << QByteArray("NSE0Denon AVR-X2700H");
}

void SimProgramTest::servesUntilTerminated() {
    QFETCH(QString, make);
    QFETCH(QByteArray, title);
    quint16 port = 0;
    {
        QTcpServer probe;  // a port that is free right now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess program;
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM),
                  {"--port", QString::number(port), "--make", make, "--verbose"});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    QTRY_VERIFY2((output += program.readAllStandardOutput())
                     .contains("listening on 127.0.0.1:" + QByteArray::number(port)),
                 output.constData());

    LineClient client;
    QVERIFY(client.connectTo(port));
    QCOMPARE(client.query("NSE", 9).value(0), title);
    client.send("XYZ");
    QTRY_VERIFY2((output += program.readAllStandardOutput()).contains("<<< XYZ  (unknown)"),
                 output.constData());

    program.terminate();  // SIGTERM
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(client.waitForClose());
}

QTEST_GUILESS_MAIN(SimProgramTest)
#include "tst_simprogram.moc"
