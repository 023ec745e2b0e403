// The merido-sim program: its options, and that it serves and stops cleanly.

#include "lineclient.h"
#include "receiverdiscovery.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <csignal>

// Starts the simulator as a child process for each case and checks it from outside, through its
// exit code, its printed lines and its sockets. The serving tests follow one path: settle the
// port, start the process, wait until its output announces that it listens, talk to it as a
// client, then terminate it and expect exit code 0. The wait matters, because a started process
// has not necessarily opened its port yet. Tests share no state: process, collected output and
// clients are locals of the test function. Bad options take a shorter path, where the process has
// to end by itself.
class SimProgramTest : public QObject {
    Q_OBJECT

private slots:
    void rejectsBadOptions_data();
    void rejectsBadOptions();
    void servesUntilTerminated_data();
    void servesUntilTerminated();
    void answersSearchesLikeAReceiver();
    void forgetsItsConnectionOnSignal();
    void faultsFromTheCommandLine();
    void servesACurrentReceiver();
    void startsOnTheGivenSource();
    void leavesOutZones_data();
    void leavesOutZones();
};

// Pairs a command line with a fragment of the error it must cause. The arguments are otherwise
// valid, so that the fragment found in the output belongs to the option under test.
void SimProgramTest::rejectsBadOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("private address")
        << QStringList{"--listen", "192.168.3.4"} << QStringLiteral("loopback");
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0"}
                                 << QStringLiteral("loopback");
    QTest::newRow("beside the test network")
        << QStringList{"--listen", "198.20.0.1"} << QStringLiteral("loopback");
    QTest::newRow("host name") << QStringList{"--listen", "example.com"}
                               << QStringLiteral("loopback");
    QTest::newRow("make") << QStringList{"--make", "yamaha"} << QStringLiteral("make");
    // A port has 16 bits, so 65535 is the highest; 70000 is a proper number that must still be
    // refused.
    QTest::newRow("port") << QStringList{"--port", "70000"} << QStringLiteral("port");
    QTest::newRow("SSDP port") << QStringList{"--ssdp-port", "x"} << QStringLiteral("SSDP port");
    QTest::newRow("model") << QStringList{"--model", "2015"} << QStringLiteral("unknown model");
    // 1255 is a valid port. What is refused is its use without --model 2020, so this row also pins
    // that 2020 is not the default model.
    QTest::newRow("port-1255 interface on an old receiver")
        << QStringList{"--heos-port", "1255"} << QStringLiteral("needs --model 2020");
    // The model is right this time, so the refusal can only come from the range of the port.
    QTest::newRow("port-1255 interface port")
        << QStringList{"--model", "2020", "--heos-port", "70000"}
        << QStringLiteral("invalid port-1255 interface port");
    QTest::newRow("drop-after") << QStringList{"--drop-after", "soon"}
                                << QStringLiteral("invalid --drop-after");
    // Zero parses as a number, unlike "soon" above, but is refused with the same message.
    QTest::newRow("drop-after of nothing")
        << QStringList{"--drop-after", "0"} << QStringLiteral("invalid --drop-after");
    QTest::newRow("web server port")
        << QStringList{"--http-port", "-1"} << QStringLiteral("invalid web server port");
    QTest::newRow("source in lower case")
        << QStringList{"--source", "usb"} << QStringLiteral("invalid source");
    // The control protocol ends a line with a carriage return, so this value would read as two
    // lines, CD and MUON. The \r here is one character, not a backslash and a letter.
    QTest::newRow("source with a carriage return")
        << QStringList{"--source", "CD\rMUON"} << QStringLiteral("invalid source");
}

