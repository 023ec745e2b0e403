/*
 * Puts a tray item on the session bus and turns what the panel asks of it into Qt signals. An
 * adaptor object answers the bus: its properties read the item's stored status, pictures and
 * tooltip, and its slots call the item, which queues a signal or the menu popup for the event
 * loop. Setters store a value and emit a change signal that the adaptor repeats on the bus, so the
 * panel reads the property again. The item must be built before registerOnBus(), which exports the
 * objects, takes the name and then asks the watcher to show the item.
 */
#include "statusnotifieritem.h"

#include "dbusmenuexporter.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QMenu>
#include <QtEndian>

const QString StatusNotifierItem::WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString StatusNotifierItem::WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString StatusNotifierItem::WatcherInterface =
    QStringLiteral("org.kde.StatusNotifierWatcher");
// The adaptor's class info repeats this name as a literal, because the macro is read by moc and
// cannot use a variable. Change both together.
const QString StatusNotifierItem::ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString StatusNotifierItem::ItemPath = QStringLiteral("/StatusNotifierItem");
const QString StatusNotifierItem::MenuPath = QStringLiteral("/MenuBar");

// The order of the fields gives the D-Bus signature (iiay): two 32-bit integers and a byte array.
// Reordering them, or changing a field's type, changes the signature the panel sees.
QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order they are written. QtDBus asks for both operators when the type is
// registered, even for a type that is only sent.
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// The list of pictures is written through the SniIconPixmap operator, which gives the nested
// a(iiay) in the signature.
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

namespace {

// The face of the item on the bus. It holds no state: each property is a constant or is read from
// the item at the moment the panel asks. The property, slot and signal names are the interface's
// own and are looked up by name, so renaming one breaks the panel's calls.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ emptyName)
    Q_PROPERTY(SniIconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(SniIconPixmapList OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(SniIconPixmapList AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item), item_(item) {
        // Signal to signal: the adaptor's signals are what QtDBus sends out on the bus, and the
        // item's own signals reach the bus only through these connections.
        connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::newToolTip, this,
                &StatusNotifierItemAdaptor::NewToolTip);
        connect(item, &StatusNotifierItem::newStatus, this, &StatusNotifierItemAdaptor::NewStatus);
    }

    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return QStringLiteral("merido"); }
    QString title() const { return QStringLiteral("MERIDO"); }
    QString status() const { return item_->status(); }
    int windowId() const { return 0; }
    // Shared by the icon name properties. With no theme name given, the picture comes from the
    // pixmaps alone.
    QString emptyName() const { return {}; }
    SniIconPixmapList iconPixmap() const { return item_->iconPixmap(); }
    SniIconPixmapList noPixmap() const { return {}; }
    SniToolTip toolTip() const { return item_->toolTip(); }
    // False tells the panel that a left click is to call Activate, not to open the menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::MenuPath); }

public slots:
    void Activate(int x, int y) { item_->activate(x, y); }
    void SecondaryActivate(int x, int y) { item_->secondaryActivate(x, y); }
    void Scroll(int delta, const QString& orientation) { item_->scroll(delta, orientation); }
    void ContextMenu(int x, int y) { item_->contextMenu(x, y); }

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* item_;
};

// QtDBus can only pack a custom type that is registered, so this runs before the adaptor is made.
// The static's initialiser runs once per process, however many items are built.
void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(done);
}

// Packs a picture as rows of 4-byte pixels with no gaps, so a 16x16 picture gives 1024 bytes. Each
// pixel is turned to big endian: 0xFF112233 goes out as the bytes FF 11 22 33 on any machine. The
// conversion to ARGB32 comes first, because the loop reads each row as 32-bit values.
SniIconPixmap pixmapOf(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    SniIconPixmap pixmap;
    pixmap.width = image.width();
    pixmap.height = image.height();
    pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            *out++ = qToBigEndian(line[x]);
        }
    }
    return pixmap;
}

}  // namespace

// The tests run left to right, so the bus interface is not touched without a connection. A query
// that fails gives an invalid reply whose value is false, which counts as no watcher.
bool StatusNotifierItem::watcherPresent() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(WatcherService).value();
}

