// A link that dies: the window shows it at once, tells why, and gets back to the receiver by
// itself, without switching it on and without a box for an attempt that fails.
#include "formfixture.h"
#include "simulatorrunner.h"

#include <QTcpSocket>
#include <QTimer>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const QString Red = QColor(255, 0, 0).name();
const QString Green = QColor(0, 128, 0).name();

struct SimulatedSetup : FormFixture {
    SimulatorRunner receiver;
    QList<bool> linkChanges;  // up or down, each time the link changed

    explicit SimulatedSetup(bool show = true) : FormFixture(show) {
        session().setPort(receiver.start());
        QObject::connect(&state(), &ReceiverState::changed, form, [this](auto what) {
            if (what & ReceiverState::Link) {
                linkChanges << state().linkUp();
            }
        });
    }
    QString status() const { return form->ui.pnConnectStatus->text(); }
    // The poll's extra queries have all been answered or given up (the receiver of 2010 knows
    // no input lists): nothing more is asked.
    bool everythingReported() const { return session().extraQueries().settled(state()); }
    QString colour() const {
        return form->ui.pnConnectStatus->palette().color(QPalette::Window).name();
    }
    // Connected, and the poll has had time to learn what the receiver plays.
    bool connect() {
        form->btnConnectClick();
        return receiver.waitForCommand("PWON") && receiver.waitForCommand("MU?") &&
               state().linkUp();
    }
    // The receiver drops the link and refuses every attempt to get back to it.
    void loseLinkAndRefuseAttempts() {
        SimulatorFaults refuse;
        refuse.refuseConnections = true;
        receiver.setFaults(refuse);
        receiver.dropConnection();
    }
    QStringList linesStartingWith(const QString& prefix) const {
        QStringList found;
        for (const QString& line : logLines()) {
            if (line.startsWith(prefix)) {
                found << line;
            }
        }
        return found;
    }
};

// A port on loopback that takes no more connections and drops their packets, as a receiver whose
// port is filtered: it listens with room for one connection, and one is already waiting there.
// The system then drops every further connection request unanswered.
struct SilentPort {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 port = 0;

    SilentPort() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 0) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
            ::connect(waiting, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return;
        }
        port = ntohs(addr.sin_port);
    }
    ~SilentPort() {
        ::close(waiting);
        ::close(listener);
    }
    // A connection attempt gets no answer within `ms`.
    bool isSilentFor(int ms) const {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        const int started = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        pollfd fd{probe, POLLOUT, 0};
        const bool silent = started != 0 && errno == EINPROGRESS && ::poll(&fd, 1, ms) == 0;
        ::close(probe);
        return silent;
    }
};

// How late a timer of a few milliseconds fires: each gap between two of its ticks beyond its
// interval, for as long as the object lives.
struct EventLoopProbe {
    static constexpr int IntervalMs = 5;
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    QList<qint64> lateMs;

    EventLoopProbe() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(IntervalMs);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            lateMs << qMax<qint64>(0, now - last - IntervalMs);
            last = now;
        });
        clock.start();
        timer.start();
    }
    qint64 percentile(double fraction) const {
        QList<qint64> sorted = lateMs;
        std::sort(sorted.begin(), sorted.end());
        const qsizetype rank = qsizetype(fraction * double(sorted.size()));
        return sorted.value(qBound<qsizetype>(0, rank, sorted.size() - 1));
    }
};

}  // namespace

