// "Find receivers" in the address box, on the real window: pressing the button (or its keys)
// searches the loopback stand-in of the network, where the receiver simulator answers, and
// choosing the receiver from the menu, with the mouse or the keyboard, puts its address into the
// box. What a screen reader is told is caught from the toolkit's accessibility events.
#include "formfixture.h"
#include "networkmodule.h"
#include "receiverfinder.h"
#include "scriptedresponder.h"
#include "simulatedupnpdevice.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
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

// The names a screen reader was given, in order, with each focus event inside a menu.
QStringList menuFocusNames;

void recordMenuFocus(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus && qobject_cast<QMenu*>(event->object())) {
        QAccessibleInterface* focused = event->accessibleInterface();
        menuFocusNames << (focused ? focused->text(QAccessible::Name) : QString());
    }
}

// An SSDP answer naming the description of `device`, sent from the device's own address.
QByteArray answerFor(const SimulatedUpnpDevice& device, const QHostAddress& address) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: http://" +
           address.toString().toLatin1() + ':' + QByteArray::number(device.httpPort()) +
           "/description.xml\r\nST: upnp:rootdevice\r\nUSN: uuid:test::upnp:rootdevice\r\n\r\n";
}

struct FinderFixture {
    FormFixture fixture{false};
    ReceiverFinder* finder = nullptr;

    explicit FinderFixture(const QByteArray& options) {
        if (!writeSettings(fixture.folder.filePath(QStringLiteral("merido.ini")), options)) {
            return;
        }
        fixture.form->show();
        if (!QTest::qWaitForWindowExposed(fixture.form)) {
            return;
        }
        finder = fixture.form->findChild<ReceiverFinder*>();
    }
    QLineEdit* box() const { return fixture.form->ui.edIPAddr; }

    // The window active and the address box focused, as a keyboard user has it.
    bool focusTheBox() {
        fixture.form->activateWindow();
        if (!QTest::qWaitForWindowActive(fixture.form)) {
            return false;
        }
        box()->setFocus();
        return QTest::qWaitFor([this] { return box()->hasFocus(); });
    }

    // A key as the keyboard gives it: to the window, which hands it to the focused control or
    // to an open menu.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(fixture.form->windowHandle(), key, modifiers);
    }
};

}  // namespace

class TestReceiverFinder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { menuFocusNames.clear(); }
    void findsTheSimulatorAndChoosingFillsTheBox();
    void keysOpenTheMenuWithTheKeyboardInIt_data();
    void keysOpenTheMenuWithTheKeyboardInIt();
    void otherKeysLeaveTheMenuClosed_data();
    void otherKeysLeaveTheMenuClosed();
    void saysWhenNothingAnswers();
    void buttonSitsInTheBoxWithoutChangingThePage();
    void searchTargetFromTheSettings_data();
    void searchTargetFromTheSettings();
};

void TestReceiverFinder::initTestCase() {
    // The mDNS half of the search asks the system bus; here there is none, so the desktop's own
    // Avahi daemon (which would ask the real network) is never reached.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/merido-test-bus");
    QAccessible::installUpdateHandler(recordMenuFocus);
    // A screen reader switches the toolkit's accessibility on; offscreen nobody does.
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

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
    // The SSDP search, from the network module loaded as the program loads it.
    QVERIFY(f.finder->discovery());
    QVERIFY(f.finder->discovery()->isRunning());
    QCOMPARE(device.searchesAnswered(), 2);

    // Closed while the search runs, a second press shows it again with what has been found so
    // far, the receiver current; it starts no second search.
    QVERIFY(f.focusTheBox());
    f.key(Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    f.finder->findAction()->trigger();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menuTexts(menu), QStringList({entry, "Searching..."}));
    QCOMPARE(menu->activeAction(), menu->actions().first());
    QTest::qWait(100);
    QCOMPARE(device.searchesAnswered(), 2);
    QVERIFY(f.finder->discovery()->isRunning());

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

void TestReceiverFinder::keysOpenTheMenuWithTheKeyboardInIt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("Alt+Down on the keypad")
        << int(Qt::Key_Down) << int(Qt::AltModifier | Qt::KeypadModifier);
}