void SimProgramTest::rejectsBadOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess program;
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM), arguments);
    // A program that accepts the arguments goes on serving and never ends by itself; the wait then
    // gives up after 10 seconds and returns false, which fails the row.
    QVERIFY(program.waitForFinished(10000));
    // The exit code means something only after a normal exit, so the status is checked first; a
    // crash must not pass for a refusal.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    // QProcess keeps the two output channels apart by default, so a message printed to standard
    // output would not be found here.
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
        // The probe lets the system choose a port, and the end of this block closes it again. Were
        // it still open when the program starts, the program could not listen there.
        QTcpServer probe;  // a port that is free right now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess program;
    // The tests that look for "<<<" lines in the output are the ones that pass --verbose.
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM),
                  {"--port", QString::number(port), "--make", make, "--verbose"});
    QVERIFY(program.waitForStarted());
    // Each read hands out only what has come since the last one, and a line may arrive in pieces.
    // The output is therefore collected here, and every later check searches the whole of it.
    QByteArray output;
    // The macro evaluates its condition again and again while events are processed, so the append
    // inside it runs on every try. Connecting before this line is seen could be refused.
    QTRY_VERIFY2((output += program.readAllStandardOutput())
                     .contains("listening on 127.0.0.1:" + QByteArray::number(port)),
                 output.constData());

    LineClient client;
    QVERIFY(client.connectTo(port));
    // value(0) gives an empty array when no line came, so a silent program fails the comparison
    // instead of reading past the end of the list.
    QCOMPARE(client.query("NSE", 9).value(0), title);
    // A line the receiver does not know brings no reply to wait for; the log entry is what shows
    // that it arrived and was judged unknown.
    client.send("XYZ");
    QTRY_VERIFY2((output += program.readAllStandardOutput()).contains("<<< XYZ  (unknown)"),
                 output.constData());

    program.terminate();  // SIGTERM
    // Left to its default action, SIGTERM would kill the process and QProcess would report a crash
    // exit. A normal exit with code 0 shows that the program catches the signal and leaves its
    // event loop in order.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The client was connected all along, so the end of the program has to reach it as a closed
    // connection.
    QVERIFY(client.waitForClose());
}

// With --ssdp-port the program is found by the program's own search, with the name it was given.
void SimProgramTest::answersSearchesLikeAReceiver() {
    quint16 ssdpPort = 0;
    {
        // SSDP runs over UDP, so the probe has to be a UDP socket: a port that is free for TCP may
        // be taken for UDP.
        QUdpSocket probe;  // a port that is free right now
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        ssdpPort = probe.localPort();
    }
    QProcess program;
    // Port 0 leaves the control port to the system. This test never connects to it, so the number
    // is not read back.
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM),
                  {"--port", "0", "--make", "denon", "--ssdp-port", QString::number(ssdpPort),
                   "--friendly-name", "Cinema Room"});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    QTRY_VERIFY2(
        (output += program.readAllStandardOutput())
            .contains("answering SSDP searches on 127.0.0.1:" + QByteArray::number(ssdpPort)),
        output.constData());

    ReceiverDiscovery discovery;
    // Target and timings are set before start(), so that the search goes to the program on
    // loopback from its first packet.
    discovery.setTarget(QHostAddress::LocalHost, ssdpPort);
    discovery.setTimings(1000, 2000);
    // The spy has to exist before the search starts, or a signal sent early would go uncounted and
    // the wait below would time out.
    QSignalSpy finished(&discovery, &ReceiverDiscovery::finished);
    QVERIFY(discovery.start());
    QVERIFY(finished.wait(5000));
    // The size is checked before first() is called, which must not be used on an empty list.
    QCOMPARE(discovery.receivers().size(), 1);
    // The entry joins three sources: the name from --friendly-name, the model that --make denon
    // stands for, and the address that answered.
    QCOMPARE(receiverEntryText(discovery.receivers().first()),
             QStringLiteral("Cinema Room (AVR-X2700H) - 127.0.0.1"));

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

// --newest-wins, --drop-after and --partial-close: a second client takes the link from the
// first, each is closed its time after it came, and each close leaves "MS" without its carriage
// return.
void SimProgramTest::faultsFromTheCommandLine() {
    quint16 port = 0;
    {
        QTcpServer probe;  // a port that is free right now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess program;
    // The three faults are switched on together, so each close seen below has to show both its
    // cause and the cut-off "MS".
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM),
                  {"--port", QString::number(port), "--drop-after", "700", "--newest-wins",
                   "--partial-close"});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    QTRY_VERIFY2((output += program.readAllStandardOutput()).contains("listening"),
                 output.constData());
    LineClient first;
    QVERIFY(first.connectTo(port));
    // The system completes a connection before the program has accepted it. Only an answer proves
    // that the program holds this client, so the query comes before the second client connects.
    QCOMPARE(first.query("PW?", 1), QList<QByteArray>{"PWSTANDBY"});
    LineClient second;
    QVERIFY(second.connectTo(port));
    QElapsedTimer clock;
    // The clock starts once the second client is connected, a little after its own time of 700
    // began. The lower bound at the end is therefore 600, which leaves room for that gap.
    clock.start();
    QCOMPARE(second.query("PW?", 1), QList<QByteArray>{"PWSTANDBY"});
    // Exactly two bytes may arrive before the close; a carriage return after them would make the
    // comparison fail.
    QCOMPARE(first.readReply(2, 100, 3000), QByteArray("MS"));
    QVERIFY(first.peerClosed());
    QCOMPARE(second.readReply(2, 100, 3000), QByteArray("MS"));
    QVERIFY(second.peerClosed());
    // Rules out that the second client was closed at once together with the first: it has to have
    // been kept for about its full time.
    QVERIFY2(clock.elapsed() >= 600, qPrintable(QString::number(clock.elapsed())));

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