class TestLinkRecovery : public QObject {
    Q_OBJECT
private slots:
    // However the receiver goes, the loss is shown with its reason, no socket is touched until
    // the automatic reconnect, and that asks the receiver's state again without "PWON".
    void lostLinkIsShownAndComesBack_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("logged");
        QTest::newRow("receiver closes") << "close"
                                         << "Connection lost: The receiver closed the connection.";
        QTest::newRow("receiver resets")
            << "forget"
            << "Connection lost: " + QString::fromLocal8Bit(strerror(ECONNRESET));
    }
    void lostLinkIsShownAndComesBack() {
        QFETCH(QString, how);
        QFETCH(QString, logged);
        SimulatedSetup s;
        SimulatedState onCD = s.receiver.state();
        onCD.source = "CD";
        s.receiver.setState(onCD);
        QVERIFY(s.connect());
        // The poll has learnt the source, the disc's status and the rest, and is quiet.
        QTRY_VERIFY_WITH_TIMEOUT(s.state().currentSource() == srcCD && !s.state().needBDStatus() &&
                                     s.everythingReported(),
                                 30000);  // an extra query each 600 ms
        QTest::qWait(1200);               // up longer than a second: a plain loss, not a refusal
        s.receiver.clearRecord();
        s.debugForm->ui.Msgs->clear();
        if (how == "close") {
            s.receiver.dropConnection();
        } else {
            // Forgotten without a word: the receiver's kernel resets the next line it gets.
            s.receiver.forgetConnections();
            s.form->btnStandbyClick();
        }
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), QStringLiteral("NOT CONNECTED"), 3000);
        QCOMPARE(s.colour(), Red);
        QVERIFY(!s.state().linkUp());
        QVERIFY(!s.session().hasSocket());
        QCOMPARE(s.linesStartingWith("Connection lost: "), QStringList{logged});
        QVERIFY(s.boxes.boxes.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(s.state().linkUp(), 3000);
        QCOMPARE(s.status(), QStringLiteral("CONNECTED"));
        QCOMPARE(s.colour(), Green);
        // Nothing but the loss and the attempt between the two: no read, no query.
        const QStringList lines = s.logLines();
        const qsizetype lost = lines.indexOf(logged);
        QVERIFY(lost >= 0);
        QCOMPARE(lines.value(lost + 1),
                 QStringLiteral("Reconnect attempt 1: connected to 127.0.0.1."));
        QVERIFY(s.receiver.waitForCommand("MU?"));
        QList<QByteArray> commands = s.receiver.receivedCommands();
        commands.removeAll("PWSTANDBY");  // sent into the forgotten connection, if heard
        QCOMPARE(commands.mid(0, 3), (QList<QByteArray>{"SI?", "MV?", "MU?"}));
        QVERIFY(!s.receiver.receivedCommands().contains("PWON"));
        QCOMPARE(s.linkChanges.size(), 3);
        QCOMPARE(s.linkChanges.at(1), false);
        QCOMPARE(s.linkChanges.at(2), true);
        QVERIFY(s.boxes.boxes.isEmpty());

        // The link is whole again: a button reaches the receiver.
        s.form->btnStandbyClick();
        QVERIFY(s.receiver.waitForCommand("PWSTANDBY"));
    }

    // A receiver that takes each new connection and drops it at once (another program holds
    // it) is tried again after 1, 2, 4 s: each such opening counts as a failed attempt.
    void openingClosedAtOnceCountsAsFailed() {
        SimulatedSetup s;
        QList<qint64> ups;
        QList<qint64> downs;
        QElapsedTimer clock;
        clock.start();
        int dropsLeft = 0;
        QObject::connect(&s.state(), &ReceiverState::changed, s.form, [&](auto what) {
            if (!(what & ReceiverState::Link)) {
                return;
            }
            const bool up = s.state().linkUp();
            (up ? ups : downs) << clock.elapsed();
            if (up && dropsLeft-- > 0) {
                SimulatorFaults faults;
                faults.dropAfterNextCommand = true;  // the first query of the new link
                s.receiver.setFaults(faults);
            }
        });
        QVERIFY(s.connect());
        QTest::qWait(1200);
        dropsLeft = 2;
        SimulatorFaults faults;
        faults.dropAfterNextCommand = true;
        s.receiver.setFaults(faults);
        s.form->btnStandbyClick();
        QTRY_VERIFY_WITH_TIMEOUT(ups.size() == 4, 15000);
        QCOMPARE(downs.size(), 3);
        const QList<int> expected{1000, 2000, 4000};
        for (int i = 0; i < 3; ++i) {
            const qint64 pause = ups[i + 1] - downs[i];
            QVERIFY2(pause >= expected[i] * 95 / 100 && pause < expected[i] + 1500,
                     qPrintable(QStringLiteral("pause %1: %2 ms").arg(i).arg(pause)));
        }
        QCOMPARE(s.linesStartingWith("Connection lost: ").size(), 1);
        // Each such link was an attempt's: its line names the pause before the next.
        const QString atOnce = QStringLiteral(
            "The receiver closed the connection at once: another program may be connected to it. "
            "Next attempt in %1 s.");
        QCOMPARE(s.linesStartingWith("The receiver closed"),
                 (QStringList{atOnce.arg(2), atOnce.arg(4)}));
        QVERIFY(s.boxes.boxes.isEmpty());
        QVERIFY(!s.receiver.receivedCommands().mid(1).contains("PWON"));
    }

    // Links that each end within a minute keep the pauses growing (1, 2, 4, 8 of the schedule's
    // seconds) instead of starting again at the first; the line of each attempt's lost link
    // names the pause, and after the third such link in a row the log says once that another
    // program may be taking the receiver over.
    void shortLinksKeepThePausesGrowing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the receiver drops every link after 1.5 s") << "drop-after";
        QTest::newRow("another program takes it back 2 s after losing it") << "newest-wins";
    }
    void shortLinksKeepThePausesGrowing() {
        QFETCH(QString, how);
        constexpr int Second = 100;  // ms of one of the schedule's seconds
        SimulatedSetup s;
        s.session().setReconnectSecond(Second);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> ups;
        QList<qint64> downs;
        QObject::connect(&s.state(), &ReceiverState::changed, s.form, [&](auto what) {
            if (what & ReceiverState::Link) {
                (s.state().linkUp() ? ups : downs) << clock.elapsed();
            }
        });
        SimulatorFaults faults;
        faults.dropAfterMs = how == "drop-after" ? 1500 : 0;
        faults.newestWins = how == "newest-wins";
        s.receiver.setFaults(faults);
        // The other program: it connects again 2 s after it lost the link.
        QTcpSocket other;
        QObject::connect(&other, &QTcpSocket::disconnected, s.form, [&] {
            QTimer::singleShot(2000, s.form, [&] {
                other.connectToHost(QHostAddress::LocalHost, s.receiver.port());
            });
        });
        s.form->btnConnectClick();
        QTRY_COMPARE_WITH_TIMEOUT(ups.size(), 1, 5000);
        if (how == "newest-wins") {
            QTest::qWait(1500);
            other.connectToHost(QHostAddress::LocalHost, s.receiver.port());
        }
        QTRY_VERIFY_WITH_TIMEOUT(ups.size() >= 5 && downs.size() >= 5, 25000);
        for (int i = 0; i < 4; ++i) {
            const qint64 expected = qint64(Second) << i;
            const qint64 pause = ups[i + 1] - downs[i];
            QVERIFY2(
                pause >= expected * 95 / 100 && pause < expected + 500,
                qPrintable(
                    QStringLiteral("pause %1: %2 ms, not %3").arg(i).arg(pause).arg(expected)));
        }
        // The first loss is the link Connect made; every later one an attempt's.
        const QStringList lines = s.logLines();
        QList<qsizetype> losses;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith("Connection lost: ")) {
                losses << i;
            }
        }
        QVERIFY2(losses.size() >= 5, qPrintable(lines.join('\n')));
        QVERIFY2(!lines[losses[0]].contains("Next attempt"), qPrintable(lines[losses[0]]));
        for (int i = 1; i < 5; ++i) {
            QVERIFY2(
                lines[losses[i]].endsWith(QStringLiteral(". Next attempt in %1 s.").arg(1 << i)),
                qPrintable(lines[losses[i]]));
        }
        const QString takenOver = QStringLiteral(
            "The receiver keeps closing the connection: another program may be taking it over.");
        QCOMPARE(s.linesStartingWith("The receiver keeps closing"), QStringList{takenOver});
        QCOMPARE(lines.indexOf(takenOver), losses[2] + 1);  // said with the third loss
        QVERIFY(s.boxes.boxes.isEmpty());
        QCOMPARE(s.receiver.receivedCommands().count("PWON"), 1);
    }

    // A receiver cut off in mid-line ("MS" without its carriage return): the link the attempt
    // makes starts with an empty partial line. Its first line stays its own, the sound mode is
    // not taken from a glued line, and it is asked for.
    void halfALineBeforeTheLossIsForgotten() {
        SimulatedSetup s;
        s.session().setReconnectSecond(100);
        SimulatedState onCD = s.receiver.state();
        onCD.source = "CD";
        s.receiver.setState(onCD);
        QVERIFY(s.connect());
        // All learnt: the poll asks nothing more, so nothing is sent into the closing link.
        QTRY_VERIFY_WITH_TIMEOUT(s.state().currentSource() == srcCD && !s.state().needBDStatus() &&
                                     s.everythingReported(),
                                 30000);  // an extra query each 600 ms
        QByteArray partialAtLoss = "(no loss)";
        QObject::connect(&s.state(), &ReceiverState::changed, s.form, [&](auto what) {
            if ((what & ReceiverState::Link) && !s.state().linkUp()) {
                partialAtLoss = s.session().partialLine();
            }
        });
        SimulatorFaults cutOff;
        cutOff.partialClose = true;
        s.receiver.setFaults(cutOff);
        QTest::qWait(1200);  // up longer than a second: a plain loss
        s.receiver.clearRecord();
        s.debugForm->ui.Msgs->clear();
        s.receiver.dropConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!s.state().linkUp(), 3000);
        QCOMPARE(partialAtLoss, QByteArray("MS"));  // the half line had been read
        QTRY_VERIFY_WITH_TIMEOUT(s.state().linkUp(), 3000);
        QVERIFY(s.receiver.waitForCommand("SI?"));
        QTRY_COMPARE_WITH_TIMEOUT(s.state().currentSource(), srcCD, 3000);
        QCOMPARE(s.form->panelText(0), QStringLiteral("CD"));
        const QStringList lines = s.logLines();
        const auto firstReceived =
            std::find_if(lines.begin(), lines.end(),
                         [](const QString& line) { return line.startsWith("<<< "); });
        QVERIFY(firstReceived != lines.end());
        QCOMPARE(*firstReceived, QStringLiteral("<<< SICD"));
        QVERIFY(s.receiver.waitForCommand("MS?"));
        const QString mode = QString::fromLatin1(s.receiver.state().soundMode);
        QTRY_COMPARE_WITH_TIMEOUT(s.state().soundModeText(), mode, 3000);
        QVERIFY(mode != "SICD");
    }

    // Pressing Connect, or closing the window, ends the automatic attempts.
    void attemptsStop_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("Connect pressed") << false;
        QTest::newRow("window closed") << true;
    }
    void attemptsStop() {
        QFETCH(bool, closeWindow);
        SimulatedSetup s;
        QVERIFY(s.connect());
        QTest::qWait(1200);
        s.loseLinkAndRefuseAttempts();
        QTRY_COMPARE_WITH_TIMEOUT(
            s.linesStartingWith("Reconnect attempt 1 failed"),
            QStringList{"Reconnect attempt 1 failed: " +
                        QString::fromLocal8Bit(strerror(ECONNREFUSED)) + ". Next attempt in 2 s."},
            4000);
        QVERIFY(s.boxes.boxes.isEmpty());
        if (closeWindow) {
            s.form->close();
        } else {
            QVERIFY(s.clickConnect());  // empties the log
            QCOMPARE(s.boxes.texts(),
                     QStringList{
                         QStringLiteral(
                             "Connect socket error = %1\nThe receiver refused the connection. "
                             "Another program may be holding its only control connection, or its "
                             "network control is off in standby.")
                             .arg(ECONNREFUSED)});
        }
        // Every attempt would leave a line: the second one was due 2 s after the first failed.
        const qsizetype attempts = s.linesStartingWith("Reconnect attempt").size();
        QTest::qWait(3500);
        QCOMPARE(s.linesStartingWith("Reconnect attempt").size(), attempts);
        QVERIFY(!s.state().linkUp());
        if (!closeWindow) {
            s.receiver.setFaults({});
            s.receiver.clearRecord();
            s.form->btnConnectClick();  // exactly the Connect of old: the receiver is switched on
            QVERIFY(s.receiver.waitForCommand("PWON"));
            QVERIFY(s.state().linkUp());
        }
    }

    // A button pressed while the link is lost tells its user once, in the box of its first line.
    // The rest of its lines never go out, also when the link comes back while the box is open.
    void buttonWhileLost() {
        SimulatedSetup s;
        s.session().setReconnectSecond(100);  // pauses of 0.1, 0.2, 0.4 ... s
        QVERIFY(s.connect());
        s.loseLinkAndRefuseAttempts();
        QTRY_VERIFY_WITH_TIMEOUT(!s.state().linkUp(), 3000);
        s.receiver.clearRecord();
        s.boxes.answerAfterMs = 4000;
        QTimer::singleShot(300, s.form, [&] { s.receiver.setFaults({}); });
        bool backWhileTheBoxWasUp = false;
        QObject::connect(&s.state(), &ReceiverState::changed, s.form, [&] {
            backWhileTheBoxWasUp =
                backWhileTheBoxWasUp || (s.state().linkUp() && s.boxes.boxIsUp());
        });
        s.form->btnVolUpClick();
        QVERIFY(s.commandsDone());
        // No socket, or the socket of an attempt the receiver has just refused: the box carries
        // the system's code either way.
        QCOMPARE(s.boxes.texts().size(), 1);
        const QString box = s.boxes.texts().first();
        QVERIFY2(box == QStringLiteral("Send socket error = %1").arg(EBADF) ||
                     box == QStringLiteral("Send socket error = %1").arg(ECONNREFUSED),
                 qPrintable(box));
        QVERIFY(backWhileTheBoxWasUp);
        QCOMPARE(s.linesStartingWith("Not sent after"),
                 QStringList{"Not sent after the failed command: MVUP"});
        QVERIFY(s.session().pollAllowed());
        QTest::qWait(700);
        QVERIFY(!s.receiver.receivedCommands().contains("MVUP"));
        QVERIFY(!s.receiver.receivedCommands().contains("MUOFF"));
        QCOMPARE(s.status(), QStringLiteral("CONNECTED"));
    }

    // After a lost link the source the program believed is stale: Connect asks it again (a
    // Connect on a live link does not, see tst_receiverlink).
    void connectAfterALostLinkAsksTheSource() {
        SimulatedSetup s;
        s.session().setAutoReconnect(false);
        SimulatedState onCD = s.receiver.state();
        onCD.source = "CD";
        s.receiver.setState(onCD);
        QVERIFY(s.connect());
        QTRY_COMPARE(s.state().currentSource(), srcCD);
        s.receiver.dropConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!s.state().linkUp(), 3000);
        // Meanwhile the receiver was switched to its tuner.
        SimulatedState onTuner = s.receiver.state();
        onTuner.source = "TUNER";
        s.receiver.setState(onTuner);
        s.receiver.clearRecord();
        s.form->btnConnectClick();
        QVERIFY(s.receiver.waitForCommand("SI?"));
        QTRY_VERIFY(s.state().currentSource() != srcCD &&
                    s.state().currentSource() != srcUndefined);
        QVERIFY(!s.form->ui.btnPlay->isEnabled());
        QVERIFY(s.form->ui.btnTuneUp->isEnabled());
    }

    // Connect to a receiver that answers ping but whose port drops every packet: the window's
    // event loop keeps answering while the connect waits (a 5 ms timer fires late by less than
    // 20 ms in 95 of 100 ticks and never by 250 ms or more, bounds a loaded machine keeps; a
    // blocking connect holds it for the whole 8 s), and the box of the connect's time limit still
    // comes, after that limit (8 s, less the system timer's slack).
    void connectToASilentPortKeepsTheWindowAnswering() {
        FormFixture f;
        SilentPort silent;
        QVERIFY(silent.port != 0);
        QVERIFY2(silent.isSilentFor(300), "the stand-in answered a connection request");
        f.session().setPort(silent.port);

        EventLoopProbe probe;
        QTest::qWait(50);
        QElapsedTimer sinceClick;
        sinceClick.start();
        f.form->btnConnectClick();
        QTRY_VERIFY_WITH_TIMEOUT(!f.boxes.boxes.isEmpty(), ReceiverLink::ConnectLimitMs + 5000);
        const qint64 boxAfterMs = sinceClick.elapsed();
        probe.timer.stop();

        QCOMPARE(f.boxes.texts().first().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Connect socket error = %1").arg(ETIMEDOUT));
        // The system's user time-out (as long) may end the connect a little before the timer.
        QVERIFY2(boxAfterMs >= ReceiverLink::ConnectLimitMs - 500,
                 qPrintable(QStringLiteral("the box came after %1 ms").arg(boxAfterMs)));
        const qint64 p95 = probe.percentile(0.95);
        const qint64 worst = probe.percentile(1.0);
        const QString figures = QStringLiteral("%1 ticks, 95th percentile %2 ms late, worst %3 ms")
                                    .arg(probe.lateMs.size())
                                    .arg(p95)
                                    .arg(worst);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(p95 < 20, qPrintable(figures));
        QVERIFY2(worst < 250, qPrintable(figures));
        QCOMPARE(f.form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
    }

    // Options/Auto_Reconnect, read like Device/Port and never written.
    void autoReconnectSetting_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("missing: on") << QByteArray() << true;
        QTest::newRow("1") << QByteArray("Auto_Reconnect=1\n") << true;
        QTest::newRow("0: the loss is only shown") << QByteArray("Auto_Reconnect=0\n") << false;
    }
    void autoReconnectSetting() {
        QFETCH(QByteArray, options);
        QFETCH(bool, reconnects);
        SimulatedSetup s(false);
        QFile ini(s.folder.filePath("merido.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Device]\nIP_Address=127.0.0.1\nPort=" + QByteArray::number(s.receiver.port()) +
                  "\n\n[Options]\n" + options);
        ini.close();
        s.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.form));
        QVERIFY(s.connect());
        QTest::qWait(1200);
        s.receiver.dropConnection();
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), QStringLiteral("NOT CONNECTED"), 3000);
        QCOMPARE(s.linesStartingWith("Connection lost: ").size(), 1);
        QTest::qWait(2000);
        QCOMPARE(s.state().linkUp(), reconnects);
        QCOMPARE(s.receiver.hasClient(), reconnects);
        s.form->close();
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray saved = ini.readAll();
        QCOMPARE(saved.count("Auto_Reconnect"), options.count("Auto_Reconnect"));
        QVERIFY(saved.contains(options));
    }
};

QTEST_MAIN(TestLinkRecovery)
#include "tst_linkrecovery.moc"
