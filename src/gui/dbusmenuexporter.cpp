/*
 * Publishes a QMenu tree over D-Bus by answering each call from the live actions, so no second
 * copy of the menu has to be kept in step. Calls arrive at the adaptor, which forwards them to the
 * exporter; the exporter finds actions through numeric ids that it hands out when a layout first
 * lists them. In the other direction an event filter on the watched menus collects changes,
 * zero-delay timers bundle them, and the exporter's signals reach the bus through the adaptor. A
 * submenu is watched once a layout has touched it or its action has been added to a watched menu.
 */
#include "dbusmenuexporter.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusAbstractAdaptor>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <utility>

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys) {
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

// Writes the item recursively, since each child wrapped in a variant is marshalled through this
// same operator. D-Bus signatures cannot describe a type that contains itself, hence the variants.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is stated up front because an empty array still needs a signature on the
    // wire.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // The target may hold children from earlier use; without this the received ones would be added
    // to them.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The variant carries a still marshalled structure, and the cast unpacks it by calling
        // this operator again, one level down.
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

void registerTypes() {
    // The static initialiser runs the registrations once per process, however many exporters are
    // created.
    static const bool done = [] {
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        // The adaptor's signal names the lists by these names.
        qRegisterMetaType<DBusMenuItemList>("DBusMenuItemList");
        qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        return true;
    }();
    Q_UNUSED(done);
}

// A label's mnemonic as the interface marks it: "_" before the letter, "__" for an underscore.
QString dbusMenuLabel(const QString& text) {
    // Built character by character because "_" and "&" swap roles: "Save &As" becomes "Save _As",
    // "A&&B" becomes "A&B" and "my_file" becomes "my__file".
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
            // A doubled ampersand is a literal one, so both characters are consumed. The bounds
            // check comes first, as the text may end in "&".
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                label += u'&';
                ++i;
            } else {
                label += u'_';
            }
        } else {
            label += c;
        }
    }
    return label;
}

// Keeps the properties the caller asked for. An empty list of names means all of them, and a name
// the item does not have is skipped rather than reported.
QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap kept;
    for (const QString& name : names) {
        if (properties.contains(name)) {
            kept.insert(name, properties.value(name));
        }
    }
    return kept;
}

// The D-Bus face of the exporter: its slots, signals and properties carry the names the interface
// prescribes, so renaming one changes what the panel can call. It is a child of the exporter and
// is deleted with it.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter)
        : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
        connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
        connect(exporter, &DBusMenuExporter::itemsPropertiesUpdated, this,
                &DBusMenuAdaptor::ItemsPropertiesUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const {
        return QGuiApplication::isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The return value is the first output argument of the D-Bus reply and the reference parameter
    // the second, so their order here is part of the interface.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayoutItem& layout) {
        return exporter_->layout(parentId, recursionDepth, propertyNames, layout);
    }
    DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
        return exporter_->groupProperties(ids, propertyNames);
    }
    QDBusVariant GetProperty(int id, const QString& name) {
        return QDBusVariant(exporter_->property(id, name));
    }
    void Event(int id, const QString& eventId, const QDBusVariant& /*data*/, uint /*timestamp*/) {
        exporter_->event(id, eventId);
    }
    // Returns the ids that name no known item. A click on a disabled action is not among them,
    // because event() accepts it without triggering anything.
    QList<int> EventGroup(const DBusMenuEventList& events) {
        QList<int> errors;
        for (const DBusMenuEvent& event : events) {
            if (!exporter_->event(event.id, event.eventId)) {
                errors << event.id;
            }
        }
        return errors;
    }
    bool AboutToShow(int id) { return exporter_->aboutToShow(id); }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
        QList<int> updates;
        for (int id : ids) {
            // An id is listed when preparing its menu raised the revision, which tells the panel
            // that the layout it holds is out of date.
            const uint before = exporter_->revision();
            if (!exporter_->aboutToShow(id) && exporter_->revision() == before) {
                continue;
            }
            updates << id;
        }
        Q_UNUSED(idErrors);
        return updates;
    }

signals:
    void ItemsPropertiesUpdated(const DBusMenuItemList& updatedProps,
                                const DBusMenuItemKeysList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter* exporter_;
};

}  // namespace

