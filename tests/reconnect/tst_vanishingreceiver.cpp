// A receiver behind a real network link that vanishes without a word, as one does when its power
// is cut or its Wi-Fi drops (no FIN, no RST, no ICMP), and comes back. A loopback peer cannot
// vanish, its kernel still answers; so the test gives itself a network namespace, a veth pair
// into a child namespace (198.18.0.0/15, the test network), and the receiver simulator there.
// It removes the receiver's address to make it vanish; to make it return as after a power cut,
// the simulator forgets its old connection (the FIN cannot leave) and the address comes back.
#include "formfixture.h"
#include "programcopy.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

const QString HostSide = QStringLiteral("mrd0");
const QString ReceiverSide = QStringLiteral("mrd1");
const QString ReceiverAddress = QStringLiteral("198.18.0.2");

// The goals: a lost link is shown within 20 s after a command that is never acknowledged and
// within 30 s when idle (the system's own timers find it); the link is back within the longest
// pause of the reconnect schedule and one attempt after the receiver returns. The program in the
// test process runs its reconnect schedule ten times faster: one of its seconds is 100 ms.
constexpr int LostAfterCommandMs = 20000;
constexpr int LostWhenIdleMs = 30000;
constexpr int ScheduleSecondMs = 100;
constexpr int BackAfterReturnMs =
    ReconnectSchedule::LongestPauseSeconds * ScheduleSecondMs + ReceiverLink::AttemptLimitMs + 2000;

QString namespaceReason;  // why the test cannot make its network, or empty

bool writeFile(const char* path, const QByteArray& text) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Before any thread starts: a network namespace of this process's own, so the links it makes
// never touch the machine's network. Without root, a user namespace gives the rights for it.
QString enterOwnNetworkNamespace() {
    if (::unshare(CLONE_NEWNET) == 0) {
        return {};
    }
    const QByteArray uid = QByteArray::number(::geteuid());
    const QByteArray gid = QByteArray::number(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return QStringLiteral("no network namespace can be made here: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + uid + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + gid + " 1")) {
        return QStringLiteral("the user namespace cannot be mapped");
    }
    return {};
}

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(10000);
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    }
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString netNamespaceOf(qint64 pid) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid));
}