// Two receivers: "Den" answers at once, "Attic" later, and is listed above it.
void TestReceiverFinder::keysOpenTheMenuWithTheKeyboardInIt() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QHostAddress denAddress(QStringLiteral("127.0.0.1"));
    const QHostAddress atticAddress(QStringLiteral("127.0.0.3"));
    SimulatedUpnpDevice den;
    den.setFriendlyName(QStringLiteral("Den"));
    QVERIFY(den.start(denAddress, 0));
    SimulatedUpnpDevice attic;
    attic.setFriendlyName(QStringLiteral("Attic"));
    QVERIFY(attic.start(atticAddress, 0));
    ScriptedResponder network;
    QVERIFY(network.start());
    QVERIFY(network.addAnswer(denAddress, answerFor(den, denAddress), 300));
    QVERIFY(network.addAnswer(atticAddress, answerFor(attic, atticAddress), 1200));
    const QString denEntry = QStringLiteral("Den (SR6015) - 127.0.0.1");
    const QString atticEntry = QStringLiteral("Attic (SR6015) - 127.0.0.3");

    FinderFixture f(discoveryKeys(network.port()));
    QVERIFY(f.finder);
    QVERIFY(f.focusTheBox());
    f.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // The menu takes the keyboard at once; nothing is current while nothing is listed.
    QMenu* menu = f.finder->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), menu);
    QCOMPARE(menuTexts(menu), QStringList{"Searching..."});
    QCOMPARE(menu->activeAction(), nullptr);
    QCOMPARE(f.box()->text(), QStringLiteral("127.0.2.1"));  // the key typed nothing

    // The first receiver listed becomes current, and a screen reader hears it.
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts(menu), QStringList({denEntry, "Searching..."}), 3000);
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), denEntry);
    QTRY_COMPARE(menuFocusNames, QStringList{denEntry});

    // One found later goes above it without taking the user's place.
    QTRY_COMPARE_WITH_TIMEOUT(menuTexts(menu), QStringList({atticEntry, denEntry, "Searching..."}),
                              3000);
    QCOMPARE(menu->activeAction()->text(), denEntry);
    QCOMPARE(menuFocusNames, QStringList{denEntry});

    // Up and Down as in any menu (the disabled status line is skipped), each entry announced.
    f.key(Qt::Key_Up);
    QCOMPARE(menu->activeAction()->text(), atticEntry);
    f.key(Qt::Key_Down);
    QCOMPARE(menu->activeAction()->text(), denEntry);
    f.key(Qt::Key_Up);
    QCOMPARE(menuFocusNames, QStringList({denEntry, atticEntry, denEntry, atticEntry}));

    // Escape closes the menu and gives the keyboard back to the box; the key opens it again,
    // the first receiver current.
    f.key(Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QTRY_VERIFY(f.box()->hasFocus());
    QCOMPARE(f.box()->text(), QStringLiteral("127.0.2.1"));
    f.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), menu);
    QCOMPARE(menu->activeAction()->text(), atticEntry);

    // Enter chooses the current entry: its address goes into the box, which has the keyboard.
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(f.box()->text(), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY(f.box()->hasFocus());
    QVERIFY(f.fixture.boxes.boxes.isEmpty());
    QCOMPARE(f.fixture.peer->connectionCount(), 0);  // choosing does not connect
}

void TestReceiverFinder::otherKeysLeaveTheMenuClosed_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier);
}

void TestReceiverFinder::otherKeysLeaveTheMenuClosed() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QUdpSocket silent;  // where a search would go
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    FinderFixture f(discoveryKeys(silent.localPort()));
    QVERIFY(f.finder);
    QVERIFY(f.focusTheBox());
    f.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::qWait(100);
    QVERIFY(!f.finder->menu());
    QVERIFY(!f.finder->discovery());
    QVERIFY(!silent.hasPendingDatagrams());
    QVERIFY(f.box()->hasFocus());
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
    QCOMPARE(f.finder->targetAddress(), address);
    QCOMPARE(int(f.finder->targetPort()), port);
    // The keys are only read: closing writes none of them.
    f.fixture.form->close();
    QFile file(f.fixture.folder.filePath(QStringLiteral("merido.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("iscovery"), options.count("iscovery"));
}

QTEST_MAIN(TestReceiverFinder)
#include "tst_receiverfinder.moc"
