// "Find receivers" in the address box, on the real window: pressing the button searches the
// loopback stand-in of the network, where the receiver simulator answers, and choosing the
// receiver from the menu puts its address into the box.
#include "formfixture.h"
#include "receiverdiscovery.h"
#include "receiverfinder.h"
#include "simulatedupnpdevice.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QToolButton>
#include <QUdpSocket>

namespace {

// Settings that send the search to a loopback port instead of the multicast group.
bool writeSettings(const QString& fileName, const QByteArray& options) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) &&
           file.write("[Device]\nIP_Address=127.0.2.1\n\n[Options]\nNo_Update_Check=1\n" +
                      options) > 0;
}

QByteArray discoveryKeys(quint16 port) {
    return "Discovery_Address=127.0.0.1\nDiscovery_Port=" + QByteArray::number(port) + "\n";
}

QToolButton* buttonOf(QAction* action) {
    for (QObject* shown : action->associatedObjects()) {
        if (auto* button = qobject_cast<QToolButton*>(shown)) {
            return button;
        }
    }
    return nullptr;
}

QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

struct FinderFixture {
    FormFixture fixture{false};
    ReceiverFinder* finder = nullptr;

    explicit FinderFixture(const QByteArray& options) {
        if (!writeSettings(fixture.folder.filePath(QStringLiteral("merido.ini")), options)) {
            return;
        }
        fixture.form->show();
        if (!QTest::qWaitForWindowExposed(fixture.form.get())) {
            return;
        }
        finder = fixture.form->findChild<ReceiverFinder*>();
    }
    QLineEdit* box() const { return fixture.form->ui.edIPAddr; }
};

}  // namespace

class TestReceiverFinder : public QObject {
    Q_OBJECT

private slots:
    void findsTheSimulatorAndChoosingFillsTheBox();
    void saysWhenNothingAnswers();
    void buttonSitsInTheBoxWithoutChangingThePage();
    void searchTargetFromTheSettings_data();
    void searchTargetFromTheSettings();
};

void TestReceiverFinder::findsTheSimulatorAndChoosingFillsTheBox() {
    SimulatedUpnpDevice device;
    device.setFriendlyName(QStringLiteral("Den & Bar"));
    device.setMake(ReceiverMake::Marantz);
    QVERIFY(device.start(QHostAddress::LocalHost, 0));
    FinderFixture f(discoveryKeys(device.ssdpPort()));
    QVERIFY(f.finder);
    QCOMPARE(f.box()->text(), QStringLiteral("127.0.2.1"));

    QToolButton* button = buttonOf(f.finder->findAction());
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);

    // At once: the menu under the box, saying that the search runs.
    QMenu* menu = f.finder->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menuTexts(menu), QStringList{"Searching..."});
    QVERIFY(!menu->actions().first()->isEnabled());
    QCOMPARE(menu->pos(), f.box()->mapToGlobal(QPoint(0, f.box()->height())));

    // The simulator is listed once it has been confirmed, the search still running; its "&" is
    // shown as it is, not taken for a shortcut marker.
    const QString entry = QStringLiteral("Den && Bar (SR6015) - 127.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts(menu), QStringList({entry, "Searching..."}), 3000);
    QVERIFY(f.finder->discovery()->isRunning());
    QCOMPARE(device.searchesAnswered(), 2);

    // A second press while searching changes nothing.
    f.finder->findAction()->trigger();
    QTest::qWait(100);
    QCOMPARE(device.searchesAnswered(), 2);
    QCOMPARE(menuTexts(menu), QStringList({entry, "Searching..."}));

    QAction* choice = menu->actions().first();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(choice).center());
    QCOMPARE(f.box()->text(), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY(!menu->isVisible());

    // When the search is over only the receiver is left in the menu.
    QTRY_VERIFY_WITH_TIMEOUT(!f.finder->discovery()->isRunning(), 5000);
    QCOMPARE(menuTexts(menu), QStringList{entry});
    QVERIFY(f.fixture.boxes.boxes.isEmpty());
    QCOMPARE(f.fixture.peer->connectionCount(), 0);  // choosing does not connect
}

void TestReceiverFinder::saysWhenNothingAnswers() {
    QUdpSocket silent;  // takes the searches and never answers
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    FinderFixture f(discoveryKeys(silent.localPort()));
    QVERIFY(f.finder);
    f.finder->findAction()->trigger();
    QMenu* menu = f.finder->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menuTexts(menu), QStringList{"Searching..."});
    // The window goes on working while the search runs.
    f.box()->clear();
    QTest::keyClicks(f.box(), QStringLiteral("127.0.0.8"));
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts(menu), QStringList{"No receivers found"}, 5000);
    QVERIFY(!menu->actions().first()->isEnabled());
    QCOMPARE(f.box()->text(), QStringLiteral("127.0.0.8"));
    QVERIFY(silent.hasPendingDatagrams());
}

void TestReceiverFinder::buttonSitsInTheBoxWithoutChangingThePage() {
    FinderFixture f(QByteArray{});
    QVERIFY(f.finder);
    QAction* action = f.finder->findAction();
    QCOMPARE(action->toolTip(), QStringLiteral("Find receivers"));
    QVERIFY(!action->icon().isNull());
    QVERIFY(f.box()->actions().contains(action));
    QToolButton* button = buttonOf(action);
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), f.box());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Find receivers"));
    // The box keeps its place and size, and the tab order still goes on to Connect.
    QCOMPARE(f.box()->geometry(), QRect(10, 16, 100, 23));
    QCOMPARE(f.box()->nextInFocusChain(), f.fixture.form->ui.btnConnect);
    // Nothing of the search exists before the first press.
    QVERIFY(!f.finder->discovery());
    QVERIFY(!f.finder->menu());
    QVERIFY(f.fixture.form->findChildren<QUdpSocket*>().isEmpty());
    QVERIFY(f.fixture.form->findChildren<QNetworkAccessManager*>().isEmpty());
}

void TestReceiverFinder::searchTargetFromTheSettings_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("no keys: the SSDP group") << QByteArray() << "239.255.255.250" << 1900;
    QTest::newRow("both keys") << QByteArray("discovery_address = 127.0.0.5\nDISCOVERY_PORT=1901\n")
                               << "127.0.0.5" << 1901;
    QTest::newRow("address not IPv4")
        << QByteArray("Discovery_Address=receiver.local\nDiscovery_Port=1901\n")
        << "239.255.255.250" << 1900;
    QTest::newRow("port out of range")
        << QByteArray("Discovery_Address=127.0.0.5\nDiscovery_Port=70000\n") << "239.255.255.250"
        << 1900;
}

void TestReceiverFinder::searchTargetFromTheSettings() {
    QFETCH(QByteArray, options);
    QFETCH(QString, address);
    QFETCH(int, port);
    FinderFixture f(options);
    QVERIFY(f.finder);
    QCOMPARE(f.finder->targetAddress().toString(), address);
    QCOMPARE(int(f.finder->targetPort()), port);
    // The keys are only read: closing writes none of them.
    f.fixture.form->close();
    QFile file(f.fixture.folder.filePath(QStringLiteral("merido.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("iscovery"), options.count("iscovery"));
}

QTEST_MAIN(TestReceiverFinder)
#include "tst_receiverfinder.moc"