// SIGUSR1: the connection is forgotten without a word, as by a receiver that lost power, and
// the next one is served.
void SimProgramTest::forgetsItsConnectionOnSignal() {
    quint16 port = 0;
    {
        QTcpServer probe;  // a port that is free right now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess program;
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM), {"--port", QString::number(port)});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    QTRY_VERIFY2((output += program.readAllStandardOutput()).contains("listening"),
                 output.constData());
    LineClient first;
    QVERIFY(first.connectTo(port));
    // The answer proves that the program has accepted this client, so there is a connection to
    // forget when the signal comes.
    QCOMPARE(first.query("PW?", 1), QList<QByteArray>{"PWSTANDBY"});

    ::kill(pid_t(program.processId()), SIGUSR1);
    // A signal is handled some time after kill() returns. Without this wait the second client
    // could connect while the first is still held.
    QTRY_VERIFY2((output += program.readAllStandardOutput()).contains("forgot its connection"),
                 output.constData());
    LineClient second;
    QVERIFY(second.connectTo(port));
    QCOMPARE(second.query("PW?", 1), QList<QByteArray>{"PWSTANDBY"});
    // A closed socket would normally tell its peer. Here the 300 ms have to pass without a close,
    // so this check must come before the send below, which provokes one.
    QVERIFY(!first.waitForClose(300));  // not a word to the forgotten client
    first.send("MU?");
    QVERIFY(first.waitForClose());  // what it sends now is met with a reset, never an answer

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

// --model 2020: named inputs on the control port, no network display, and the port-1255
// interface on 1255 unless that is taken, naming covers on the web server's port.
void SimProgramTest::servesACurrentReceiver() {
    QTcpServer holder;  // 1255 taken: the interface moves to a free port
    // The result is kept because the port may already belong to another program, in which case
    // listen() fails. The test runs on either way and only expects less of the announced port.
    const bool holding = holder.listen(QHostAddress::LocalHost, 1255);
    quint16 port = 0;
    quint16 httpPort = 0;
    {
        // Both probes are open at the same time, which makes the two ports differ. Opened one
        // after the other, they could be given the same number.
        QTcpServer probe;  // ports that are free right now
        QTcpServer httpProbe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        QVERIFY(httpProbe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        httpPort = httpProbe.serverPort();
    }
    QProcess program;
    // --heos-port is left out on purpose: the default port and its fallback are what is tested.
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM),
                  {"--port", QString::number(port), "--model", "2020", "--http-port",
                   QString::number(httpPort), "--friendly-name", "Den", "--verbose"});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    // The first group captures the port of the port-1255 interface, the second that of the covers.
    // The doubled backslashes leave \. and \d for the expression.
    static const QRegularExpression Announced(
        QStringLiteral("port-1255 interface on 127\\.0\\.0\\.1:(\\d+), covers at "
                       "http://127\\.0\\.0\\.1:(\\d+)/cover/"));
    // Declared outside the macro, so that the match from the last try is still there for its
    // captures to be read.
    QRegularExpressionMatch announced;
    QTRY_VERIFY2(
        (announced = Announced.match(QString::fromUtf8(output += program.readAllStandardOutput())))
            .hasMatch(),
        output.constData());
    const auto heosPort = quint16(announced.captured(1).toUInt());
    // While this test holds 1255 the program must announce another port. If something else had it,
    // that may have let go since, so any port but 0 will do.
    QVERIFY(holding ? heosPort != 1255 : heosPort != 0);
    QCOMPARE(announced.captured(2).toUInt(), uint(httpPort));

    LineClient control;
    QVERIFY(control.connectTo(port));
    QCOMPARE(control.query("SI?", 1), QList<QByteArray>{"SINET"});
    QCOMPARE(control.query("SSFUN ?", 1), QList<QByteArray>{"SSFUNCD CD"});
    // SSFUN ? is answered with a whole list, of which only the first line was compared. The rest
    // has to be read away here, or it would count as an answer to NSE below.
    control.readUntilQuiet(100);
    control.send("NSE");
    // First the log shows that NSE was handled, then the silence is checked. The other way round,
    // an empty read could merely mean that the program had not got to it yet.
    QTRY_VERIFY2((output += program.readAllStandardOutput()).contains("<<< NSE  (unknown)"),
                 output.constData());
    QVERIFY(control.readUntilQuiet(100).isEmpty());

    QTcpSocket heos;
    heos.connectToHost(QHostAddress::LocalHost, heosPort);
    QVERIFY(heos.waitForConnected(3000));
    heos.write("heos://player/get_players\r\n");
    // Waits for a complete line while events are processed; reading earlier could return half of
    // the reply.
    QTRY_VERIFY(heos.canReadLine());
    const QByteArray players = heos.readLine();
    // The name given by --friendly-name must show up on this interface too, as "Den".
    QVERIFY2(players.contains("\"name\":\"Den\""), players.constData());
    QTRY_VERIFY2((output += program.readAllStandardOutput())
                     .contains("<<< port 1255: heos://player/get_players"),
                 output.constData());

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

