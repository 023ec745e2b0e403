// Receivers announced over mDNS, found through a real Avahi daemon on a private system bus. The
// daemon runs in a network and mount namespace of its own: avahi-daemon never uses loopback (it
// is not a multicast interface), so it gets a veth pair there with 198.18.77.1 on one end, and its
// static service folder and pid-file folder (fixed paths in Debian's build) are mounted over with
// the test's own. The test itself reaches the daemon only through the bus's socket file.
#include "avahibrowser.h"
#include "formfixture.h"
#include "receiverfinder.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A short write counts as failure. The file is closed on return, so a process started afterwards
// can read it.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// @BUS@ is a placeholder that initTestCase() replaces with the socket path. The open policy lets
// the daemon claim its bus name and the test call it, whichever user each runs as.
const QByteArray SystemBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@BUS@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

// IPv4 only, on the test's interface only, nothing published but the services.
const QByteArray AvahiConfig =
    "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=av0\n"
    "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
    "[publish]\npublish-hinfo=no\npublish-workstation=no\n";

// Both arguments go into the XML unescaped, so they must hold no markup characters. The txt
// argument becomes a single key=value record.
QByteArray serviceFile(const QByteArray& name, const QByteArray& txt) {
    return "<?xml version=\"1.0\" standalone='no'?>\n<service-group>\n  <name>" + name +
           "</name>\n  <service protocol=\"ipv4\">\n    <type>_heos-audio._tcp</type>\n"
           "    <port>1255</port>\n    <txt-record>" +
           txt + "</txt-record>\n  </service>\n</service-group>\n";
}

// Texts in menu order. A separator would appear as an empty string, so the size of the list counts
// separators too.
QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and that order matters: the test without
// a daemon must come before the two that call startAvahi(), which then share one daemon until
// cleanupTestCase().
class TestAvahiBrowser : public QObject {
    Q_OBJECT

private:
    // Declared before the processes, so it is destroyed after them and the folder outlives
    // whatever still uses its files.
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess avahi_;
    // Gathered across reads, so a message split between two reads is still counted and the whole
    // log can be printed on failure.
    QByteArray avahiLog_;
    bool startAvahi();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answerParsing_data();
    void answerParsing();
    void noDaemonGivesUpOnce();
    void findsTheAnnouncedReceiver();
    void finderListsTheAnnouncedReceiver();
};

void TestAvahiBrowser::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString socket = dir_.filePath(QStringLiteral("system_bus"));
    QByteArray config = SystemBusConfig;
    config.replace("@BUS@", socket.toUtf8());
    QVERIFY(writeFile(dir_.filePath(QStringLiteral("system.conf")), config));
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --nofork keeps the bus as the direct child of this QProcess, so that terminate() in the
    // cleanup reaches it.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + dir_.filePath(QStringLiteral("system.conf")),
                QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    QVERIFY2(bus_.waitForStarted(), "dbus-daemon is needed (scripts/install-deps.sh)");
    // A started process is not yet a reachable bus; the socket file appears only once the daemon
    // has bound it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 5000);
    // Before the first use of the system bus in this process, which then connects here.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket.toUtf8());
}

