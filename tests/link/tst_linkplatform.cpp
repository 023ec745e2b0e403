// The platform pieces under the receiver link: sockets, the ping probe and the poll timer.
#include "pinghost.h"
#include "polltimer.h"
#include "receiversocket.h"
#include "testpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

class TestLinkPlatform : public QObject {
    Q_OBJECT
private slots:
    void pingArgumentsRoundUpToSeconds_data() {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("2000") << 2000 << "2";
        QTest::newRow("5000") << 5000 << "5";
        QTest::newRow("2001") << 2001 << "3";
        QTest::newRow("1") << 1 << "1";
    }
    void pingArgumentsRoundUpToSeconds() {
        QFETCH(int, milliseconds);
        QFETCH(QString, seconds);
        QCOMPARE(pingArguments("127.0.0.1", milliseconds),
                 (QStringList{"-c", "1", "-W", seconds, "127.0.0.1"}));
    }

    void probeTrustsTheExitStatus() {
        QTemporaryDir dir;
        // A stand-in that records its arguments and answers with the status the test asks for.
        const QString script = dir.filePath("fakeping");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
            "[ \"$5\" = 127.0.0.1 ]\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setPingProgram(script);
        QCOMPARE(probeHost("127.0.0.1", 2000), PingOutcome::Reply);
        QFile args(script + ".args");
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("-c\n1\n-W\n2\n127.0.0.1\n"));
        QCOMPARE(probeHost("127.0.0.2", 2000), PingOutcome::NoReply);
        QVERIFY(!PingHost("127.0.0.2", 2000));
    }

    void hostLookingLikeAnOptionIsNeverPassed() {
        setPingProgram("true");
        QCOMPARE(probeHost("-f", 2000), PingOutcome::NoReply);
        QCOMPARE(probeHost("127.0.0.1", 2000), PingOutcome::Reply);
    }

    void missingPingProgramIsReported() {
        setPingProgram("/nonexistent/ping");
        QCOMPARE(probeHost("127.0.0.1", 2000), PingOutcome::CannotStart);
        setPingProgram("ping");
    }

    void realPingOfLoopback() {
        if (QStandardPaths::findExecutable("ping").isEmpty()) {
            QSKIP("no ping program here");
        }
        setPingProgram("ping");
        QCOMPARE(probeHost("127.0.0.1", 2000), PingOutcome::Reply);
    }

    void sendReceiveAndTimeOut() {
        TestPeer peer;
        const int sock = rsock::createTcpSocket();
        QVERIFY(sock >= 0);
        QVERIFY(rsock::setReceiveTimeout(sock, 100));
        QCOMPARE(rsock::connectTo(sock, "127.0.0.1", peer.port()), 0);
        QCOMPARE(rsock::sendAll(sock, "PWON\r"), 5);
        QVERIFY(peer.waitForReceivedSize(5));
        QCOMPARE(peer.received(), QByteArray("PWON\r"));

        char buffer[64];
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rsock::receive(sock, buffer, sizeof buffer), -1);  // nothing waiting
        QVERIFY(clock.elapsed() >= 90 && clock.elapsed() < 1000);

        peer.send("MV50\r");
        // Reads have side effects, so poll by hand rather than with QTRY_*.
        qint64 got = -1;
        for (int attempt = 0; attempt < 50 && got <= 0; ++attempt) {
            got = rsock::receive(sock, buffer, sizeof buffer);
        }
        QCOMPARE(QByteArray(buffer, int(qMax<qint64>(got, 0))), QByteArray("MV50\r"));
        peer.closeNewest();
        got = -1;
        for (int attempt = 0; attempt < 50 && got < 0; ++attempt) {
            got = rsock::receive(sock, buffer, sizeof buffer);
        }
        QCOMPARE(got, 0);
        // Writing to a connection the receiver closed fails without killing the program.
        qint64 sent = 1;
        for (int attempt = 0; attempt < 50 && sent > 0; ++attempt) {
            sent = rsock::sendAll(sock, "MVUP\r");
            QTest::qWait(10);
        }
        QVERIFY(sent < 0);
        QCOMPARE(rsock::lastError(), EPIPE);
        rsock::closeSocket(sock);
    }

    void connectFailures() {
        const int refused = rsock::createTcpSocket();
        quint16 closedPort;
        {
            TestPeer peer;
            closedPort = peer.port();
        }
        QVERIFY(rsock::connectTo(refused, "127.0.0.1", closedPort) < 0);
        QCOMPARE(rsock::lastError(), ECONNREFUSED);
        rsock::closeSocket(refused);

        // A name is not an address; it must not fall back to this machine.
        const int named = rsock::createTcpSocket();
        QVERIFY(rsock::connectTo(named, "localhost", 23) < 0);
        QCOMPARE(rsock::lastError(), EINVAL);
        rsock::closeSocket(named);

        QVERIFY(rsock::sendAll(-1, "PWON\r") < 0);
        QCOMPARE(rsock::lastError(), EBADF);
    }

    void pollTimerTicksNestedWhileItsHandlerPumps() {
        PollTimer timer(20);
        int depth = 0;
        int deepest = 0;
        int ticks = 0;
        connect(&timer, &PollTimer::timeout, this, [&] {
            ++ticks;
            ++depth;
            deepest = qMax(deepest, depth);
            if (depth == 1 && ticks == 1) {
                QElapsedTimer clock;
                clock.start();
                while (clock.elapsed() < 200) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                }
            }
            --depth;
        });
        timer.setEnabled(true);
        QTRY_VERIFY(ticks >= 4);
        timer.setEnabled(false);
        QCOMPARE(deepest, 2);
        const int stoppedAt = ticks;
        QTest::qWait(100);
        QCOMPARE(ticks, stoppedAt);
    }
};

QTEST_GUILESS_MAIN(TestLinkPlatform)
#include "tst_linkplatform.moc"
