#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QAction;
class QMenu;

// The values of the com.canonical.dbusmenu interface.
struct DBusMenuItem {  // (ia{sv}): an item's id and properties
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;

struct DBusMenuItemKeys {  // (ias): an item's id and the names of properties it lost
    int id = 0;
    QStringList properties;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

struct DBusMenuLayoutItem {  // (ia{sv}av): an item with its children, each in a variant
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

struct DBusMenuEvent {  // (isvu): one event of an EventGroup call
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

Q_DECLARE_METATYPE(DBusMenuItem)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuEvent)

// A QMenu as a com.canonical.dbusmenu object, so that a desktop's panel draws the tray item's menu
// itself: item 0 is the menu, every action an item (a submenu's actions its children), labels,
// enabled and check state as properties ("toggle-type" "checkmark"). A click the panel reports
// ("clicked") triggers the action from the event loop, after the call has been answered. Changes
// to the menu are told as they happen: a new or removed action as LayoutUpdated, a changed one as
// ItemsPropertiesUpdated.
class DBusMenuExporter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Interface = "com.canonical.dbusmenu";

    // The menu must outlive the exporter.
    DBusMenuExporter(QMenu* menu, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // Puts the menu on the connection at path; false when the path is taken.
    bool registerOn(QDBusConnection connection, const QString& path);

    // What the interface's calls answer.
    uint layout(int parentId, int depth, const QStringList& names, DBusMenuLayoutItem& item);
    DBusMenuItemList groupProperties(const QList<int>& ids, const QStringList& names);
    QVariant property(int id, const QString& name);
    bool event(int id, const QString& eventId);
    bool aboutToShow(int id);
    uint revision() const { return revision_; }

    // The properties of one action as the interface spells them.
    static QVariantMap propertiesOf(const QAction* action);

signals:
    void layoutUpdated(uint revision, int parent);
    void itemsPropertiesUpdated(const DBusMenuItemList& updated,
                                const DBusMenuItemKeysList& removed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    QAction* actionOf(int id) const;
    QMenu* menuOf(int id) const;
    void watch(QMenu* menu);
    void fillLayout(DBusMenuLayoutItem& item, QMenu* menu, int depth, const QStringList& names);
    void announceLayout(int parent);
    void announceProperties();

    QMenu* root_;
    QDBusConnection connection_{QString()};
    QString path_;
    bool registered_ = false;
    uint revision_ = 1;
    int nextId_ = 1;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
    QSet<QMenu*> watched_;
    // What has changed since the last signal; signals go out once per turn of the event loop.
    bool layoutDue_ = false;
    int layoutParent_ = 0;
    QSet<int> changedIds_;
};
