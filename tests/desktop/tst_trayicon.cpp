// The tray icon and the on-screen notes against real D-Bus peers on a private session bus: a
// StatusNotifierWatcher and a notification server written here, a client that calls the tray
// item and its menu as a panel does, and the scripted receiver on loopback. What the wheel,
// the clicks and the menu put on the wire, what the item and its menu say, the notes' calls,
// closing to the tray and quitting from it, and the desktop without a watcher.
#include "autostart.h"
#include "dbusmenuexporter.h"
#include "formfixture.h"
#include "sessionbus.h"
#include "starthidden.h"
#include "statusnotifieritem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {

const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString PeersName = QStringLiteral("tray-test-peers");
const QString ClientName = QStringLiteral("tray-test-client");

QDBusConnection peers() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, PeersName);
}

QDBusConnection client() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, ClientName);
}

// The desktop's side of the tray: takes the items' names.
class TestWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    QStringList registered;

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) { registered << service; }
    void RegisterStatusNotifierHost(const QString&) {}
};

// A notification server that records every Notify call and numbers the notes.
class TestNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString app;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire = 0;
        qint64 atMs = 0;
    };
    QList<Call> calls;
    QElapsedTimer clock;
    uint lastId = 40;

    TestNotifications() { clock.start(); }

public slots:
    uint Notify(const QString& app, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire) {
        calls.append(
            {app, replacesId, icon, summary, body, actions, hints, expire, clock.elapsed()});
        return replacesId != 0 ? replacesId : ++lastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// Calls without blocking the event loop: the program answers from this thread.
QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = client().asyncCall(message, 5000);
    const QDeadlineTimer deadline(6000);
    while (!pending.isFinished() && !deadline.hasExpired()) {
        QTest::qWait(2);
    }
    return pending.reply();
}

bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage;
}

// One menu item as the panel reads it.
struct MenuItem {
    int id = 0;
    QVariantMap properties;
    QList<MenuItem> children;
    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool separator() const {
        return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    }
};

MenuItem toMenuItem(const DBusMenuLayoutItem& item) {
    MenuItem menu{item.id, item.properties, {}};
    for (const DBusMenuLayoutItem& child : item.children) {
        menu.children.append(toMenuItem(child));
    }
    return menu;
}

struct TrayFixture {
    static inline TestWatcher* watcher = nullptr;
    static inline TestNotifications* notifications = nullptr;
    QTemporaryDir xdgConfig;
    std::unique_ptr<FormFixture> f;
    QString item;