// Starts the daemon on the first call and returns true at once while it is running, so each test
// that needs it can call this without relying on another. The bus from initTestCase() must already
// be up.
bool TestAvahiBrowser::startAvahi() {
    if (avahi_.state() == QProcess::Running) {
        return true;
    }
    // Checked before the launch, so a missing package gives a plain warning and not a failed shell
    // script.
    if (QStandardPaths::findExecutable(QStringLiteral("avahi-daemon"), {"/usr/sbin", "/sbin"})
            .isEmpty()) {
        qWarning("avahi-daemon is needed (scripts/install-deps.sh)");
        return false;
    }
    const QString services = dir_.filePath(QStringLiteral("services"));
    const QString run = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(services);
    QDir().mkpath(run);
    // Two services of one host: one address, so one entry.
    if (!writeFile(services + QStringLiteral("/living.service"),
                   serviceFile("Living Room", "am=AVR-X2700H")) ||
        !writeFile(services + QStringLiteral("/zone.service"),
                   serviceFile("Living Room Zone 2", "model=AVR-X2700H")) ||
        !writeFile(dir_.filePath(QStringLiteral("avahi.conf")), AvahiConfig)) {
        return false;
    }
    // With set -e the first failing step ends the shell, which the wait below notices as a process
    // no longer running. Both ends of the veth pair are brought up because one end has no carrier
    // while its peer is down. The mkdir is there because a bind mount needs an existing target.
    // The final exec puts the daemon in the shell's place, so terminate() signals the daemon
    // itself.
    const QString script =
        QStringLiteral(
            "set -e; ip link set lo up; ip link add av0 type veth peer name av1; "
            "ip link set av0 multicast on; ip addr add 198.18.77.1/24 dev av0; "
            "ip link set av1 up; ip link set av0 up; "
            "mount --bind '%1' /etc/avahi/services; mkdir -p /run/avahi-daemon; "
            "mount --bind '%2' /run/avahi-daemon; "
            "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f '%3'")
            .arg(services, run, dir_.filePath(QStringLiteral("avahi.conf")));
    avahi_.setProcessChannelMode(QProcess::MergedChannels);
    // Private propagation keeps the bind mounts inside the new namespace; the host's own folders
    // stay as they were.
    avahi_.start(QStringLiteral("unshare"),
                 {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--propagation"),
                  QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    if (!avahi_.waitForStarted()) {
        return false;
    }
    // Ready when both services are up on the test's interface.
    QDeadlineTimer deadline(15000);
    // One message is expected per service file, so a count of 1 means the second is still pending.
    // The loop also ends after 15 seconds or when the process exits, and the check after it tells
    // success from those two.
    while (avahiLog_.count("successfully established") < 2 && !deadline.hasExpired() &&
           avahi_.state() == QProcess::Running) {
        avahi_.waitForReadyRead(200);
        avahiLog_ += avahi_.readAll();
    }
    if (avahiLog_.count("successfully established") < 2) {
        qWarning("%s", avahiLog_.constData());
        return false;
    }
    return true;
}

void TestAvahiBrowser::cleanupTestCase() {
    // The Avahi daemon goes first, while the bus it is connected to still exists. A process that
    // was never started is skipped.
    for (QProcess* process : {&avahi_, &bus_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
}

// The first three columns are the input, the last three the expected result. The shown values are
// compared only for listed rows, so rejected rows leave them empty.
void TestAvahiBrowser::answerParsing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<QByteArray>>("txt");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownModel");

    // The am key wins although model comes before it, and keys match in any letter case: AM=A
    // gives A, not B.
    QTest::newRow("am first") << "Den"
                              << "198.18.0.5" << QList<QByteArray>{"model=B", "AM=A"} << true
                              << "Den"
                              << "A";
    QTest::newRow("model without am")
        << "Den"
        << "198.18.0.5" << QList<QByteArray>{"vers=1", "model=SR6015"} << true << "Den"
        << "SR6015";
    // An empty am value counts as absent, so the model falls back to B.
    QTest::newRow("empty am") << "Den"
                              << "198.18.0.5" << QList<QByteArray>{"am=", "model=B"} << true
                              << "Den"
                              << "B";
    // A key without an equals sign carries no value. The receiver is still listed, with an empty
    // model.
    QTest::newRow("no model") << "Den"
                              << "198.18.0.5" << QList<QByteArray>{"am"} << true << "Den"
                              << "";
    QTest::newRow("IPv6 skipped") << "Den"
                                  << "fe80::1" << QList<QByteArray>{} << false << ""
                                  << "";
    // QHostAddress can convert this form to an IPv4 address, so the row checks that it is rejected
    // all the same.
    QTest::newRow("IPv4-mapped IPv6 skipped")
        << "Den"
        << "::ffff:198.18.0.5" << QList<QByteArray>{} << false << ""
        << "";
    QTest::newRow("no address") << "Den"
                                << "" << QList<QByteArray>{} << false << ""
                                << "";
    // A hostile answer: a huge name full of direction overrides and control characters.
    const QString rlo = QString(QChar(0x202E));
    QString huge = rlo + QStringLiteral("Evil\tRoom\n") + QChar(0x2066);
    // The prefix is 12 characters long, so 9988 x's bring the name to exactly 10000.
    huge += QString(10000 - huge.size(), u'x');
    // Direction marks vanish while the tab and the newline become spaces, so the 12-character
    // prefix shrinks to the 10 of "Evil Room ". The x's then fill the name up to
    // DeviceFieldMaxChars. The model is cut to the same length, well before its odd tail.
    QTest::newRow("hostile name") << huge << "198.18.0.6"
                                  << QList<QByteArray>{"am=" + QByteArray(5000, 'M') +
                                                       "\xe2\x80\xae\x01"}
                                  << true
                                  << QStringLiteral("Evil Room ") +
                                         QString(DeviceFieldMaxChars - 10, u'x')
                                  << QString(DeviceFieldMaxChars, u'M');
}

void TestAvahiBrowser::answerParsing() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QList<QByteArray>, txt);
    QFETCH(bool, listed);
    const std::optional<DiscoveredReceiver> receiver =
        receiverFromAvahiAnswer({name, address, txt});
    QCOMPARE(receiver.has_value(), listed);
    if (listed) {
        // Compared as parsed addresses, so the spelling of the text does not matter.
        QCOMPARE(QHostAddress(receiver->address), QHostAddress(address));
        QTEST(receiver->description.friendlyName, "shownName");
        QTEST(receiver->description.modelName, "shownModel");
    }
}

// The bus is there but no Avahi daemon on it: the search says so once and ends at once.
void TestAvahiBrowser::noDaemonGivesUpOnce() {
    // Holds only while no earlier test has called startAvahi().
    QVERIFY(avahi_.state() == QProcess::NotRunning);
    AvahiBrowser browser;
    QSignalSpy unavailable(&browser, &AvahiBrowser::unavailable);
    QSignalSpy finished(&browser, &AvahiBrowser::finished);
    QElapsedTimer clock;
    clock.start();
    // A missing daemon is not an error of start(): it returns true with the search running, and
    // the failure arrives later through the signals.
    QVERIFY(browser.start());
    QVERIFY(browser.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 2000);
    // Ending before the collection time is over shows that the search gave up and did not just run
    // out its window.
    QVERIFY(clock.elapsed() < AvahiBrowser::CollectMs);
    QCOMPARE(unavailable.size(), 1);
    QVERIFY(browser.receivers().isEmpty());
}

void TestAvahiBrowser::findsTheAnnouncedReceiver() {
    QVERIFY(startAvahi());
    AvahiBrowser browser;
    // The search collects for 2 seconds, which leaves ample room within the 10-second limit below.
    browser.setCollectMs(2000);
    QSignalSpy found(&browser, &AvahiBrowser::receiverFound);
    QSignalSpy unavailable(&browser, &AvahiBrowser::unavailable);
    QSignalSpy finished(&browser, &AvahiBrowser::finished);
    QVERIFY(browser.start());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(unavailable.size(), 0);
    QCOMPARE(browser.receivers().size(), 1);  // two services of one address
    // The signal follows the list: the second service of a known address must not announce the
    // receiver again.
    QCOMPARE(found.size(), 1);
    const DiscoveredReceiver receiver = browser.receivers().constFirst();
    QCOMPARE(QHostAddress(receiver.address), QHostAddress(QStringLiteral("198.18.77.1")));
    // Either service may answer first, so the name can be "Living Room" or "Living Room Zone 2".
    // The model is the same for both, once from am and once from model.
    QVERIFY2(receiver.description.friendlyName.startsWith(QStringLiteral("Living Room")),
             qPrintable(receiver.description.friendlyName));
    QCOMPARE(receiver.description.modelName, QStringLiteral("AVR-X2700H"));
}

// The button in the window: SSDP goes to a loopback port where nothing answers, mDNS to the
// daemon; the menu lists the mDNS receiver as it lists SSDP's.
void TestAvahiBrowser::finderListsTheAnnouncedReceiver() {
    QVERIFY(startAvahi());
    FormFixture f(false);
    QFile ini(f.folder.filePath(QStringLiteral("merido.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Options]\nNo_Update_Check=1\nDiscovery_Address=127.0.0.1\nDiscovery_Port=9\n");
    // Closing flushes the settings to disk before the form is shown.
    ini.close();
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form));
    auto* finder = f.form->findChild<ReceiverFinder*>();
    QVERIFY(finder);
    finder->findAction()->trigger();
    // The browser and the menu must exist as soon as the action has been triggered, before any
    // answer has come in.
    QVERIFY(finder->avahi());
    QVERIFY(finder->menu());
    QTRY_VERIFY_WITH_TIMEOUT(!finder->isSearching(), 10000);
    const QStringList texts = menuTexts(finder->menu());
    // Exactly one entry means that SSDP added nothing and that the two services were merged.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.constFirst().startsWith(QStringLiteral("Living Room")),
             qPrintable(texts.join(u'|')));
    QVERIFY2(texts.constFirst().endsWith(QStringLiteral(" (AVR-X2700H) - 198.18.77.1")),
             qPrintable(texts.join(u'|')));
}

QTEST_MAIN(TestAvahiBrowser)
#include "tst_avahibrowser.moc"