// The receiver simulator in a child network namespace at the far end of a veth pair.
class VanishingReceiver {
public:
    ~VanishingReceiver() {
        for (QProcess* process : {&simulator_, &holder_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
        run("ip", {"link", "del", HostSide});
    }

    // Empty when the network is there; otherwise why not, and whether the machine cannot
    // make it at all (skip) rather than failed to (fail).
    QString makeNetwork(bool* cannot) {
        *cannot = true;
        if (!run("ip", {"link", "set", "lo", "up"}) ||
            !run("ip", {"link", "add", HostSide, "type", "veth", "peer", "name", ReceiverSide})) {
            return QStringLiteral("cannot make a veth pair (ip link add ... type veth)");
        }
        // A process that only holds the child network namespace.
        holder_.start("unshare", {"-n", "sleep", "100000"});
        if (!holder_.waitForStarted()) {
            return QStringLiteral("cannot start unshare");
        }
        // While the holder execs, its namespace link can be unreadable for a moment: only a
        // readable link that differs from ours means it has its own namespace.
        const QString own = netNamespaceOf(QCoreApplication::applicationPid());
        const auto holderHasOwn = [&] {
            const QString holder = netNamespaceOf(holder_.processId());
            return !holder.isEmpty() && holder != own;
        };
        QElapsedTimer clock;
        clock.start();
        while (!holderHasOwn() && clock.elapsed() < 5000) {
            QTest::qWait(20);
        }
        if (!holderHasOwn()) {
            return QStringLiteral("no child network namespace can be made here");
        }
        *cannot = false;
        QString error;
        if (!run("ip", {"link", "set", ReceiverSide, "netns", holderPid()}, &error) ||
            !run("ip", {"addr", "add", "198.18.0.1/24", "dev", HostSide}, &error) ||
            !run("ip", {"link", "set", HostSide, "up"}, &error) ||
            !inReceiverNamespace({"ip", "link", "set", "lo", "up"}, &error) ||
            !inReceiverNamespace(
                {"ip", "addr", "add", ReceiverAddress + "/24", "dev", ReceiverSide}, &error) ||
            !inReceiverNamespace({"ip", "link", "set", ReceiverSide, "up"}, &error)) {
            return QStringLiteral("cannot set up the link: ") + error;
        }
        simulator_.setProcessChannelMode(QProcess::MergedChannels);
        simulator_.start("nsenter", {"-t", holderPid(), "-n", QStringLiteral(MERIDO_SIM_BINARY),
                                     "--listen", ReceiverAddress, "--port", "23", "--verbose"});
        if (!waitForOutput("listening on " + ReceiverAddress.toLatin1() + ":23", 0, 10000)) {
            return QStringLiteral("the simulator did not start: ") + QString::fromLocal8Bit(out_);
        }
        return {};
    }

    // Gone without a word: the address leaves, and with it the route back.
    bool vanish() {
        return inReceiverNamespace(
            {"ip", "addr", "del", ReceiverAddress + "/24", "dev", ReceiverSide});
    }
    // Back as after a power cut: the old connection is forgotten (its FIN cannot leave), then
    // the address returns; the simulator still listens.
    bool comeBack() {
        const qsizetype from = mark();
        ::kill(pid_t(simulator_.processId()), SIGUSR1);
        return waitForOutput("forgot its connection", from, 5000) &&
               inReceiverNamespace(
                   {"ip", "addr", "add", ReceiverAddress + "/24", "dev", ReceiverSide});
    }

    qsizetype mark() {
        out_ += simulator_.readAll();
        return out_.size();
    }
    QByteArray outputSince(qsizetype from) {
        mark();
        return out_.mid(from);
    }
    bool waitForOutput(const QByteArray& text, qsizetype from, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!outputSince(from).contains(text)) {
            if (clock.elapsed() > timeoutMs || simulator_.state() == QProcess::NotRunning) {
                return false;
            }
            QTest::qWait(20);
        }
        return true;
    }

private:
    QString holderPid() const { return QString::number(holder_.processId()); }
    bool inReceiverNamespace(const QStringList& command, QString* output = nullptr) {
        return run("nsenter", QStringList{"-t", holderPid(), "-n"} + command, output);
    }

    QProcess holder_;
    QProcess simulator_;
    QByteArray out_;
};

QString logSince(const QStringList& lines, qsizetype from) {
    return lines.mid(from).join(u'\n');
}

}  // namespace