    // The peers' names are on the bus before the program starts; `withWatcher` false takes the
    // watcher's name away.
    explicit TrayFixture(bool withWatcher = true, bool withNotifications = true) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdgConfig.path()));
        setService(QStringLiteral("org.kde.StatusNotifierWatcher"), withWatcher);
        setService(QStringLiteral("org.freedesktop.Notifications"), withNotifications);
        watcher->registered.clear();
        notifications->calls.clear();
        f = std::make_unique<FormFixture>();
    }

    static void setService(const QString& name, bool on) {
        if (on) {
            peers().registerService(name);
        } else {
            peers().unregisterService(name);
        }
    }

    // The item has asked the watcher to show it.
    bool registered() {
        if (!QTest::qWaitFor([] { return !watcher->registered.isEmpty(); }, 5000)) {
            return false;
        }
        item = watcher->registered.last();
        return true;
    }

    bool ready() { return registered() && f->connectAndHoldTimer(); }

    QDBusMessage itemCall(const QString& method, const QVariantList& arguments = {}) {
        return call(item, StatusNotifierItem::ItemPath, StatusNotifierItem::ItemInterface, method,
                    arguments);
    }

    QVariant itemProperty(const QString& name) {
        const QDBusMessage reply =
            call(item, StatusNotifierItem::ItemPath, Properties, QStringLiteral("Get"),
                 {StatusNotifierItem::ItemInterface, name});
        return answered(reply) ? reply.arguments().value(0).value<QDBusVariant>().variant()
                               : QVariant();
    }

    QString toolTipTitle() {
        const QVariant value = itemProperty(QStringLiteral("ToolTip"));
        return qdbus_cast<SniToolTip>(value.value<QDBusArgument>()).title;
    }

    MenuItem layout() {
        const QDBusMessage reply = call(item, StatusNotifierItem::MenuPath,
                                        QString::fromLatin1(DBusMenuExporter::Interface),
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (!answered(reply) || reply.arguments().size() != 2) {
            return {};
        }
        return toMenuItem(
            qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1).value<QDBusArgument>()));
    }

    // The item whose label is `label`, in the menu or its submenus.
    static std::optional<MenuItem> find(const MenuItem& menu, const QString& label) {
        for (const MenuItem& child : menu.children) {
            if (child.label() == label) {
                return child;
            }
            if (auto inner = find(child, label)) {
                return inner;
            }
        }
        return std::nullopt;
    }

    bool click(const QString& label) {
        const std::optional<MenuItem> entry = find(layout(), label);
        if (!entry) {
            return false;
        }
        return answered(call(item, StatusNotifierItem::MenuPath,
                             QString::fromLatin1(DBusMenuExporter::Interface),
                             QStringLiteral("Event"),
                             {entry->id, QStringLiteral("clicked"),
                              QVariant::fromValue(QDBusVariant(QString())), 0u}));
    }

    // Scroll calls sent at once, answered afterwards.
    void scroll(const QList<int>& deltas, const QString& orientation) {
        QList<QDBusPendingCall> pending;
        for (int delta : deltas) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                item, StatusNotifierItem::ItemPath, StatusNotifierItem::ItemInterface,
                QStringLiteral("Scroll"));
            message << delta << orientation;
            pending.append(client().asyncCall(message, 5000));
        }
        for (const QDBusPendingCall& one : pending) {
            QTRY_VERIFY_WITH_TIMEOUT(one.isFinished(), 5000);
        }
    }

    // What the receiver got once the commands have gone out: exactly `wire`.
    bool wireIs(const QByteArray& wire) {
        if (!wire.isEmpty() && !f->peer->waitForReceivedSize(wire.size())) {
            qWarning() << "received" << f->peer->received();
            return false;
        }
        if (!f->commandsDone()) {
            return false;
        }
        QTest::qWait(150);  // anything more would have come by now
        if (f->peer->received() != wire) {
            qWarning() << "received" << f->peer->received() << "expected" << wire;
            return false;
        }
        return true;
    }

    QString settingsText() const {
        QFile file(f->form->settingsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

}  // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        static PrivateSessionBus bus;
        FormFixture::startPrivateBus = false;
        QVERIFY(bus.isRunning());
        TrayFixture::watcher = new TestWatcher;
        TrayFixture::notifications = new TestNotifications;
        QVERIFY(peers().registerObject(
            QStringLiteral("/StatusNotifierWatcher"), TrayFixture::watcher,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(peers().registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                       TrayFixture::notifications,
                                       QDBusConnection::ExportAllSlots));
    }

    // The item is on the bus under its own name, the watcher was told it, and its properties
    // read as a panel reads them.
    void registersWithTheWatcher() {
        TrayFixture t;
        QVERIFY(t.registered());
        QVERIFY(t.item.startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
        QVERIFY(client().interface()->isServiceRegistered(t.item).value());
        QVERIFY(merido::trayAvailable());
        QCOMPARE(t.itemProperty(QStringLiteral("Category")).toString(), QStringLiteral("Hardware"));
        QCOMPARE(t.itemProperty(QStringLiteral("Id")).toString(), QStringLiteral("merido"));
        QCOMPARE(t.itemProperty(QStringLiteral("Title")).toString(), QStringLiteral("MERIDO"));
        QCOMPARE(t.itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(t.itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
                 StatusNotifierItem::MenuPath);
        const auto pixmaps = qdbus_cast<SniIconPixmapList>(
            t.itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>());
        QVERIFY(!pixmaps.isEmpty());
        bool opaquePixel = false;
        for (const SniIconPixmap& pixmap : pixmaps) {
            QVERIFY(pixmap.width > 0);
            QCOMPARE(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
            // ARGB in network order: the first byte of each pixel is its alpha.
            for (qsizetype i = 0; i < pixmap.bytes.size(); i += 4) {
                opaquePixel |= quint8(pixmap.bytes[i]) == 0xff;
            }
        }
        QVERIFY(opaquePixel);
        QCOMPARE(t.toolTipTitle(), QStringLiteral("not connected"));
    }

    // The tooltip: the receiver's name (its address until it names itself), the input it
    // reported, the volume or "muted"; a change is signalled.
    void toolTipFollowsTheReceiver_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("address, input, volume")
            << QByteArray("SICD\rMV445\rMUOFF\r") << QStringLiteral("127.0.0.1 - CD - -35.5 dB");
        QTest::newRow("muted") << QByteArray("SISAT/CBL\rMV445\rMUON\r")
                               << QStringLiteral("127.0.0.1 - SAT/CBL - muted");
        QTest::newRow("no input yet")
            << QByteArray("MV80\r") << QStringLiteral("127.0.0.1 - 0.0 dB");
        QTest::newRow("the receiver's name")
            << QByteArray(
                   "SINET\rMV50\rNSE0Marantz NR1604\rNSE1\rNSE2\rNSE3\rNSE4\rNSE5\rNSE6\r"
                   "NSE7\rNSE8\r")
            << QStringLiteral("Marantz NR1604 - NET - -30.0 dB");
    }
    void toolTipFollowsTheReceiver() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, toolTip);
        TrayFixture t;
        QVERIFY(t.registered());
        QVERIFY(client().connect(t.item, StatusNotifierItem::ItemPath,
                                 StatusNotifierItem::ItemInterface, QStringLiteral("NewToolTip"),
                                 this, SLOT(countSignal())));
        const auto unlisten = qScopeGuard([&] {
            client().disconnect(t.item, StatusNotifierItem::ItemPath,
                                StatusNotifierItem::ItemInterface, QStringLiteral("NewToolTip"),
                                this, SLOT(countSignal()));
        });
        signals_ = 0;
        QVERIFY(t.f->connectAndHoldTimer());
        t.f->setSource(srcUndefined);
        t.f->deliver(lines);
        QCOMPARE(t.toolTipTitle(), toolTip);
        QTRY_VERIFY(signals_ > 0);
    }

    // A receiver whose display never names it is named as its port-1255 interface names its
    // player; the display's name, once it comes, is the one shown.
    void toolTipNamesThePlayer() {
        TrayFixture t;
        QVERIFY(t.registered());
        QVERIFY(t.f->connectAndHoldTimer());
        t.f->setSource(srcUndefined);
        t.f->deliver("SICD\rMV445\rMUOFF\r");
        QCOMPARE(t.toolTipTitle(), QStringLiteral("127.0.0.1 - CD - -35.5 dB"));
        t.f->session().nowPlaying().setPlayer(QStringLiteral("Living Room"),
                                              QStringLiteral("AVR-X2700H"));
        QCOMPARE(t.toolTipTitle(), QStringLiteral("Living Room - CD - -35.5 dB"));
        t.f->deliver("NSE0Marantz NR1604\rNSE1\rNSE2\rNSE3\rNSE4\rNSE5\rNSE6\rNSE7\rNSE8\r");
        QCOMPARE(t.toolTipTitle(), QStringLiteral("Marantz NR1604 - CD - -35.5 dB"));
    }

    // One notch is one step; a fine wheel's parts add up to a notch; a sideways wheel does
    // nothing.
    void wheelSteps_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QString>("orientation");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("up") << QList<int>{120} << QStringLiteral("vertical")
                            << QByteArray("MVUP\r");
        QTest::newRow("down") << QList<int>{-120} << QStringLiteral("vertical")
                              << QByteArray("MVDOWN\r");
        QTest::newRow("two halves") << QList<int>{60} << QStringLiteral("vertical") << QByteArray();
        QTest::newRow("sideways") << QList<int>{120} << QStringLiteral("horizontal")
                                  << QByteArray();
    }
    void wheelSteps() {
        QFETCH(QList<int>, deltas);
        QFETCH(QString, orientation);
        QFETCH(QByteArray, wire);
        TrayFixture t;
        QVERIFY(t.ready());
        t.f->deliver("MV50\r");
        t.f->peer->clearReceived();
        t.scroll(deltas, orientation);
        QVERIFY(t.wireIs(wire));
        if (QByteArray(QTest::currentDataTag()) == "two halves") {
            // The second half completes the notch.
            t.scroll(deltas, orientation);
            QVERIFY(t.wireIs("MVUP\r"));
        }
        // After a step the poll asks the receiver's new level.
        QCOMPARE(t.f->state().needVolume(), !t.f->peer->received().isEmpty());
    }

    // Notches that come while the first step is on its way go out as one level: the reported
    // level plus 0.5 dB for each notch (the step's included), in the receiver's digits, never
    // above its reported limit.
    void wheelBurstIsOneLevel_data() {
        QTest::addColumn<QByteArray>("reported");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QByteArray>("wire");
        const QList<int> fourUp{120, 120, 120, 120};
        QTest::newRow("four up") << QByteArray("MV50\r") << fourUp << QByteArray("MVUP\rMV52\r");
        QTest::newRow("three up to a half")
            << QByteArray("MV50\r") << QList<int>{120, 120, 120} << QByteArray("MVUP\rMV515\r");
        QTest::newRow("from a half") << QByteArray("MV445\r") << QList<int>{120, 120, 120, 120}
                                     << QByteArray("MVUP\rMV465\r");
        QTest::newRow("four down") << QByteArray("MV50\r") << QList<int>{-120, -120, -120, -120}
                                   << QByteArray("MVDOWN\rMV48\r");
        QTest::newRow("up and back") << QByteArray("MV50\r") << QList<int>{120, 120, -120, -120}
                                     << QByteArray("MVUP\rMV50\r");
        QTest::newRow("capped by the limit")
            << QByteArray("MV50\rMVMAX 51\r") << fourUp << QByteArray("MVUP\rMV51\r");
        QTest::newRow("capped by a half limit")
            << QByteArray("MV50\rMVMAX 505\r") << fourUp << QByteArray("MVUP\rMV505\r");
        QTest::newRow("not below the bottom")
            << QByteArray("MV00\r") << QList<int>{-120, -120, -120} << QByteArray("MVDOWN\rMV00\r");
    }
    void wheelBurstIsOneLevel() {
        QFETCH(QByteArray, reported);
        QFETCH(QList<int>, deltas);
        QFETCH(QByteArray, wire);
        TrayFixture t;
        QVERIFY(t.ready());
        t.f->deliver(reported);
        t.f->peer->clearReceived();
        t.scroll(deltas, QStringLiteral("vertical"));
        QVERIFY(t.wireIs(wire));
    }

    // A middle click toggles mute as the window's button does; a left click shows or hides the
    // main window.
    void clicks_data() {
        QTest::addColumn<QByteArray>("muteLine");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("not muted") << QByteArray("MUOFF\r") << QByteArray("MUON\r");
        QTest::newRow("muted") << QByteArray("MUON\r") << QByteArray("MUOFF\r");
    }
    void clicks() {
        QFETCH(QByteArray, muteLine);
        QFETCH(QByteArray, wire);
        TrayFixture t;
        QVERIFY(t.ready());
        t.f->deliver(muteLine);
        t.f->peer->clearReceived();
        QVERIFY(answered(t.itemCall(QStringLiteral("SecondaryActivate"), {10, 10})));
        QVERIFY(t.f->peer->waitForReceivedSize(wire.size()));
        QVERIFY(t.f->commandsDone());
        QCOMPARE(t.f->peer->received(), wire);

        QVERIFY(t.f->form->isVisible());
        QVERIFY(answered(t.itemCall(QStringLiteral("Activate"), {10, 10})));
        QTRY_VERIFY(!t.f->form->isVisible());
        QVERIFY(answered(t.itemCall(QStringLiteral("Activate"), {10, 10})));
        QTRY_VERIFY(t.f->form->isVisible());
        QVERIFY(t.f->state().linkUp());
    }

    // The menu as the panel reads it: the entries in order, the connection state disabled,
    // check marks where the entry is an option, the inputs in a submenu.
    void menuLayout() {
        TrayFixture t;
        QVERIFY(t.registered());
        const auto labels = [](const MenuItem& menu) {
            QStringList list;
            for (const MenuItem& child : menu.children) {
                if (!child.separator()) {
                    list << child.label();
                }
            }
            return list;
        };
        MenuItem menu = t.layout();
        QCOMPARE(labels(menu),
                 (QStringList{"Not connected", "Power On", "Standby", "Mute", "Input",
                              "Quick Select", "Show MERIDO", "Keep Running in the Tray When Closed",
                              "Show Notes", "Start at Login", "Quit"}));
        const auto property = [&menu](const QString& label, const char* name) {
            return TrayFixture::find(menu, label)->properties.value(QLatin1String(name));
        };
        QCOMPARE(property("Not connected", "enabled").toBool(), false);
        QCOMPARE(property("Power On", "enabled").toBool(), false);  // nothing to send it on
        for (const char* checkable :
             {"Mute", "Keep Running in the Tray When Closed", "Show Notes", "Start at Login"}) {
            QCOMPARE(property(checkable, "toggle-type").toString(), QStringLiteral("checkmark"));
        }
        QCOMPARE(property("Show Notes", "toggle-state").toInt(), 1);  // on by default
        QCOMPARE(property("Keep Running in the Tray When Closed", "toggle-state").toInt(), 0);
        QCOMPARE(property("Start at Login", "toggle-state").toInt(), 0);
        QVERIFY(!property("Quit", "toggle-type").isValid());
        for (const char* submenu : {"Input", "Quick Select"}) {
            QCOMPARE(property(submenu, "children-display").toString(), QStringLiteral("submenu"));
        }

        // Connected, muted, an input beyond the window's sources: the panel is told, and reads it.
        QVERIFY(client().connect(t.item, StatusNotifierItem::MenuPath,
                                 QString::fromLatin1(DBusMenuExporter::Interface),
                                 QStringLiteral("LayoutUpdated"), this, SLOT(countSignal())));
        const auto unlisten = qScopeGuard([&] {
            client().disconnect(t.item, StatusNotifierItem::MenuPath,
                                QString::fromLatin1(DBusMenuExporter::Interface),
                                QStringLiteral("LayoutUpdated"), this, SLOT(countSignal()));
        });
        signals_ = 0;
        QVERIFY(t.f->connectAndHoldTimer());
        t.f->setSource(srcUndefined);
        t.f->deliver("SISAT/CBL\rMUON\rMSQUICK2\r");
        QTRY_VERIFY(signals_ > 0);
        menu = t.layout();
        QCOMPARE(labels(menu).first(), QStringLiteral("Connected to 127.0.0.1"));
        QCOMPARE(property("Power On", "enabled").toBool(), true);
        QCOMPARE(property("Mute", "toggle-state").toInt(), 1);
        QCOMPARE(labels(*TrayFixture::find(menu, QStringLiteral("Input"))),
                 (QStringList{"CD", "TUNER", "USB", "IRADIO", "SERVER", "SAT/CBL"}));
        QCOMPARE(labels(*TrayFixture::find(menu, QStringLiteral("Quick Select"))),
                 (QStringList{"QUICK 1", "QUICK 2", "QUICK 3", "QUICK 4", "QUICK 5"}));
        QCOMPARE(property("QUICK 2", "toggle-state").toInt(), 1);
        QCOMPARE(property("QUICK 3", "toggle-state").toInt(), 0);
        // A receiver that calls them smart select.
        t.f->deliver("MSSMART4\r");
        QTRY_VERIFY(TrayFixture::find(t.layout(), QStringLiteral("SMART 4")));
        menu = t.layout();
        QCOMPARE(labels(*TrayFixture::find(menu, QStringLiteral("Quick Select"))),
                 (QStringList{"SMART 1", "SMART 2", "SMART 3", "SMART 4", "SMART 5"}));
        QCOMPARE(property("SMART 4", "toggle-state").toInt(), 1);
        QCOMPARE(property("SMART 2", "toggle-state").toInt(), 0);
    }

    // A click the panel reports goes through the session's send path.
    void menuCommands_data() {
        QTest::addColumn<QByteArray>("reported");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("Power On") << QByteArray() << QStringLiteral("Power On")
                                  << QByteArray("PWON\r");
        QTest::newRow("Standby") << QByteArray() << QStringLiteral("Standby")
                                 << QByteArray("PWSTANDBY\r");
        QTest::newRow("Mute") << QByteArray() << QStringLiteral("Mute") << QByteArray("MUON\r");
        QTest::newRow("an input") << QByteArray() << QStringLiteral("SAT/CBL")
                                  << QByteArray("SISAT/CBL\r");
        QTest::newRow("a window source")
            << QByteArray() << QStringLiteral("USB") << QByteArray("SIUSB\r");
        QTest::newRow("quick select")
            << QByteArray("MSQUICK1\r") << QStringLiteral("QUICK 3") << QByteArray("MSQUICK3\r");
        // The current one again: recalled again, not unchecked.
        QTest::newRow("current quick select")
            << QByteArray("MSQUICK3\r") << QStringLiteral("QUICK 3") << QByteArray("MSQUICK3\r");
        QTest::newRow("smart select")
            << QByteArray("MSSMART1\r") << QStringLiteral("SMART 5") << QByteArray("MSSMART5\r");
    }
    void menuCommands() {
        QFETCH(QByteArray, reported);
        QFETCH(QString, label);
        QFETCH(QByteArray, wire);
        TrayFixture t;
        QVERIFY(t.ready());
        t.f->setSource(srcUndefined);
        t.f->deliver("SISAT/CBL\rMUOFF\r" + reported);
        t.f->peer->clearReceived();
        QVERIFY(t.click(label));
        QVERIFY(t.f->peer->waitForReceivedSize(wire.size()));
        QVERIFY(t.f->commandsDone());
        QCOMPARE(t.f->peer->received(), wire);
        QVERIFY(t.f->boxes.texts().isEmpty());
        if (label.startsWith(QLatin1String("QUICK")) || label.startsWith(QLatin1String("SMART"))) {
            // Checked by what the receiver reports, whatever the click did to the entry.
            const bool current = reported.contains(label.right(1).toLatin1());
            const std::optional<MenuItem> entry = TrayFixture::find(t.layout(), label);
            QVERIFY(entry);
            QCOMPARE(entry->properties.value(QStringLiteral("toggle-state")).toInt(),
                     current ? 1 : 0);
        }
    }

    // The options: written to the settings file at once, the check mark told to the panel, the
    // start-at-login entry written and removed.
    void menuOptions() {
        TrayFixture t;
        QVERIFY(t.registered());
        QVERIFY(client().connect(
            t.item, StatusNotifierItem::MenuPath, QString::fromLatin1(DBusMenuExporter::Interface),
            QStringLiteral("ItemsPropertiesUpdated"), this, SLOT(countSignal())));
        const auto unlisten = qScopeGuard([&] {
            client().disconnect(t.item, StatusNotifierItem::MenuPath,
                                QString::fromLatin1(DBusMenuExporter::Interface),
                                QStringLiteral("ItemsPropertiesUpdated"), this,
                                SLOT(countSignal()));
        });
        signals_ = 0;
        QVERIFY(t.click(QStringLiteral("Keep Running in the Tray When Closed")));
        QTRY_VERIFY(t.settingsText().contains(QStringLiteral("Close_To_Tray=1")));
        QTRY_VERIFY(signals_ > 0);
        QCOMPARE(
            TrayFixture::find(t.layout(), QStringLiteral("Keep Running in the Tray When Closed"))
                ->properties.value(QStringLiteral("toggle-state"))
                .toInt(),
            1);
        QVERIFY(t.click(QStringLiteral("Show Notes")));
        QTRY_VERIFY(t.settingsText().contains(QStringLiteral("Show_Notes=0")));

        const QString entry = t.xdgConfig.filePath(QStringLiteral("autostart/merido.desktop"));
        QCOMPARE(merido::autostartFilePath(), entry);
        QVERIFY(t.click(QStringLiteral("Start at Login")));
        QTRY_VERIFY(QFile::exists(entry));
        QVERIFY(merido::autostartIsCurrent(QCoreApplication::applicationFilePath()));
        QVERIFY(t.click(QStringLiteral("Start at Login")));
        QTRY_VERIFY(!QFile::exists(entry));
    }

    // With the option on, closing the window hides it and the link stays; "Quit" ends the
    // program as closing did before: the window's close handling (settings saved, link closed).
    void closeToTrayKeepsTheLink() {
        TrayFixture t;
        QVERIFY(t.ready());
        QSignalSpy closed(t.f->form, &TForm1::mainWindowClosed);
        QVERIFY(t.click(QStringLiteral("Keep Running in the Tray When Closed")));
        QTRY_VERIFY(t.settingsText().contains(QStringLiteral("Close_To_Tray=1")));
        t.f->form->close();
        QVERIFY(!t.f->form->isVisible());
        QTest::qWait(200);
        QCOMPARE(closed.count(), 0);
        QVERIFY(t.f->state().linkUp());
        QVERIFY(!t.f->peer->sawEndOfFile(0));
        // Still driven from the tray.
        QVERIFY(t.click(QStringLiteral("Standby")));
        QVERIFY(t.f->peer->waitForReceivedContaining("PWSTANDBY\r"));

        QVERIFY(t.click(QStringLiteral("Quit")));
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(t.f->peer->waitForEndOfFile(0));
        QVERIFY(t.settingsText().contains(QStringLiteral("IP_Address=127.0.0.1")));
    }

    // Without the option closing quits, as without a tray.
    void closeWithoutTheOptionQuits() {
        TrayFixture t;
        QVERIFY(t.ready());
        QSignalSpy closed(t.f->form, &TForm1::mainWindowClosed);
        t.f->form->close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(t.f->peer->waitForEndOfFile(0));
    }

    // A change while the window is hidden: one note, replacing the last, transient, of low
    // urgency, gone after 2 s. What the receiver reports first after a connect is no change.
    void notesOnChanges_data() {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QString>("summary");
        QTest::newRow("volume") << QByteArray("MV45\r") << QStringLiteral("Volume -35.0 dB");
        QTest::newRow("mute") << QByteArray("MUON\r") << QStringLiteral("Muted");
        QTest::newRow("input") << QByteArray("SISAT/CBL\r") << QStringLiteral("Input: SAT/CBL");
        QTest::newRow("sound mode")
            << QByteArray("MSDOLBY DIGITAL\r") << QStringLiteral("Sound: DOLBY DIGITAL");
    }
    void notesOnChanges() {
        QFETCH(QByteArray, change);
        QFETCH(QString, summary);
        TrayFixture t;
        QVERIFY(t.ready());
        t.f->form->hide();
        t.f->setSource(srcUndefined);
        t.f->deliver("SICD\rMV50\rMUOFF\rMSSTEREO\r");
        QTest::qWait(300);
        QCOMPARE(t.notifications->calls.size(), 0);
        t.f->setSource(srcUndefined);  // the next SI line is the receiver's, as after a command
        t.f->deliver(change);
        QTRY_COMPARE(t.notifications->calls.size(), 1);
        const TestNotifications::Call first = t.notifications->calls.first();
        QCOMPARE(first.app, QStringLiteral("MERIDO"));
        QCOMPARE(first.summary, summary);
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.expire, 2000);
        QCOMPARE(first.hints.value(QStringLiteral("transient")), QVariant(true));
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).userType(), QMetaType::UChar);
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).toInt(), 0);

        // The next change replaces that note.
        QTest::qWait(250);
        t.f->deliver("MV40\r");
        QTRY_COMPARE(t.notifications->calls.size(), 2);
        QCOMPARE(t.notifications->calls.at(1).summary, QStringLiteral("Volume -40.0 dB"));
        QCOMPARE(t.notifications->calls.at(1).replacesId, t.notifications->lastId);
    }

    // A burst of changes (the receiver's own remote held down) updates the one note at most
    // every 200 ms, and the last level is the last note.
    void notesBurstIsPaced() {
        TrayFixture t;
        QVERIFY(t.ready());
        t.f->form->hide();
        t.f->deliver("MV50\r");
        QElapsedTimer burst;
        burst.start();
        for (int level = 49; level >= 30; --level) {
            t.f->state().HandleResponse("MV" + QByteArray::number(level));
            QTest::qWait(25);
        }
        const qint64 burstMs = burst.elapsed();
        QTRY_COMPARE(t.notifications->calls.last().summary, QStringLiteral("Volume -50.0 dB"));
        QTest::qWait(300);
        const QList<TestNotifications::Call> calls = t.notifications->calls;
        QVERIFY2(calls.size() >= 2 && calls.size() <= burstMs / 200 + 2,
                 qPrintable(QString::number(calls.size())));
        for (qsizetype i = 1; i < calls.size(); ++i) {
            QVERIFY2(calls[i].atMs - calls[i - 1].atMs >= 190,
                     qPrintable(QString::number(calls[i].atMs - calls[i - 1].atMs)));
            QCOMPARE(calls[i].replacesId, t.notifications->lastId);
        }
        QCOMPARE(calls.last().summary, QStringLiteral("Volume -50.0 dB"));
    }

    // No note while the window is in front, none with "Show Notes" off; none without a server,
    // and nothing logged about it.
    void noNotes_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("window active") << QStringLiteral("active");
        QTest::newRow("notes off") << QStringLiteral("off");
        QTest::newRow("no server") << QStringLiteral("no server");
    }
    void noNotes() {
        QFETCH(QString, when);
        TrayFixture t(true, when != QLatin1String("no server"));
        QVERIFY(t.ready());
        if (when == QLatin1String("active")) {
            t.f->form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(t.f->form));
        } else {
            t.f->form->hide();
        }
        if (when == QLatin1String("off")) {
            QVERIFY(t.click(QStringLiteral("Show Notes")));
            QTRY_VERIFY(t.settingsText().contains(QStringLiteral("Show_Notes=0")));
        }
        t.f->deliver("MV50\r");
        t.f->deliver("MV45\rMUON\r");
        QTest::qWait(400);
        QCOMPARE(t.notifications->calls.size(), 0);
        QCOMPARE(t.f->logLines().filter(QStringLiteral("otif")).size(), 0);
        QVERIFY(t.f->state().linkUp());
    }

    // No watcher on the bus: no item, nothing registered, and --hidden shows the window; the
    // option to keep running in the tray is ignored.
    void withoutWatcherNoItem() {
        TrayFixture t(false);
        const QString itemName = QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                                     .arg(QCoreApplication::applicationPid());
        QTest::qWait(300);
        QVERIFY(t.watcher->registered.isEmpty());
        QVERIFY(!client().interface()->isServiceRegistered(itemName).value());
        QVERIFY(!merido::trayAvailable());
        QVERIFY(!merido::startsHidden({QStringLiteral("--hidden")}));
        QVERIFY(t.f->connectAndHoldTimer());
        QSignalSpy closed(t.f->form, &TForm1::mainWindowClosed);
        t.f->form->close();
        QCOMPARE(closed.count(), 1);
    }

    void hiddenStartWithWatcher() {
        TrayFixture::setService(QStringLiteral("org.kde.StatusNotifierWatcher"), true);
        QVERIFY(merido::startsHidden({QStringLiteral("--hidden")}));
        QVERIFY(!merido::startsHidden({}));
    }

public slots:
    void countSignal() { ++signals_; }

private:
    int signals_ = 0;
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