DBusMenuExporter::DBusMenuExporter(QMenu* menu, QObject* parent) : QObject(parent), root_(menu) {
    // Comes before anything can be marshalled: D-Bus cannot convert the menu structures until
    // their types are registered.
    registerTypes();
    new DBusMenuAdaptor(this);
    watch(root_);
}

DBusMenuExporter::~DBusMenuExporter() {
    // Only a successful registration is undone; after a failed one the path may belong to another
    // object.
    if (registered_) {
        connection_.unregisterObject(path_);
    }
}

bool DBusMenuExporter::registerOn(QDBusConnection connection, const QString& path) {
    connection_ = connection;
    path_ = path;
    // ExportAdaptors puts just the adaptor on the bus, not the exporter's own methods and signals.
    registered_ = connection_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
    return registered_;
}

QVariantMap DBusMenuExporter::propertiesOf(const QAction* action) {
    QVariantMap properties;
    // A separator gets a type instead of a label, even if its action has text.
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), dbusMenuLabel(action->text()));
    }
    // Given also where they are the interface's defaults: a change back to the default then
    // needs no list of removed properties.
    properties.insert(QStringLiteral("enabled"), action->isEnabled());
    properties.insert(QStringLiteral("visible"), action->isVisible());
    if (action->isCheckable()) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (action->menu()) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    return properties;
}

// Returns the action's id, giving it the next number on first sight. Numbers start at 1, as 0
// stands for the root menu, and are not reused, so an old id held by the panel cannot come to mean
// another action.
int DBusMenuExporter::idOf(QAction* action) {
    auto found = ids_.constFind(action);
    if (found != ids_.cend()) {
        return *found;
    }
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    // Both entries go when the action dies, because a later action could be allocated at the same
    // address and would inherit the id. The pointer serves only as a key here and is not
    // dereferenced.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        ids_.remove(action);
        actions_.remove(id);
    });
    return id;
}

QAction* DBusMenuExporter::actionOf(int id) const {
    return actions_.value(id);
}

// Null for an unknown id and for an item without a submenu; callers rely on that to tell the cases
// apart from a real menu.
QMenu* DBusMenuExporter::menuOf(int id) const {
    if (id == 0) {
        return root_;
    }
    const QAction* action = actionOf(id);
    return action ? action->menu() : nullptr;
}

// Can be called repeatedly for the same menu, as each layout request does, and ignores null. A
// destroyed menu is forgotten so that a new one at the same address gets its filter installed.
void DBusMenuExporter::watch(QMenu* menu) {
    if (!menu || watched_.contains(menu)) {
        return;
    }
    watched_.insert(menu);
    menu->installEventFilter(this);
    connect(menu, &QObject::destroyed, this, [this, menu] { watched_.remove(menu); });
}

// Adds the menu's children down to the given depth. With depth 1 the direct children are listed,
// and a submenu among them is visited with depth 0, which marks it as a submenu without listing
// its contents. A negative depth stays at -1 and so has no limit.
void DBusMenuExporter::fillLayout(DBusMenuLayoutItem& item, QMenu* menu, int depth,
                                  const QStringList& names) {
    if (!menu) {
        return;
    }
    // Done before the depth check, so that changes in a submenu are noticed even if its contents
    // were not asked for.
    watch(menu);
    item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (depth == 0) {
        return;
    }
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        DBusMenuLayoutItem child;
        child.id = idOf(action);
        child.properties = filtered(propertiesOf(action), names);
        if (action->menu()) {
            fillLayout(child, action->menu(), depth < 0 ? -1 : depth - 1, names);
            // Filtered a second time because the recursive call inserts "children-display" whether
            // or not it was requested.
            child.properties = filtered(child.properties, names);
        }
        item.children.append(child);
    }
}

// Fills item from parentId downwards and returns the revision it belongs to. An unknown id yields
// an item with that id, no properties and no children.
uint DBusMenuExporter::layout(int parentId, int depth, const QStringList& names,
                              DBusMenuLayoutItem& item) {
    item = {};
    item.id = parentId;
    if (parentId != 0) {
        if (const QAction* action = actionOf(parentId)) {
            item.properties = filtered(propertiesOf(action), names);
        }
    }
    fillLayout(item, menuOf(parentId), depth, names);
    item.properties = filtered(item.properties, names);
    return revision_;
}