class TestVanishingReceiver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!namespaceReason.isEmpty()) {
            QSKIP(qPrintable(namespaceReason));
        }
        for (const char* tool : {"ip", "nsenter", "unshare"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("needs the %1 program").arg(tool)));
            }
        }
        bool cannot = false;
        const QString why = receiver_.makeNetwork(&cannot);
        if (!why.isEmpty() && cannot) {
            QSKIP(qPrintable(why));
        }
        QVERIFY2(why.isEmpty(), qPrintable(why));
        f_ = std::make_unique<FormFixture>();
        f_->session().setPort(23);
        f_->session().setReconnectSecond(ScheduleSecondMs);
        f_->form->ui.edIPAddr->setText(ReceiverAddress);
    }

    void cleanupTestCase() { f_.reset(); }

    // Volume Up goes out and is never acknowledged: the loss shows within 20 s, with no box.
    void commandIntoTheVoid() {
        const qsizetype from = receiver_.mark();
        f_->form->btnConnectClick();
        QVERIFY(receiver_.waitForOutput("<<< PWON", from, 5000));
        QVERIFY(f_->state().linkUp());
        waitUntilIdle();
        QVERIFY(receiver_.vanish());
        const qsizetype logFrom = f_->logLines().size();
        QElapsedTimer clock;
        clock.start();
        f_->form->btnVolUpClick();
        QTRY_VERIFY_WITH_TIMEOUT(!f_->state().linkUp(), LostAfterCommandMs + 5000);
        const qint64 shownAfter = clock.elapsed();
        qInfo("lost link shown %lld ms after the unacknowledged command", shownAfter);
        QVERIFY2(shownAfter <= LostAfterCommandMs, qPrintable(QString::number(shownAfter)));
        QCOMPARE(f_->form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));
        QCOMPARE(f_->form->ui.pnConnectStatus->palette().color(QPalette::Window),
                 QColor(255, 0, 0));
        const QStringList lost = linesStartingWith("Connection lost: ", logFrom);
        QCOMPARE(lost.size(), 1);
        QVERIFY2(
            lost.first() == "Connection lost: " + QString::fromLocal8Bit(strerror(ETIMEDOUT)) ||
                lost.first() ==
                    "Connection lost: " + QString::fromLocal8Bit(strerror(EHOSTUNREACH)),
            qPrintable(lost.first()));
        QVERIFY(f_->boxes.boxes.isEmpty());
    }

    // While it is away the attempts fail quietly, one log line each, at growing pauses. Once the
    // pauses are the longest it comes back, just after an attempt failed: the worst case for the
    // goal.
    void backAfterAPowerCut() {
        QTRY_VERIFY_WITH_TIMEOUT(!linesStartingWith("Reconnect attempt 5 failed").isEmpty(), 60000);
        const QStringList attempts = linesStartingWith("Reconnect attempt ");
        QCOMPARE(attempts.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QVERIFY2(
                attempts[i].endsWith(
                    QStringLiteral("Next attempt in %1 s.").arg(QList<int>{2, 4, 8, 16, 30}[i])),
                qPrintable(attempts[i]));
        }
        QVERIFY(f_->boxes.boxes.isEmpty());
        QCOMPARE(f_->form->ui.pnConnectStatus->text(), QStringLiteral("NOT CONNECTED"));

        const qsizetype from = receiver_.mark();
        QVERIFY(receiver_.comeBack());
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(f_->state().linkUp(), BackAfterReturnMs + 5000);
        const qint64 backAfter = clock.elapsed();
        qInfo("connected again %lld ms after the receiver returned", backAfter);
        QVERIFY2(backAfter <= BackAfterReturnMs, qPrintable(QString::number(backAfter)));
        QCOMPARE(f_->form->ui.pnConnectStatus->text(), QStringLiteral("CONNECTED"));
        QCOMPARE(f_->form->ui.pnConnectStatus->palette().color(QPalette::Window),
                 QColor(0, 128, 0));
        // The poll asks the receiver's state again; nothing switches it on.
        QVERIFY(receiver_.waitForOutput("<<< MU?", from, 5000));
        const QByteArray heard = receiver_.outputSince(from);
        QVERIFY2(heard.contains("client connected\n<<< SI?\n<<< MV?\n<<< MU?\n"),
                 heard.constData());
        QVERIFY(!heard.contains("PWON"));
        QCOMPARE(linesStartingWith("Reconnect attempt 6").value(0),
                 QStringLiteral("Reconnect attempt 6: connected to 198.18.0.2."));
        QVERIFY(f_->boxes.boxes.isEmpty());
    }

    // Idle, nothing sent: only the keep-alive can find that the receiver went away.
    void idleLinkIsFound() {
        waitUntilIdle();
        const qsizetype logFrom = f_->logLines().size();
        QVERIFY(receiver_.vanish());
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(!f_->state().linkUp(), LostWhenIdleMs + 5000);
        const qint64 shownAfter = clock.elapsed();
        qInfo("idle: lost link shown %lld ms after the receiver vanished", shownAfter);
        QVERIFY2(shownAfter <= LostWhenIdleMs, qPrintable(QString::number(shownAfter)));
        const QString log = logSince(f_->logLines(), logFrom);
        QVERIFY2(!log.contains(">>> "), qPrintable(log));  // the poll sent nothing meanwhile
        QCOMPARE(linesStartingWith("Connection lost: ", logFrom).size(), 1);
    }

    // Connect pressed while the attempts run: they stop, and Connect does what it always did:
    // a box with the cause when the receiver is not there, "PWON" when it is.
    void connectStopsTheAttempts() {
        const qsizetype logFrom = f_->logLines().size();
        QTRY_VERIFY_WITH_TIMEOUT(
            !linesStartingWith("Reconnect attempt 1 failed", logFrom).isEmpty(), 15000);
        QVERIFY(f_->clickConnect());
        QCOMPARE(f_->boxes.boxes.size(), 1);
        const QStringList box = f_->boxes.texts().first().split(u'\n');
        QVERIFY2(box.value(0) == QStringLiteral("Connect socket error = %1").arg(EHOSTUNREACH) ||
                     box.value(0) == QStringLiteral("Connect socket error = %1").arg(ETIMEDOUT),
                 qPrintable(box.value(0)));
        QCOMPARE(box.value(1), QStringLiteral("No answer from the receiver. Check that it is "
                                              "switched on and in the same network."));

        // Connect emptied the log; an attempt after it would show there.
        const qsizetype from = receiver_.mark();
        QVERIFY(receiver_.comeBack());
        // Attempt 2 was due at most one longest pause after the first failed.
        QTest::qWait(ReconnectSchedule::LongestPauseSeconds * ScheduleSecondMs + 1500);
        QVERIFY(!f_->state().linkUp());
        QCOMPARE(linesStartingWith("Reconnect attempt "), QStringList());
        QVERIFY(!receiver_.outputSince(from).contains("client connected"));

        f_->boxes.boxes.clear();
        f_->form->btnConnectClick();
        QVERIFY(receiver_.waitForOutput("<<< PWON", from, 5000));
        QVERIFY(f_->state().linkUp());
        QVERIFY(f_->boxes.boxes.isEmpty());
        f_->form->close();
        f_.reset();
    }

    // The real program, closed while it tries to get back to a vanished receiver, ends at once
    // and sends nothing after the close.
    void closeDuringTheAttemptsEndsTheProgram() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server (the test runs under xvfb-run)");
        }
        ProgramCopy copy;
        QVERIFY(
            copy.prepare("[Device]\nIP_Address=198.18.0.2\n\n[Options]\nNo_Update_Check=1\n"
                         "Auto_Connect=1\n"));
        const qsizetype from = receiver_.mark();
        QProcess merido;
        QVERIFY(copy.start(merido));
        QVERIFY(receiver_.waitForOutput("<<< PWON", from, 20000));
        QVERIFY(receiver_.waitForOutput("<<< MU?", from, 5000));

        QVERIFY(receiver_.vanish());
        // An attempt under way shows as a connection that waits for the receiver's answer.
        const auto sockets = [](const char* state) {
            QString out;
            run("ss", {"-Htn", "state", state, "dst", ReceiverAddress}, &out);
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!sockets("syn-sent").isEmpty(), 30000);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QProcess::execute(QStringLiteral(XCLOSE_BINARY), {"MERIDO 1.0"}), 0);
        QVERIFY(merido.waitForFinished(10000));
        const qint64 endedAfter = clock.elapsed();
        qInfo("the program ended %lld ms after the close", endedAfter);
        QCOMPARE(merido.exitStatus(), QProcess::NormalExit);
        QCOMPARE(merido.exitCode(), 0);
        QVERIFY2(endedAfter < 2000, qPrintable(QString::number(endedAfter)));
        QCOMPARE(sockets("syn-sent"), QString());
        QCOMPARE(sockets("established"), QString());

        const qsizetype after = receiver_.mark();
        QVERIFY(receiver_.comeBack());
        QTest::qWait(4000);
        QVERIFY(!receiver_.outputSince(after).contains("client connected"));
    }

