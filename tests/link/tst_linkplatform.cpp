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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

Q_DECLARE_METATYPE(rsock::ConnectFailure)

namespace {

// A listening socket on loopback whose connections the test accepts and ends by hand.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 port = 0;
    explicit Listener(int backlog = 8) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, backlog);
        socklen_t length = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
    }
    ~Listener() { ::close(fd); }
    int accept() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// A read the way the poll makes it, repeated while it times out, up to about a second.
qint64 readUntilSomething(int sock, int& error) {
    char buffer[64];
    qint64 got = -1;
    for (int attempt = 0; attempt < 10 && got < 0; ++attempt) {
        got = rsock::receive(sock, buffer, sizeof buffer);
        error = rsock::lastError();
        if (got < 0 && error != EAGAIN) {
            break;
        }
    }
    return got;
}

bool waitWritable(int sock, int timeoutMs) {
    pollfd fd{sock, POLLOUT, 0};
    return ::poll(&fd, 1, timeoutMs) == 1;
}

}  // namespace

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

    // Which results of a read or a send end the link, and what a failed connect is called.
    void errorTable_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("endsLink");
        QTest::addColumn<rsock::ConnectFailure>("connectFailure");
        using F = rsock::ConnectFailure;
        QTest::newRow("read time-out") << EAGAIN << false << F::Other;
        QTest::newRow("interrupted") << EINTR << false << F::Other;
        QTest::newRow("no buffer space") << ENOBUFS << false << F::Other;
        QTest::newRow("out of memory") << ENOMEM << false << F::Other;
        QTest::newRow("reset") << ECONNRESET << true << F::Other;
        QTest::newRow("timed out") << ETIMEDOUT << true << F::NoAnswer;
        QTest::newRow("no route to host") << EHOSTUNREACH << true << F::NoAnswer;
        QTest::newRow("network unreachable") << ENETUNREACH << true << F::NoAnswer;
        QTest::newRow("host down") << EHOSTDOWN << true << F::NoAnswer;
        QTest::newRow("network down") << ENETDOWN << true << F::NoAnswer;
        QTest::newRow("broken pipe") << EPIPE << true << F::Other;
        QTest::newRow("refused") << ECONNREFUSED << true << F::Refused;
        QTest::newRow("aborted") << ECONNABORTED << true << F::Other;
        QTest::newRow("not connected") << ENOTCONN << true << F::Other;
        QTest::newRow("prohibited by a firewall") << EACCES << true << F::Other;
    }
    void errorTable() {
        QFETCH(int, error);
        QFETCH(bool, endsLink);
        QFETCH(rsock::ConnectFailure, connectFailure);
        QCOMPARE(rsock::endsLink(error), endsLink);
        QCOMPARE(rsock::readEndsLink(-1, error), endsLink);
        QCOMPARE(rsock::sendEndsLink(-1, error), endsLink);
        // Bytes moved: the link is up whatever an earlier call left in errno.
        QVERIFY(!rsock::readEndsLink(5, error));
        QVERIFY(!rsock::sendEndsLink(5, error));
        // A read of 0 is the receiver's own close.
        QVERIFY(rsock::readEndsLink(0, error));
        QCOMPARE(rsock::connectFailure(error), connectFailure);
        QVERIFY(!rsock::errorText(error).isEmpty());
    }

    // The same rules on real connections: the receiver closes, resets, or stays quiet.
    void lostConnectionsAreTold_data() {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<qint64>("readResult");
        QTest::addColumn<int>("readError");
        QTest::addColumn<bool>("endsLink");
        QTest::newRow("stays quiet") << "quiet" << qint64(-1) << EAGAIN << false;
        QTest::newRow("closes") << "close" << qint64(0) << 0 << true;
        QTest::newRow("resets") << "reset" << qint64(-1) << ECONNRESET << true;
    }
    void lostConnectionsAreTold() {
        QFETCH(QString, receiver);
        QFETCH(qint64, readResult);
        QFETCH(int, readError);
        QFETCH(bool, endsLink);
        Listener listener;
        const int sock = rsock::createReceiverSocket();
        QCOMPARE(rsock::connectTo(sock, "127.0.0.1", listener.port), 0);
        const int peer = listener.accept();
        QVERIFY(peer >= 0);
        if (receiver == "reset") {
            const linger hardClose{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hardClose, sizeof hardClose);
        }
        if (receiver != "quiet") {
            ::close(peer);
        }
        int error = 0;
        const qint64 got = readUntilSomething(sock, error);
        QCOMPARE(got, readResult);
        if (got < 0) {
            QCOMPARE(error, readError);
        }
        QCOMPARE(rsock::readEndsLink(got, error), endsLink);
        if (endsLink) {
            // A send fails for good too: at once after a reset, after the receiver's kernel has
            // answered the first line after a close.
            qint64 sent = 1;
            for (int attempt = 0; attempt < 50 && sent > 0; ++attempt) {
                sent = rsock::sendAll(sock, "MV?\r");
                QTest::qWait(10);
            }
            QVERIFY(rsock::sendEndsLink(sent, rsock::lastError()));
        } else {
            ::close(peer);
        }
        rsock::closeSocket(sock);
    }

    // The automatic reconnect's connect: started without blocking, finished once writable, and
    // then blocking again, so the 100 ms read time-out holds.
    void connectDrivenByTheEventLoop() {
        Listener listener;
        const int sock = rsock::createReceiverSocket();
        rsock::ConnectProgress progress = rsock::startConnect(sock, "127.0.0.1", listener.port);
        QVERIFY(progress != rsock::ConnectProgress::Failed);
        while (progress == rsock::ConnectProgress::InProgress) {
            QVERIFY(waitWritable(sock, 3000));
            progress = rsock::finishConnect(sock);
        }
        QCOMPARE(progress, rsock::ConnectProgress::Connected);
        char buffer[16];
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rsock::receive(sock, buffer, sizeof buffer), -1);
        QCOMPARE(rsock::lastError(), EAGAIN);
        QVERIFY(clock.elapsed() >= 90);
        rsock::closeSocket(sock);

        quint16 closedPort;
        {
            Listener gone;
            closedPort = gone.port;
        }
        const int refused = rsock::createReceiverSocket();
        progress = rsock::startConnect(refused, "127.0.0.1", closedPort);
        while (progress == rsock::ConnectProgress::InProgress) {
            QVERIFY(waitWritable(refused, 3000));
            progress = rsock::finishConnect(refused);
        }
        QCOMPARE(progress, rsock::ConnectProgress::Failed);
        QCOMPARE(rsock::lastError(), ECONNREFUSED);
        rsock::closeSocket(refused);

        const int named = rsock::createReceiverSocket();
        QCOMPARE(rsock::startConnect(named, "localhost", 23), rsock::ConnectProgress::Failed);
        QCOMPARE(rsock::lastError(), EINVAL);
        rsock::closeSocket(named);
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
