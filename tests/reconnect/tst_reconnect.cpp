// Getting back to the receiver by itself: the schedule of pauses and the link's attempts, which
// run on the event loop and never hold it up.
#include "receiverlink.h"
#include "receiversocket.h"
#include "reconnectschedule.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace {

// A loopback port whose accept queue is full: the system drops further connection requests
// without an answer, as a receiver that is not there.
struct SilentPort {
    int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    quint16 port = 0;
    SilentPort() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listenFd, 0);
        socklen_t length = sizeof addr;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
        ::connect(queued, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // fills the queue
    }
    ~SilentPort() {
        ::close(queued);
        ::close(listenFd);
    }
};

quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

}  // namespace

class TestReconnect : public QObject {
    Q_OBJECT
private slots:
    // Events: 'o' a link opened, 'a' the receiver said something on it, 'l' lost 5 s after
    // opening, 'L' lost after 61 s, 'q' lost within a second of opening, 'p' the pause before the
    // next attempt (its seconds go into the result), 's' stopped. For each loss: whether it was
    // closed at once, and whether the log warns of another program taking the link.
    void schedule_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<QList<bool>>("closedAtOnce");
        QTest::addColumn<QList<bool>>("warned");
        QTest::newRow("grows to 30 s and stays there")
            << "oaLppppppp" << QList<int>{1, 2, 4, 8, 16, 30, 30} << QList<bool>{false}
            << QList<bool>{false};
        QTest::newRow("a link that answered for a minute starts again at 1 s")
            << "oaLpppoaLp" << QList<int>{1, 2, 4, 1} << QList<bool>{false, false}
            << QList<bool>{false, false};
        QTest::newRow("a minute without a word keeps it growing")
            << "oaLpppoLp" << QList<int>{1, 2, 4, 8} << QList<bool>{false, false}
            << QList<bool>{false, false};
        QTest::newRow("links taken away within a minute keep it growing, warned once")
            << "oalpoalpoalpoalpoalp" << QList<int>{1, 2, 4, 8, 16}
            << QList<bool>{false, false, false, false, false}
            << QList<bool>{false, false, true, false, false};
        QTest::newRow("openings closed at once keep it growing")
            << "oaLpoqpoqpoqp" << QList<int>{1, 2, 4, 8} << QList<bool>{false, true, true, true}
            << QList<bool>{false, false, false, true};
        QTest::newRow("a link that lasted ends the warning; it may come again")
            << "oalpoalpoalpoaLpoalpoalpoalp" << QList<int>{1, 2, 4, 1, 2, 4, 8}
            << QList<bool>{false, false, false, false, false, false, false}
            << QList<bool>{false, false, true, false, false, false, true};
        QTest::newRow("stopped starts again at 1 s")
            << "oaLppspoaLp" << QList<int>{1, 2, 1, 1} << QList<bool>{false, false}
            << QList<bool>{false, false};
    }
    void schedule() {
        QFETCH(QString, events);
        QFETCH(QList<int>, pauses);
        QFETCH(QList<bool>, closedAtOnce);
        QFETCH(QList<bool>, warned);
        ReconnectSchedule schedule;
        qint64 now = 10000;
        QList<int> gotPauses;
        QList<bool> gotAtOnce;
        QList<bool> gotWarned;
        const auto lose = [&](qint64 after) {
            now += after;
            const ReconnectSchedule::Loss loss = schedule.lost(now);
            gotAtOnce << loss.closedAtOnce;
            gotWarned << loss.warnTakenOver;
        };
        for (QChar event : events) {
            switch (event.toLatin1()) {
                case 'o':
                    schedule.opened(now);
                    break;
                case 'a':
                    schedule.answered();
                    break;
                case 'l':
                    lose(5000);
                    break;
                case 'L':
                    lose(ReconnectSchedule::LastedMs + 1000);
                    break;
                case 'q':
                    lose(ReconnectSchedule::ClosedAtOnceMs - 1);
                    break;
                case 'p':
                    gotPauses << schedule.nextPauseSeconds();
                    now += gotPauses.last() * 1000;
                    break;
                case 's':
                    schedule.restart();
                    break;
            }
        }
        QCOMPARE(gotPauses, pauses);
        QCOMPARE(gotAtOnce, closedAtOnce);
        QCOMPARE(gotWarned, warned);
    }

    // Refused, then taken: the first attempt comes after 1 s, the second 2 s after it failed
    // (coarse timers: 5 % early at most); the link is then open and reads as before.
    void attemptsUntilTheReceiverIsBack() {
        const quint16 port = closedPort();
        ReceiverLink link;
        QSignalSpy failed(&link, &ReceiverLink::attemptFailed);
        QSignalSpy reconnected(&link, &ReceiverLink::reconnected);
        link.established("127.0.0.1", port);
        QTest::qWait(int(ReconnectSchedule::ClosedAtOnceMs));
        const ReconnectSchedule::Loss loss = link.lost(true);
        QVERIFY(!loss.closedAtOnce);
        QCOMPARE(loss.nextPauseSeconds, 1);  // what the log says of the first attempt
        QElapsedTimer clock;
        clock.start();
        QVERIFY(link.isReconnecting());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 3000);
        QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failed.first(), (QList<QVariant>{1, ECONNREFUSED, 2}));

        QTcpServer receiver;
        QVERIFY(receiver.listen(QHostAddress::LocalHost, port));
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, 4000);
        QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(reconnected.first().first().toInt(), 2);
        QCOMPARE(failed.size(), 1);
        QVERIFY(link.hasSocket());
        link.established("127.0.0.1", port);
        QVERIFY(!link.isReconnecting());
        QSignalSpy reads(&link, &ReceiverLink::readDone);
        link.startRead();
        QTRY_COMPARE(reads.size(), 1);
        QCOMPARE(reads.first().first().value<ReceiverLink::Outcome>().count, -1);
    }

    // A receiver that does not answer: the attempt gives up after 3 s, and the event loop runs
    // all the while.
    void attemptHasALimitAndNeverBlocks() {
        SilentPort silent;
        ReceiverLink link;
        QSignalSpy failed(&link, &ReceiverLink::attemptFailed);
        link.established("127.0.0.1", silent.port);
        link.lost(true);
        QElapsedTimer clock;
        clock.start();
        qint64 longestGap = 0;
        qint64 last = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ticker.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 6000);
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= (1000 + ReceiverLink::AttemptLimitMs) * 95 / 100 && took < 5500,
                 qPrintable(QString::number(took)));
        QCOMPARE(failed.first(), (QList<QVariant>{1, ETIMEDOUT, 2}));
        QVERIFY2(longestGap < 300, qPrintable(QString::number(longestGap)));
    }

    // Stopped while an attempt waits for an answer: it is abandoned and nothing more comes.
    void stopEndsTheAttempts() {
        SilentPort silent;
        ReceiverLink link;
        QSignalSpy failed(&link, &ReceiverLink::attemptFailed);
        QSignalSpy reconnected(&link, &ReceiverLink::reconnected);
        link.established("127.0.0.1", silent.port);
        link.lost(true);
        QTest::qWait(1500);  // the first attempt is under way
        QVERIFY(link.isReconnecting());
        link.stopReconnecting();
        QVERIFY(!link.isReconnecting());
        QVERIFY(!link.hasSocket());
        QTest::qWait(ReceiverLink::AttemptLimitMs + 500);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(reconnected.size(), 0);
    }

    // No attempt follows a loss when they are switched off or not wanted: no pause is named.
    void noPauseWithoutAnAttempt_data() {
        QTest::addColumn<bool>("autoReconnect");
        QTest::addColumn<bool>("retry");
        QTest::newRow("switched off") << false << true;
        QTest::newRow("not wanted") << true << false;
    }
    void noPauseWithoutAnAttempt() {
        QFETCH(bool, autoReconnect);
        QFETCH(bool, retry);
        ReceiverLink link;
        link.setAutoReconnect(autoReconnect);
        link.established("127.0.0.1", closedPort());
        QCOMPARE(link.lost(retry).nextPauseSeconds, 0);
        QVERIFY(!link.isReconnecting());
    }

    // The schedule runs faster for tests: its seconds are what they are told.
    void scheduleSecondIsAdjustable() {
        const quint16 port = closedPort();
        ReceiverLink link;
        link.setScheduleSecond(50);
        QSignalSpy failed(&link, &ReceiverLink::attemptFailed);
        link.established("127.0.0.1", port);
        QCOMPARE(link.lost(true).nextPauseSeconds, 1);
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 3, 2000);
        // Pauses of 1, 2 and 4 of its seconds: 350 ms, refusals being immediate.
        QVERIFY2(clock.elapsed() >= 330 && clock.elapsed() < 1500,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failed.last(), (QList<QVariant>{3, ECONNREFUSED, 8}));
    }
};

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