private:
    QStringList linesStartingWith(const QString& prefix, qsizetype from = 0) const {
        QStringList found;
        for (const QString& line : f_->logLines().mid(from)) {
            if (line.startsWith(prefix)) {
                found << line;
            }
        }
        return found;
    }

    // The poll has learnt source, volume and mute and asks nothing more.
    void waitUntilIdle() {
        const ReceiverState& state = f_->state();
        QTRY_VERIFY_WITH_TIMEOUT(state.currentSource() == srcCD && !state.needVolume() &&
                                     state.muteState() != 0 && !state.needBDStatus(),
                                 10000);
        // Then, one per query tick, the state of the pages after the designed four, until each
        // is answered or given up (the receiver of 2010 knows no input lists).
        QTRY_VERIFY_WITH_TIMEOUT(
            !state.soundModeText().isEmpty() && !state.sleepTimerText().isEmpty() &&
                !state.zone(2).powerText().isEmpty() && state.zone(2).muted().has_value() &&
                !state.zone(3).powerText().isEmpty() && state.zone(3).muted().has_value() &&
                f_->session().extraQueries().settled(state),
            30000);
        QTest::qWait(700);  // the answers of the last query tick are in
    }

    VanishingReceiver receiver_;
    std::unique_ptr<FormFixture> f_;
};

int main(int argc, char* argv[]) {
    namespaceReason = enterOwnNetworkNamespace();  // before the toolkit starts any thread
    QApplication app(argc, argv);
    TestVanishingReceiver test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vanishingreceiver.moc"
