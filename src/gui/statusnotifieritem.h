#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class DBusMenuExporter;
class QDBusServiceWatcher;
class QMenu;

// The values of the org.kde.StatusNotifierItem interface.
struct SniIconPixmap {  // (iiay): ARGB32 in network byte order
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using SniIconPixmapList = QList<SniIconPixmap>;

struct SniToolTip {  // (sa(iiay)ss)
    QString iconName;
    SniIconPixmapList pixmaps;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

Q_DECLARE_METATYPE(SniIconPixmap)
Q_DECLARE_METATYPE(SniToolTip)

// The program's own tray item on the session bus: a StatusNotifierItem at /StatusNotifierItem
// under a name of its own, registered with the desktop's StatusNotifierWatcher, and its menu as
// com.canonical.dbusmenu at /MenuBar. Unlike the toolkit's tray icon it hears the wheel. What the
// panel asks for (clicks, the wheel) comes out as signals, from the event loop after the panel's
// call has been answered.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static const QString WatcherService;
    static const QString WatcherPath;
    static const QString WatcherInterface;
    static const QString ItemInterface;
    static const QString ItemPath;
    static const QString MenuPath;

    // A StatusNotifierWatcher is on the session bus (asks the bus, which answers at once).
    static bool watcherPresent();

    // The menu must outlive the item.
    explicit StatusNotifierItem(QMenu* menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Takes the item's name and objects on the session bus and asks the watcher to show it
    // (again whenever a watcher comes). False when the bus or the name cannot be had.
    bool registerOnBus();
    QString serviceName() const { return serviceName_; }

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    void setStatus(const QString& status);

    // What the interface's properties read.
    QString status() const { return status_; }
    SniIconPixmapList iconPixmap() const { return pixmaps_; }
    SniToolTip toolTip() const;

    // Called by the bus; each answers at once.
    void activate(int x, int y);
    void secondaryActivate(int x, int y);
    void scroll(int delta, const QString& orientation);
    void contextMenu(int x, int y);

signals:
    void activated();
    void secondaryActivated();
    // Vertical wheel movement, 120 per notch, positive up.
    void scrolled(int delta);
    // The watcher refused the item or did not answer.
    void registrationFailed(const QString& error);

    // Relayed to the bus by the interface.
    void newIcon();
    void newToolTip();
    void newStatus(const QString& status);

private:
    void askWatcher();

    QMenu* menu_;
    DBusMenuExporter* exporter_;
    QDBusServiceWatcher* watcherWatch_ = nullptr;
    QString serviceName_;
    bool registered_ = false;
    QString status_ = QStringLiteral("Active");
    QString toolTip_;
    SniIconPixmapList pixmaps_;
};
