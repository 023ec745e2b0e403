// The platform pieces under the receiver link: sockets, the ping probe, and the link's reads.
#include "pinghost.h"
#include "receiverlink.h"
#include "receiversocket.h"
#include "testpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

// A read repeated while nothing is waiting, up to about a second.
qint64 readUntilSomething(int sock, int& error) {
    char buffer[64];
    qint64 got = -1;
    for (int attempt = 0; attempt < 10 && got < 0; ++attempt) {
        got = rsock::receive(sock, buffer, sizeof buffer);
        error = rsock::lastError();
        if (got < 0 && error != EAGAIN) {
            break;
        }
        QTest::qWait(100);
    }
    return got;
}

bool waitWritable(int sock, int timeoutMs) {
    pollfd fd{sock, POLLOUT, 0};
    return ::poll(&fd, 1, timeoutMs) == 1;
}

// Connects the way the link does, waiting here until the system has decided.
rsock::ConnectProgress connectNow(int sock, const QString& address, quint16 port) {
    rsock::ConnectProgress progress = rsock::startConnect(sock, address, port);
    while (progress == rsock::ConnectProgress::InProgress && waitWritable(sock, 3000)) {
        progress = rsock::finishConnect(sock);
    }
    return progress;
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

    void sendAndReceive() {
        TestPeer peer;
        const int sock = rsock::createReceiverSocket();
        QVERIFY(sock >= 0);
        QCOMPARE(connectNow(sock, "127.0.0.1", peer.port()), rsock::ConnectProgress::Connected);
        QCOMPARE(rsock::sendAll(sock, "PWON\r"), 5);
        QVERIFY(peer.waitForReceivedSize(5));
        QCOMPARE(peer.received(), QByteArray("PWON\r"));

        // Nothing waiting: the call returns at once; the link does the waiting.
        char buffer[64];
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rsock::receive(sock, buffer, sizeof buffer), -1);
        QCOMPARE(rsock::lastError(), EAGAIN);
        QVERIFY(clock.elapsed() < 50);

        peer.send("MV50\r");
        int error = 0;
        const qint64 got = readUntilSomething(sock, error);
        QCOMPARE(got, 5);
        peer.closeNewest();
        QCOMPARE(readUntilSomething(sock, error), 0);
        // Writing to a connection the receiver closed fails without killing the program.
        qint64 sent = 1;
        for (int attempt = 0; attempt < 50 && sent > 0; ++attempt) {
            sent = rsock::sendAll(sock, "MVUP\r");
            QTest::qWait(10);
        }
        QVERIFY(sent < 0);
        QCOMPARE(rsock::lastError(), EPIPE);
        rsock::closeSocket(sock);
        QVERIFY(rsock::sendAll(-1, "PWON\r") < 0);
        QCOMPARE(rsock::lastError(), EBADF);
    }

    // The link's read: what is waiting at once, else the first bytes within 100 ms, else an
    // empty read after 100 ms; a 16 KiB burst in one read; lines cut across reads.
    void linkReads() {
        TestPeer peer;
        ReceiverLink link;
        QSignalSpy opened(&link, &ReceiverLink::opened);
        QSignalSpy reads(&link, &ReceiverLink::readDone);
        link.open("127.0.0.1", peer.port());
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(peer.waitForConnections(1));

        QElapsedTimer clock;
        clock.start();
        link.startRead();
        QTRY_COMPARE(reads.size(), 1);
        const auto empty = reads.takeFirst().first().value<ReceiverLink::Outcome>();
        QCOMPARE(empty.count, -1);
        QVERIFY(!empty.endsLink);
        QVERIFY2(clock.elapsed() >= 95 && clock.elapsed() < 1000,
                 qPrintable(QString::number(clock.elapsed())));

        QByteArray burst;
        while (burst.size() < ReceiverLink::ReadBufferSize - 6) {
            burst += "MV50\r";
        }
        burst += "SI";
        peer.send(burst);
        QTest::qWait(50);
        link.startRead();
        QCOMPARE(reads.size(), 1);  // the bytes were waiting: at once
        QCOMPARE(reads.takeFirst().first().value<ReceiverLink::Outcome>().count, burst.size());
        QList<QByteArray> lines;
        link.takeLines([&](const QByteArray& line) { lines << line; }, [] {});
        QCOMPARE(lines.size(), burst.count('\r'));
        QCOMPARE(link.partialLine(), QByteArray("SI"));

        // The first bytes that come within the wait end the read.
        QTimer::singleShot(40, [&] { peer.send("CD\r"); });
        clock.restart();
        link.startRead();
        QTRY_COMPARE(reads.size(), 1);
        QVERIFY(clock.elapsed() < 95);
        lines.clear();
        link.takeLines([&](const QByteArray& line) { lines << line; }, [] {});
        QCOMPARE(lines, QList<QByteArray>{"SICD"});
        reads.clear();

        peer.closeNewest();
        QTest::qWait(50);
        link.startRead();
        QTRY_COMPARE(reads.size(), 1);
        const auto closed = reads.takeFirst().first().value<ReceiverLink::Outcome>();
        QCOMPARE(closed.count, 0);
        QVERIFY(closed.endsLink);
    }

    void connectFailures() {
        quint16 closedPort;
        {
            TestPeer peer;
            closedPort = peer.port();
        }
        const int refused = rsock::createReceiverSocket();
        QCOMPARE(connectNow(refused, "127.0.0.1", closedPort), rsock::ConnectProgress::Failed);
        QCOMPARE(rsock::lastError(), ECONNREFUSED);
        rsock::closeSocket(refused);

        // A name is not an address; it must not fall back to this machine.
        const int named = rsock::createReceiverSocket();
        QCOMPARE(rsock::startConnect(named, "localhost", 23), rsock::ConnectProgress::Failed);
        QCOMPARE(rsock::lastError(), EINVAL);
        rsock::closeSocket(named);

        // The link says so the same way, without waiting.
        ReceiverLink link;
        QSignalSpy failed(&link, &ReceiverLink::openFailed);
        link.open("127.0.0.1", closedPort);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toInt(), ECONNREFUSED);
        QVERIFY(link.hasSocket());  // kept: what is sent on it fails
        QVERIFY(link.send("PWON\r").count < 0);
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
        QCOMPARE(connectNow(sock, "127.0.0.1", listener.port), rsock::ConnectProgress::Connected);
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
};

QTEST_GUILESS_MAIN(TestLinkPlatform)
#include "tst_linkplatform.moc"