// --source: the receiver plays that source from the start.
void SimProgramTest::startsOnTheGivenSource() {
    // With port 0 the system chooses, and the number is read from the announcement below. No probe
    // is needed, as the program itself holds the port from the start.
    QProcess program;
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM), {"--port", "0", "--source", "USB"});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch match;
    QTRY_VERIFY2(
        (match = listening.match(QString::fromLatin1(output += program.readAllStandardOutput())))
            .hasMatch(),
        output.constData());
    LineClient client;
    // The captured digits are the port actually in use; 0, as passed on the command line, cannot
    // be connected to.
    QVERIFY(client.connectTo(quint16(match.captured(1).toUInt())));
    // Nothing selects a source before this query, so the answer can only come from the option.
    QCOMPARE(client.query("SI?", 1), (QList<QByteArray>{"SIUSB"}));
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

// --no-zone2 and --no-zone3 leave a zone out: its status query goes unanswered, the other
// zone's is answered.
void SimProgramTest::leavesOutZones_data() {
    // The two flags tell whether a zone is expected to answer, not whether its option is given:
    // --no-zone3 goes with true and false.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("zone2");
    QTest::addColumn<bool>("zone3");
    QTest::newRow("both zones") << QStringList{} << true << true;
    QTest::newRow("--no-zone3") << QStringList{"--no-zone3"} << true << false;
    QTest::newRow("--no-zone2") << QStringList{"--no-zone2"} << false << true;
    QTest::newRow("neither") << QStringList{"--no-zone2", "--no-zone3"} << false << false;
}

void SimProgramTest::leavesOutZones() {
    QFETCH(QStringList, options);
    QFETCH(bool, zone2);
    QFETCH(bool, zone3);
    QProcess program;
    // The zone options are appended to the fixed ones; the row without options tests that both
    // zones are there by default.
    program.start(QStringLiteral(MERIDO_SIM_PROGRAM), QStringList{"--port", "0"} + options);
    QVERIFY(program.waitForStarted());
    QByteArray output;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch match;
    QTRY_VERIFY2(
        (match = listening.match(QString::fromLatin1(output += program.readAllStandardOutput())))
            .hasMatch(),
        output.constData());
    LineClient client;
    QVERIFY(client.connectTo(quint16(match.captured(1).toUInt())));
    using Lines = QList<QByteArray>;
    // The status of a zone is three lines, in this order, and these are the values it starts with.
    // A change of the initial zone state has to be made here too.
    const Lines zone2Status{"Z2OFF", "Z2SOURCE", "Z240"};
    const Lines zone3Status{"Z3OFF", "Z3TUNER", "Z335"};
    // A zone left out yields an empty list, not an error line. Both queries use one connection, so
    // a stray late line for zone 2 would spoil the comparison for zone 3.
    QCOMPARE(client.query("Z2?", 3, 1000), zone2 ? zone2Status : Lines());
    QCOMPARE(client.query("Z3?", 3, 1000), zone3 ? zone3Status : Lines());
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

// Creates a QCoreApplication, so no display is needed, yet the event handling that the processes,
// sockets and signals rely on is there. The moc file is included after it because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(SimProgramTest)
#include "tst_simprogram.moc"
