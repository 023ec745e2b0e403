/*
 * Runs the update window modally against a local web server and small scripts in place of ping,
 * and checks its label, its requests and its timing. A test prepares the server's reply, points
 * the form at it with prepare() and calls runModally(), which watches AllowClose to learn when the
 * check has its outcome. At that moment an optional callback plays the user. Results are collected
 * during the run and compared after exec() has returned, along with what the server and the ping
 * script recorded.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "checkupd.h"
#include "localhttpserver.h"
#include "pinghost.h"

namespace {
const QString PleaseWait = QStringLiteral("Checking for MERIDO updates, please wait . . .");
const QByteArray ExpectedRequestLine = "GET /plen_release_info.html HTTP/1.1";
const QString ProbeHost = QStringLiteral("127.0.0.2");

// The line breaks around the section put its first line, usually the marker, on a line of its own.
QByteArray releasePage(const QByteArray& section) {
    return "<html><body><pre>\r\n" + section + "\r\n</pre></body></html>\r\n";
}

// Counts the ticks of a timer that arrive while a condition holds, looked at before the timer's
// own handlers run.
class TickCounter : public QObject {
public:
    // The filter sees the timer's event before the timer emits timeout. A tick whose own handler
    // makes the condition true is therefore not counted.
    TickCounter(QTimer& timer, std::function<bool()> condition) : condition_(std::move(condition)) {
        timer.installEventFilter(this);
    }
    int ticks() const { return ticks_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && condition_()) {
            ++ticks_;
        }
        // The base class returns false, so the tick is only observed and still reaches the timer.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> condition_;
    int ticks_ = 0;
};

// What one modal run of the window went through, timed from the start of exec().
struct WindowRun {
    // Stays -1 if the outcome was never seen; runModally() also uses that to act only once.
    qint64 outcomeMs = -1;      // first moment AllowClose was seen true after the check
    qint64 closedMs = -1;       // exec() returned
    int ticksAfterOutcome = 0;  // Timer1 ticks that came once the check had its outcome
    bool watchdogFired = false;
    QString labelAtOutcome;
    bool okShownAtOutcome = false;
    QString labelAtClose;
};

// Runs the window modally as the main window does. onOutcome runs once, as soon as the check
// has reached its outcome; a watchdog ends a run that would otherwise hang the test.
WindowRun runModally(TCheckUpdateForm& form, const std::function<void()>& onOutcome = {},
                     int watchdogMs = 12000) {
    // The timers below write into this through references. They are locals too, so none of them
    // can fire after the function has returned.
    WindowRun run;
    QElapsedTimer clock;
    clock.start();

    QTimer outcomeWatch;
    // The flag is polled, so the noted moment can be some 10 ms late.
    outcomeWatch.setInterval(10);
    QObject::connect(&outcomeWatch, &QTimer::timeout, [&] {
        if (run.outcomeMs >= 0 || !form.AllowClose) {
            return;
        }
        // Set before the callback runs: the callback may process events, and this timer could then
        // fire again and enter it a second time.
        run.outcomeMs = clock.elapsed();
        // Label and button are noted before the callback gets a chance to change them or close the
        // window.
        run.labelAtOutcome = form.ui.Label1->text();
        run.okShownAtOutcome = form.ui.btnOK->isVisible();
        if (onOutcome) {
            onOutcome();
        }
    });
    outcomeWatch.start();

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        run.watchdogFired = true;
        // The window refuses to close while this is false, so the watchdog has to set it first.
        // The flag then no longer tells of a real outcome, which is why the tests check
        // watchdogFired before the other results.
        form.AllowClose = true;
        form.close();
    });
    watchdog.start(watchdogMs);

    // Attached before exec() so that no tick is missed, and gone before the form, which the caller
    // owns.
    const TickCounter ticksAfterOutcome(form.Timer1, [&form] { return form.AllowClose; });
    // Blocks until the window closes; its event loop drives the timers above and the server.
    form.exec();
    run.closedMs = clock.elapsed();
    run.ticksAfterOutcome = ticksAfterOutcome.ticks();
    run.labelAtClose = form.ui.Label1->text();
    return run;
}
}  // namespace

// initTestCase() writes the two ping scripts once for all tests. Each test builds its own server
// and form, so no window state carries over from one to the next.
class TestCheckUpdateWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void matchesItsDesign();
    void announcesANewerVersionAndWaitsForTheUser();
    void closesOnRequestOnceANewerVersionIsShown_data();
    void closesOnRequestOnceANewerVersionIsShown();
    void closesItselfAfterEveryOtherOutcome_data();
    void closesItselfAfterEveryOtherOutcome();
    void refusesToCloseBeforeTheOutcome();
    void checksAgainOnEveryActivation();
    void answersAnActivationDuringTheCheckAfterIt();

private:
    void prepare(TCheckUpdateForm& form, const LocalHttpServer& server);
    QString pingStandIn(const QString& name, int exitCode);

    // Holds the scripts and the argument file, and removes them when the test object is destroyed.
    QTemporaryDir scratch_;
    QString pingReplies_;
    QString pingNoReply_;
    QString probeArgumentsFile_;
};

// Returns the script's path, or an empty string if the file cannot be opened, which initTestCase()
// turns into a failure.
QString TestCheckUpdateWindow::pingStandIn(const QString& name, int exitCode) {
    // Records its arguments, so the probe's host and time-out can be checked, and answers with
    // the given exit status. No real ping runs in these tests.
    const QString path = scratch_.filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return {};
    }
    // The ">" overwrites the file, so it holds the arguments of the latest probe only.
    script.write("#!/bin/sh\necho \"$@\" > '" + probeArgumentsFile_.toUtf8() + "'\nexit " +
                 QByteArray::number(exitCode) + "\n");
    // Closed before its first use: the content has to be flushed, and the system may refuse to run
    // a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestCheckUpdateWindow::initTestCase() {
    QVERIFY(scratch_.isValid());
    // Has to be set before the scripts are written, since pingStandIn() puts this path into their
    // text.
    probeArgumentsFile_ = scratch_.filePath(QStringLiteral("probe-arguments"));
    pingReplies_ = pingStandIn(QStringLiteral("ping-replies"), 0);
    pingNoReply_ = pingStandIn(QStringLiteral("ping-no-reply"), 1);
    QVERIFY(!pingReplies_.isEmpty() && !pingNoReply_.isEmpty());
}

// Runs before each test and each data row. It undoes a row's change of the ping program and
// removes old arguments, so a probe that did not run cannot pass on the record of an earlier one.
void TestCheckUpdateWindow::init() {
    setPingProgram(pingReplies_);
    QFile::remove(probeArgumentsFile_);
}

// The server must be listening already, because its URL contains the port the system chose.
void TestCheckUpdateWindow::prepare(TCheckUpdateForm& form, const LocalHttpServer& server) {
    form.UpdateProbeHost = ProbeHost;
    form.ReleaseInfoURL = server.url().toString();
}

// Looks at a freshly built form that is never shown, so the values are those the constructor
// leaves behind.
void TestCheckUpdateWindow::matchesItsDesign() {
    TCheckUpdateForm form;

    QCOMPARE(form.windowTitle(), QStringLiteral("Checking MERIDO updates"));
    QCOMPARE(form.size(), QSize(370, 81));
    QCOMPARE(form.minimumSize(), QSize(370, 81));
    QCOMPARE(form.maximumSize(), QSize(370, 81));
    const Qt::WindowFlags flags = form.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    // Tested one by one so that a failure names the flag, in hexadecimal.
    for (const Qt::WindowType absent :
         {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
          Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
        QVERIFY2(!flags.testFlag(absent), qPrintable(QString::number(absent, 16)));
    }
    QCOMPARE(form.palette().color(QPalette::Window), QColor(97, 181, 190));

    QCOMPARE(form.ui.Label1->text(), PleaseWait);
    QVERIFY(form.ui.Label1->font().bold());
    QCOMPARE(form.ui.Label1->pos(), QPoint(16, 17));
    QVERIFY(form.ui.Label1->width() >= 253);
    QVERIFY(form.ui.Label1->geometry().right() < 370);

    QCOMPARE(form.ui.cbNoCheck->text(), QStringLiteral("Do not check for updates anymore"));
    QVERIFY(form.ui.cbNoCheck->font().bold());
    // Wider than designed, so its bold caption is not cut.
    QCOMPARE(form.ui.cbNoCheck->geometry(), QRect(16, 48, 274, 19));
    QVERIFY(!form.ui.cbNoCheck->isChecked());

    QCOMPARE(form.ui.btnOK->text(), QStringLiteral("OK"));
    QCOMPARE(form.ui.btnOK->geometry(), QRect(296, 42, 59, 25));
    // isVisible() would be false for any child of a window not yet shown; isHidden() tells that
    // the button itself is hidden.
    QVERIFY(form.ui.btnOK->isHidden());

    // Tab order: the check box first, then the button.
    QWidget* next = form.ui.cbNoCheck->nextInFocusChain();
    // Steps over widgets that take no focus. It stops at the button or at the first other widget
    // that does take focus, and the comparison then fails.
    while (next != form.ui.btnOK && next->focusPolicy() == Qt::NoFocus) {
        next = next->nextInFocusChain();
    }
    QCOMPARE(next, form.ui.btnOK);

    QVERIFY(form.Timer1.isActive());
    QCOMPARE(form.Timer1.interval(), 1000);
    QCOMPARE(form.AllowClose, false);
    QCOMPARE(form.CloseCountdown, 0);
    QCOMPARE(form.UpdateProbeHost, QStringLiteral("www.debian.org"));
    QCOMPARE(form.ReleaseInfoURL, QStringLiteral("http://www.merido.org/plen_release_info.html"));
}

void TestCheckUpdateWindow::announcesANewerVersionAndWaitsForTheUser() {
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply(
        LocalHttpServer::page200(releasePage("[MERIDO]\r\nVersion=1.2\r\nDate=some details")));
    TCheckUpdateForm form;
    prepare(form, server);

    // The callbacks only record, and the checks follow after the run: a QVERIFY inside a lambda
    // would leave just the lambda and let the test go on.
    bool centred = false;
    bool labelShowsAll = false;
    bool openAfterCountdownTime = false;
    int countdownAfterWait = -1;
    const WindowRun run = runModally(form, [&] {
        const QPoint screenCentre = form.screen()->geometry().center();
        // Allows two pixels in all, horizontal and vertical together, for the rounding of centres.
        centred = (form.geometry().center() - screenCentre).manhattanLength() <= 2;
        labelShowsAll = form.ui.Label1->sizeHint().width() <= form.ui.Label1->width();
        // Longer than any self-close would take; then the user presses OK.
        QTimer::singleShot(3500, Qt::PreciseTimer, &form, [&] {
            openAfterCountdownTime = form.isVisible();
            // The countdown must not have begun at all; a window that merely had not finished it
            // yet would show a value above 0.
            countdownAfterWait = form.CloseCountdown;
            // Ends the modal run; without it the watchdog would have to close the window.
            QTest::mouseClick(form.ui.btnOK, Qt::LeftButton);
        });
    });

    QVERIFY(!run.watchdogFired);
    QCOMPARE(run.labelAtOutcome, QStringLiteral("NEW VERSION AVAILABLE 1.2 some details"));
    QVERIFY(run.okShownAtOutcome);
    QVERIFY(centred);
    QVERIFY2(labelShowsAll, qPrintable(QString::number(form.ui.Label1->sizeHint().width())));
    QVERIFY(openAfterCountdownTime);
    QCOMPARE(countdownAfterWait, 0);
    QVERIFY(!form.isVisible());

    // The probe asked the configured host with a 5 s wait; then the page was fetched once.
    QFile probeArguments(probeArgumentsFile_);
    QVERIFY(probeArguments.open(QIODevice::ReadOnly));
    QCOMPARE(probeArguments.readAll().trimmed(), "-c 1 -W 5 " + ProbeHost.toUtf8());
    // Exactly one entry: showing the window must not set off a second check.
    QCOMPARE(server.requestLines(), QList<QByteArray>{ExpectedRequestLine});
}

void TestCheckUpdateWindow::closesOnRequestOnceANewerVersionIsShown_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close") << "close";
    QTest::newRow("Escape") << "escape";
}

void TestCheckUpdateWindow::closesOnRequestOnceANewerVersionIsShown() {
    QFETCH(QString, how);
    LocalHttpServer server;
    QVERIFY(server.start());
    // The keys differ from "Version" and "Date" in the other tests, yet the label has the same
    // form: only what follows the "=" matters.
    server.setReply(LocalHttpServer::page200(releasePage("[MERIDO]\r\nV=1.1\r\nD=x")));
    TCheckUpdateForm form;
    prepare(form, server);

    const WindowRun run = runModally(form, [&] {
        if (how == QLatin1String("escape")) {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            form.close();
        }
    });

    QVERIFY(!run.watchdogFired);
    QCOMPARE(run.labelAtOutcome, QStringLiteral("NEW VERSION AVAILABLE 1.1 x"));
    // Well below the 1900 ms a self-close takes at least, so it was the request that closed the
    // window.
    QVERIFY(run.closedMs - run.outcomeMs < 1000);
}

// The first two columns choose the ping program, "label" is the text expected to the end, and
// "fetched" tells whether the server should have seen a request.
void TestCheckUpdateWindow::closesItselfAfterEveryOtherOutcome_data() {
    QTest::addColumn<bool>("probeAnswers");
    QTest::addColumn<bool>("probeStarts");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("fetched");

    const QString noInternet = QStringLiteral("CANNOT CONNECT TO INTERNET");
    auto page = [](const QByteArray& section) {
        return LocalHttpServer::page200(releasePage(section));
    };

    // 1.0 and the 0.9 below are not announced, while the 1.1 of other tests is.
    QTest::newRow("equal version")
        << true << true << page("[MERIDO]\r\nVersion=1.0\r\nDate=x") << PleaseWait << true;
    QTest::newRow("older version")
        << true << true << page("[MERIDO]\r\nVersion=0.9\r\nDate=x") << PleaseWait << true;
    // After the first "=" stands "b=1.5", which is not a number. The 1.5 inside it must not be
    // taken for a newer version.
    QTest::newRow("version not a number")
        << true << true << page("[MERIDO]\r\na=b=1.5\r\nDate=x") << PleaseWait << true;
    // The marker's case counts; if it did not, version 2.0 would be announced.
    QTest::newRow("no marker") << true << true << page("[merido]\r\nVersion=2.0\r\nDate=x")
                               << PleaseWait << true;
    // No lines follow the marker, so there is neither a version nor a date to read.
    QTest::newRow("marker last") << true << true << LocalHttpServer::page200("x\r\n[MERIDO]")
                                 << PleaseWait << true;
    QTest::newRow("empty page") << true << true << LocalHttpServer::page200({}) << PleaseWait
                                << true;
    // The body would announce version 2.0, so this row shows that the status is looked at before
    // the page.
    QTest::newRow("404") << true << true
                         << LocalHttpServer::httpReply(
                                404, "Not Found", releasePage("[MERIDO]\r\nVersion=2.0\r\nD=x"))
                         << PleaseWait << true;
    // Neither the body's version 2.0 nor the new location may be used; following it would add a
    // request for "/moved.html".
    QTest::newRow("redirect") << true << true
                              << LocalHttpServer::httpReply(
                                     301, "Moved Permanently",
                                     releasePage("[MERIDO]\r\nVersion=2.0\r\nD=x"),
                                     "Location: /moved.html\r\n")
                              << PleaseWait << true;
    // A probe without a reply changes the label and prevents the fetch.
    QTest::newRow("probe gets no reply")
        << false << true << page("[MERIDO]\r\nVersion=2.0\r\nDate=x") << noInternet << false;
    // Unlike a probe without a reply, a ping that cannot start leaves the waiting text in place;
    // the page is not fetched either.
    QTest::newRow("ping program cannot start")
        << false << false << page("[MERIDO]\r\nVersion=2.0\r\nDate=x") << PleaseWait << false;
}

void TestCheckUpdateWindow::closesItselfAfterEveryOtherOutcome() {
    QFETCH(bool, probeAnswers);
    QFETCH(bool, probeStarts);
    QFETCH(QByteArray, reply);
    QFETCH(QString, label);
    QFETCH(bool, fetched);

    // Asked first, because a program that cannot start has no answer to choose. The path used was
    // never created in the scratch directory.
    if (!probeStarts) {
        setPingProgram(scratch_.filePath(QStringLiteral("no-such-ping-program")));
    } else if (!probeAnswers) {
        setPingProgram(pingNoReply_);
    }
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply(reply);
    TCheckUpdateForm form;
    prepare(form, server);

    const WindowRun run = runModally(form);

    QVERIFY(!run.watchdogFired);
    QVERIFY(run.outcomeMs >= 0);
    QCOMPARE(run.labelAtOutcome, label);
    QCOMPARE(run.labelAtClose, label);
    QVERIFY(!run.okShownAtOutcome);
    // It closes at the third timer tick after the outcome, the first coming within a second.
    QCOMPARE(run.ticksAfterOutcome, 3);
    // The first tick comes up to 1000 ms after the outcome and the third 2000 ms after the first,
    // which makes 2000 to 3000 ms. The limits add 100 ms below and 200 ms above for timer jitter.
    const qint64 closedAfter = run.closedMs - run.outcomeMs;
    QVERIFY2(closedAfter >= 1900 && closedAfter <= 3200, qPrintable(QString::number(closedAfter)));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.CloseCountdown, 4);
    QVERIFY(!form.Timer1.isActive());

    QCOMPARE(!server.requestLines().isEmpty(), fetched);
    // The number of requests is left open here, but each one has to be for the release page.
    for (const QByteArray& line : server.requestLines()) {
        QCOMPARE(line, ExpectedRequestLine);
    }
}

void TestCheckUpdateWindow::refusesToCloseBeforeTheOutcome() {
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply(LocalHttpServer::page200(releasePage("[MERIDO]\r\nVersion=1.0\r\nDate=x")));
    TCheckUpdateForm form;
    prepare(form, server);

    // The fetch is under way when the request reaches the server: try every way to close.
    QElapsedTimer clock;
    // Both start at the failing value, so the test cannot pass if the callback never runs.
    bool allowedThen = true;
    bool visibleAfterRequests = false;
    server.setOnRequest([&] {
        clock.start();
        allowedThen = form.AllowClose;
        form.close();
        // Dialogs can also end through reject(), directly or by Escape, without a call to close(),
        // so each way is tried.
        form.reject();
        QTest::keyClick(&form, Qt::Key_Escape);
        visibleAfterRequests = form.isVisible();
    });

    const WindowRun run = runModally(form);

    QVERIFY(!run.watchdogFired);
    QVERIFY(!allowedThen);
    QVERIFY(visibleAfterRequests);
    QCOMPARE(run.labelAtClose, PleaseWait);
    // It closed by its own countdown, not because of the refused requests.
    QVERIFY(clock.isValid());
    // Measured from the request to after exec(): had one of the refused requests closed the
    // window, far less time would have passed.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(form.CloseCountdown, 4);
}

void TestCheckUpdateWindow::checksAgainOnEveryActivation() {
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply(LocalHttpServer::page200(releasePage("[MERIDO]\r\nV=1.1\r\nD=x")));
    TCheckUpdateForm form;
    prepare(form, server);

    qsizetype requestsBefore = -1;
    qsizetype requestsAfter = -1;
    const WindowRun run = runModally(form, [&] {
        requestsBefore = server.requestLines().size();
        // The user switches to another program and back.
        QApplication::setActiveWindow(nullptr);
        // The count is read on the next line, so the new check has to have sent its request before
        // this call returns.
        QApplication::setActiveWindow(&form);
        requestsAfter = server.requestLines().size();
        QTest::mouseClick(form.ui.btnOK, Qt::LeftButton);
    });

    QVERIFY(!run.watchdogFired);
    // One request for showing the window and one more for the return to it.
    QCOMPARE(requestsBefore, 1);
    QCOMPARE(requestsAfter, 2);
    QCOMPARE(form.ui.Label1->text(), QStringLiteral("NEW VERSION AVAILABLE 1.1 x"));
}

void TestCheckUpdateWindow::answersAnActivationDuringTheCheckAfterIt() {
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply(LocalHttpServer::page200(releasePage("[MERIDO]\r\nV=1.1\r\nD=x")));
    TCheckUpdateForm form;
    prepare(form, server);

    // The user switches away and back while the first fetch waits for the server.
    QList<bool> outcomeReachedAtRequest;
    server.setOnRequest([&] {
        // Notes for each request whether an outcome had been reached by then: false for the first
        // check, true for one that waited its turn.
        outcomeReachedAtRequest.append(form.AllowClose);
        // Only the first request switches windows; doing it at each one would keep asking for
        // further checks.
        if (outcomeReachedAtRequest.size() == 1) {
            QApplication::setActiveWindow(nullptr);
            QApplication::setActiveWindow(&form);
        }
    });

    const WindowRun run = runModally(form, [&] {
        // The 200 ms give the postponed second check time to run before OK closes the window.
        QTimer::singleShot(200, &form, [&] { QTest::mouseClick(form.ui.btnOK, Qt::LeftButton); });
    });

    QVERIFY(!run.watchdogFired);
    // Two checks, one after the other: the second began only once the first had its outcome.
    QCOMPARE(outcomeReachedAtRequest, (QList<bool>{false, true}));
    QCOMPARE(form.ui.Label1->text(), QStringLiteral("NEW VERSION AVAILABLE 1.1 x"));
}

QTEST_MAIN(TestCheckUpdateWindow)
#include "tst_checkupd.moc"