DBusMenuItemList DBusMenuExporter::groupProperties(const QList<int>& ids,
                                                   const QStringList& names) {
    DBusMenuItemList items;
    for (int id : ids) {
        if (id == 0) {
            // The root has no action to read properties from, so its single property is written
            // out here. Ids that are unknown are left out of the answer.
            items.append(
                {0, filtered({{QStringLiteral("children-display"), QStringLiteral("submenu")}},
                             names)});
        } else if (const QAction* action = actionOf(id)) {
            items.append({id, filtered(propertiesOf(action), names)});
        }
    }
    return items;
}

QVariant DBusMenuExporter::property(int id, const QString& name) {
    const QAction* action = actionOf(id);
    return action ? propertiesOf(action).value(name) : QVariant();
}

// Returns false only for an unknown id. Event names other than "clicked" and "opened" are accepted
// and have no effect.
bool DBusMenuExporter::event(int id, const QString& eventId) {
    QAction* action = actionOf(id);
    if (id != 0 && !action) {
        return false;
    }
    if (eventId == QLatin1String("clicked") && action && action->isEnabled() && !action->menu()) {
        // The panel's call is answered first; what the action does may take its time.
        QMetaObject::invokeMethod(
            this,
            [action = QPointer<QAction>(action)] {
                // Checked again because the action may have been deleted or disabled between the
                // call and this turn of the event loop.
                if (action && action->isEnabled()) {
                    action->trigger();
                }
            },
            Qt::QueuedConnection);
    } else if (eventId == QLatin1String("opened")) {
        aboutToShow(id);
    }
    return true;
}

bool DBusMenuExporter::aboutToShow(int id) {
    QMenu* menu = menuOf(id);
    if (!menu) {
        return false;
    }
    const uint before = revision_;
    // Gives slots that fill the menu on demand their chance. Actions they add or remove pass
    // through eventFilter() at once and raise revision_, so the comparison below sees them; a mere
    // change of text or state does not count.
    emit menu->aboutToShow();
    return revision_ != before;
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) {
        return false;
    }
    switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved: {
            // A submenu whose action has no id yet falls back to 0, which announces the whole
            // layout.
            const int parent = menu == root_ ? 0 : ids_.value(menu->menuAction(), 0);
            if (auto* added = static_cast<QActionEvent*>(event)->action(); added->menu()) {
                watch(added->menu());
            }
            announceLayout(parent);
            break;
        }
        case QEvent::ActionChanged: {
            QAction* action = static_cast<QActionEvent*>(event)->action();
            // An action without an id has not been listed in a layout, so there is nothing to
            // update for it.
            if (ids_.contains(action)) {
                changedIds_.insert(ids_.value(action));
                // Each change starts a timer, but the first to fire reports all collected ids and
                // the rest find the set empty.
                QTimer::singleShot(0, this, &DBusMenuExporter::announceProperties);
            }
            break;
        }
        default:
            break;
    }
    // The event is only observed; the menu still has to process it.
    return false;
}

void DBusMenuExporter::announceLayout(int parent) {
    // Raised immediately rather than with the signal, since aboutToShow() compares it before the
    // timer fires. Three changes in one turn take it from 1 to 4, and a single signal carries 4.
    ++revision_;
    // Several menus changed in one turn: the whole layout is new.
    layoutParent_ = layoutDue_ && layoutParent_ != parent ? 0 : parent;
    // Only the first change of a turn starts the timer. If menus 3 and 5 change, the parent
    // becomes 0 and stays 0 for further changes until the signal is sent.
    if (!std::exchange(layoutDue_, true)) {
        QTimer::singleShot(0, this, [this] {
            layoutDue_ = false;
            emit layoutUpdated(revision_, layoutParent_);
        });
    }
}

void DBusMenuExporter::announceProperties() {
    if (changedIds_.isEmpty()) {
        return;
    }
    DBusMenuItemList updated;
    for (int id : std::as_const(changedIds_)) {
        // Actions deleted since their change was noted are passed over.
        if (const QAction* action = actionOf(id)) {
            updated.append({id, propertiesOf(action)});
        }
    }
    // Emptied before the signal, so that a change made by a receiver is kept for the next round.
    changedIds_.clear();
    // A QSet has no defined order; sorting makes the signal's content predictable.
    std::sort(updated.begin(), updated.end(),
              [](const DBusMenuItem& a, const DBusMenuItem& b) { return a.id < b.id; });
    emit itemsPropertiesUpdated(updated, {});
}

#include "dbusmenuexporter.moc"