// The exporter is a child of the item and goes with it; the menu is only borrowed.
StatusNotifierItem::StatusNotifierItem(QMenu* menu, QObject* parent)
    : QObject(parent), menu_(menu), exporter_(new DBusMenuExporter(menu, this)) {
    registerTypes();
    // The item owns the adaptor as its child. It has to exist before registerOnBus(), since
    // ExportAdaptors exports the adaptors found on the object.
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
    // A failed registerOnBus() has already cleaned up after itself, so there is something to give
    // back only after a successful one.
    if (registered_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(serviceName_);
        bus.unregisterObject(ItemPath);
    }
}

bool StatusNotifierItem::registerOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // The process id keeps two running copies apart: process 4321 asks for
    // org.kde.StatusNotifierItem-4321-1.
    serviceName_ =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    // The objects go on the bus before the name is taken, so whoever sees the name appear finds
    // the item and its menu already there.
    if (!bus.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors)) {
        return false;
    }
    // The name is requested only once the menu is exported. If either step fails both paths are
    // released, which leaves the caller free to fall back to another tray icon.
    if (!exporter_->registerOn(bus, MenuPath) || !bus.registerService(serviceName_)) {
        bus.unregisterObject(ItemPath);
        bus.unregisterObject(MenuPath);
        return false;
    }
    registered_ = true;
    // A panel that starts (or restarts) later brings its watcher then: the item asks it again.
    watcherWatch_ = new QDBusServiceWatcher(WatcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcherWatch_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierItem::askWatcher);
    // The watch reports only watchers that arrive from now on, so one that is already running is
    // asked here.
    askWatcher();
    return true;
}

void StatusNotifierItem::askWatcher() {
    QDBusMessage message =
        QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherInterface,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    message.setArguments({serviceName_});
    // Not waited for: a watcher that never answers holds nothing up.
    auto* pending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    // The reply, an error or a timeout all end here. The pending call is deleted later because it
    // is still emitting this signal. An error does not take the item off the bus, so a watcher
    // that comes later can still accept it.
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                if (call->isError()) {
                    emit registrationFailed(call->error().message());
                }
                call->deleteLater();
            });
}

// Offers the panel several sizes to choose from. QIcon may return a smaller picture than asked
// for, so pixmapOf() records the picture's real size, not the side requested. Sizes the icon
// cannot supply are left out.
void StatusNotifierItem::setIcon(const QIcon& icon) {
    pixmaps_.clear();
    for (int side : {16, 22, 24, 32, 48, 64}) {
        const QImage image = icon.pixmap(side, side).toImage();
        if (!image.isNull()) {
            pixmaps_.append(pixmapOf(image));
        }
    }
    emit newIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
    // Callers may set the text as often as they like: the panel is told only when it differs.
    if (text != toolTip_) {
        toolTip_ = text;
        emit newToolTip();
    }
}

void StatusNotifierItem::setStatus(const QString& status) {
    if (status != status_) {
        status_ = status;
        emit newStatus(status_);
    }
}

// Only the title is filled; the icon name, pictures and description stay empty.
SniToolTip StatusNotifierItem::toolTip() const {
    SniToolTip tip;
    tip.title = toolTip_;
    return tip;
}

// The click position is not used. Queuing lets the bus call return before any connected slot runs,
// so a slow slot does not keep the panel waiting.
void StatusNotifierItem::activate(int, int) {
    QMetaObject::invokeMethod(this, &StatusNotifierItem::activated, Qt::QueuedConnection);
}

void StatusNotifierItem::secondaryActivate(int, int) {
    QMetaObject::invokeMethod(this, &StatusNotifierItem::secondaryActivated, Qt::QueuedConnection);
}

void StatusNotifierItem::scroll(int delta, const QString& orientation) {
    // Horizontal movement and empty steps are dropped. The comparison ignores case, so "Vertical"
    // and "vertical" both pass.
    if (orientation.compare(QLatin1String("vertical"), Qt::CaseInsensitive) != 0 || delta == 0) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, delta] { emit scrolled(delta); }, Qt::QueuedConnection);
}

// The item is the context of the queued call, so the call is dropped if the item is destroyed
// first. popup() returns at once, where exec() would run a nested event loop.
void StatusNotifierItem::contextMenu(int x, int y) {
    QMetaObject::invokeMethod(
        this, [this, x, y] { menu_->popup(QPoint(x, y)); }, Qt::QueuedConnection);
}

#include "statusnotifieritem.moc"
