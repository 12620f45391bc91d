/*
 * Acts as a tray panel for tests. A Watcher object, moved to a thread of its own, is exported on a
 * named session-bus connection as org.kde.StatusNotifierWatcher, records under a mutex the names
 * of the items that register, and always reports a host. A second connection, m_reader, makes
 * every outward call (item properties, menu layout, clicks, activation) asynchronously while the
 * caller's event loop runs, so an application in this process can answer. start must succeed
 * first; stop, which the destructor also runs, withdraws the name and object, ends the thread and
 * drops both connections.
 */
#include "KCFakeStatusNotifierWatcher.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QMutexLocker>
#include <QTest>

#include <atomic>

namespace {

// The watcher's well-known name and object path, and the interfaces that the reading calls address
// on an item and its menu.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A DBusMenu label: "_" marks the mnemonic, "__" is an underscore.
QString withoutMnemonic(const QString &label)
{
    // Example: "Sa_ve__as" gives "Save_as". A lone underscore is dropped; a doubled one yields one
    // underscore, and the second is skipped so it is not read as a new mark. A trailing lone
    // underscore is dropped as well.
    QString plain;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == QLatin1Char('_')) {
            if (i + 1 < label.size() && label.at(i + 1) == QLatin1Char('_')) {
                plain += QLatin1Char('_');
                ++i;
            }
            continue;
        }
        plain += label.at(i);
    }
    return plain;
}

KCFakeStatusNotifierWatcher::MenuEntry readEntry(const QDBusArgument &argument)
{
    // A layout node is a structure of id, property map and an array of variants each wrapping a
    // child node. Children are read recursively, so the depth of the call follows the depth of the
    // menu.
    KCFakeStatusNotifierWatcher::MenuEntry entry;
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.append(readEntry(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    // Absent properties take defaults: type "standard", visible and enabled true, toggle-state -1,
    // and empty strings otherwise. Icon data is only noted as present, never read.
    entry.type = properties.value(QStringLiteral("type"), QStringLiteral("standard")).toString();
    entry.label = withoutMnemonic(properties.value(QStringLiteral("label")).toString());
    entry.iconName = properties.value(QStringLiteral("icon-name")).toString();
    entry.hasIconData = properties.contains(QStringLiteral("icon-data"));
    entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
    entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    entry.toggleType = properties.value(QStringLiteral("toggle-type")).toString();
    entry.toggleState = properties.value(QStringLiteral("toggle-state"), -1).toInt();
    return entry;
}

// Sends the call and runs the caller's event loop until the answer came.
std::optional<QDBusMessage> callAndWait(const QDBusConnection &bus, const QDBusMessage &call, std::chrono::milliseconds timeout)
{
    // The D-Bus call and the local wait share one timeout. qWaitFor runs the event loop while
    // polling, so a service living in this same process can handle the call meanwhile. A timeout
    // and an error reply both give nullopt.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, int(timeout.count())));
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, int(timeout.count())))
        return std::nullopt;
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        return std::nullopt;
    return reply;
}

} // namespace

// Example: a visible "File" holding "Open" and a separator gives "File", "File › Open". Deeper
// levels come back already joined from the recursion and get the parent's label in front. A hidden
// entry's whole subtree is skipped with it.
QStringList KCFakeStatusNotifierWatcher::MenuEntry::visibleLabels() const
{
    QStringList labels;
    for (const MenuEntry &child : children) {
        if (!child.visible || child.type == QLatin1String("separator"))
            continue;
        labels.append(child.label);
        for (const QString &inner : child.visibleLabels())
            labels.append(child.label + QStringLiteral(" › ") + inner);
    }
    return labels;
}

const KCFakeStatusNotifierWatcher::MenuEntry *KCFakeStatusNotifierWatcher::MenuEntry::find(const QString &wanted) const
{
    // Depth-first: an entry is checked before its own children, and those before its later
    // siblings. The pointer returned points into children and stays valid only while this entry is
    // unchanged.
    for (const MenuEntry &child : children) {
        if (child.label == wanted)
            return &child;
        if (const MenuEntry *inner = child.find(wanted))
            return inner;
    }
    return nullptr;
}

// The watcher object, living in the watcher's thread.
class KCFakeStatusNotifierWatcher::Watcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    // Keeps the named connection so the slots, and stop from the test's thread, can reach it.
    explicit Watcher(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    QStringList registeredStatusNotifierItems() const
    {
        // Written from the watcher's thread and read from the caller's thread through
        // registeredItems, so both sides take the mutex; the copy returned is made under the lock.
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    // Always true, so an application asking over the bus finds a host present; the protocol
    // version is fixed at 0.
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    QStringList m_items;

public Q_SLOTS:
    // QtDBus fills the QDBusMessage with the incoming call, which gives the sender's unique name.
    // Example: ":1.42" registering "/StatusNotifierItem" is recorded as
    // ":1.42/StatusNotifierItem".
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // An item names its service, or only its path (then the sender's name is the service).
        const QString name = service.startsWith(QLatin1Char('/')) ? message.service() + service : service;
        {
            QMutexLocker lock(&m_mutex);
            // A name registered twice is listed once, yet the registration signal is emitted each
            // time.
            if (!m_items.contains(name))
                m_items.append(name);
        }
        Q_EMIT StatusNotifierItemRegistered(name);
    }
    // Host registrations are accepted and ignored; the host is always reported present anyway.
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    // Exported with the interface; nothing here emits this signal or the one below.
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
};

// Only stores the address; nothing connects before start.
KCFakeStatusNotifierWatcher::KCFakeStatusNotifierWatcher(QString sessionBusAddress)
    : m_address(std::move(sessionBusAddress))
{
}

KCFakeStatusNotifierWatcher::~KCFakeStatusNotifierWatcher()
{
    stop();
}

bool KCFakeStatusNotifierWatcher::start(QString *error)
{
    // The counter is shared by every instance in the process, so each start opens connections
    // under fresh names instead of reusing ones already open under the same name.
    static std::atomic<int> instances{0};
    const int instance = ++instances;
    const QString watcherName = QStringLiteral("kc-fake-sni-watcher-%1").arg(instance);
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, watcherName);
    m_reader = QDBusConnection::connectToBus(m_address, QStringLiteral("kc-fake-sni-reader-%1").arg(instance));
    if (!bus.isConnected() || !m_reader.isConnected()) {
        *error = QStringLiteral("cannot connect to the session bus: %1").arg(bus.lastError().message());
        return false;
    }
    m_thread.setObjectName(QStringLiteral("fake StatusNotifierWatcher"));
    // The thread must run before the watcher moves to it, because the blocking invocation below
    // needs its event loop. Tying deleteLater to finished hands the watcher's deletion to the
    // thread's end.
    m_thread.start();
    m_watcher = new Watcher(bus);
    m_watcher->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_watcher, &QObject::deleteLater);
    // Registered from its own thread, where the bus creates what it needs for the object.
    bool registered = false;
    // BlockingQueuedConnection returns only after the lambda ran in the watcher's thread, which is
    // why a local flag captured by reference can carry the result back.
    QMetaObject::invokeMethod(
        m_watcher,
        [this, &registered] {
            registered = m_watcher->m_bus.registerObject(WatcherPath, m_watcher, QDBusConnection::ExportAllSlots
                                                             | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals);
        },
        Qt::BlockingQueuedConnection);
    // The name is claimed only once the object is exported, so no caller finds the name without
    // the object. On failure m_watcher is already set, so stop still ends the thread.
    if (!registered || !bus.registerService(WatcherService)) {
        *error = QStringLiteral("cannot own %1: %2").arg(WatcherService, bus.lastError().message());
        return false;
    }
    return true;
}

void KCFakeStatusNotifierWatcher::stop()
{
    // Nothing was started, or stop already ran; this is what lets the destructor call stop after
    // an explicit stop.
    if (!m_watcher)
        return;
    // The connection name is read while the watcher still exists, because the watcher holds that
    // connection.
    const QString name = m_watcher->m_bus.name();
    m_watcher->m_bus.unregisterService(WatcherService);
    // Unexported from the watcher's own thread, and before quit, since the blocking invocation
    // needs that thread's event loop running.
    QMetaObject::invokeMethod(m_watcher, [this] { m_watcher->m_bus.unregisterObject(WatcherPath); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // After wait the thread has finished and the watcher was handed to deleteLater, so the pointer
    // is only dropped here.
    m_watcher = nullptr;
    QDBusConnection::disconnectFromBus(name);
    QDBusConnection::disconnectFromBus(m_reader.name());
}

QStringList KCFakeStatusNotifierWatcher::registeredItems() const
{
    // Empty before start and after stop.
    return m_watcher ? m_watcher->registeredStatusNotifierItems() : QStringList();
}

std::optional<QString> KCFakeStatusNotifierWatcher::waitForItem(std::chrono::milliseconds timeout)
{
    // The event loop runs while polling so the application can register; the name returned is the
    // last one appended, the latest new registration.
    if (!QTest::qWaitFor([&] { return !registeredItems().isEmpty(); }, int(timeout.count())))
        return std::nullopt;
    return registeredItems().last();
}

std::optional<KCFakeStatusNotifierWatcher::Item> KCFakeStatusNotifierWatcher::readItem(const QString &service, std::chrono::milliseconds timeout)
{
    Item item;
    // "NAME/PATH" or a name alone, whose item is at /StatusNotifierItem.
    const qsizetype slash = service.indexOf(QLatin1Char('/'));
    item.service = slash < 0 ? service : service.left(slash);
    item.path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : service.mid(slash);
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call.setArguments({ItemInterface});
    const auto reply = callAndWait(m_reader, call, timeout);
    if (!reply)
        return std::nullopt;
    // Properties.GetAll answers with one property map. Properties the item did not send read as
    // empty strings or false, and a missing Menu gives an empty menu path.
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply->arguments().value(0));
    item.iconName = properties.value(QStringLiteral("IconName")).toString();
    item.status = properties.value(QStringLiteral("Status")).toString();
    item.title = properties.value(QStringLiteral("Title")).toString();
    item.id = properties.value(QStringLiteral("Id")).toString();
    item.category = properties.value(QStringLiteral("Category")).toString();
    item.menuPath = properties.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    item.itemIsMenu = properties.value(QStringLiteral("ItemIsMenu")).toBool();
    const QDBusArgument toolTip = properties.value(QStringLiteral("ToolTip")).value<QDBusArgument>();
    // The tooltip is only read when it arrived as a structure; otherwise toolTipTitle stays empty.
    if (toolTip.currentType() == QDBusArgument::StructureType) {
        // (s a(iiay) s s): icon name, icon pixmaps, title, text.
        QString iconName;
        toolTip.beginStructure();
        toolTip >> iconName;
        toolTip.beginArray();
        // The pixmaps are read only to step past them to the title; their values, and the icon
        // name, are dropped.
        while (!toolTip.atEnd()) {
            int width = 0, height = 0;
            QByteArray bytes;
            toolTip.beginStructure();
            toolTip >> width >> height >> bytes;
            toolTip.endStructure();
        }
        toolTip.endArray();
        toolTip >> item.toolTipTitle;
        toolTip.endStructure();
    }
    return item;
}

std::optional<KCFakeStatusNotifierWatcher::MenuEntry> KCFakeStatusNotifierWatcher::readMenu(const Item &item, std::chrono::milliseconds timeout)
{
    // An item without a menu path has no menu to read.
    if (item.menuPath.isEmpty())
        return std::nullopt;
    QDBusMessage aboutToShow = QDBusMessage::createMethodCall(item.service, item.menuPath, MenuInterface, QStringLiteral("AboutToShow"));
    aboutToShow.setArguments({0});
    // AboutToShow must answer before the layout is asked for; a failure there ends the reading.
    if (!callAndWait(m_reader, aboutToShow, timeout))
        return std::nullopt;
    QDBusMessage layout = QDBusMessage::createMethodCall(item.service, item.menuPath, MenuInterface, QStringLiteral("GetLayout"));
    layout.setArguments({0, -1, QStringList()});
    const auto reply = callAndWait(m_reader, layout, timeout);
    // GetLayout answers with a revision and then the layout; only the layout is read, so a reply
    // with fewer than two arguments counts as failure.
    if (!reply || reply->arguments().size() < 2)
        return std::nullopt;
    return readEntry(reply->arguments().at(1).value<QDBusArgument>());
}

bool KCFakeStatusNotifierWatcher::click(const Item &item, int id, std::chrono::milliseconds timeout)
{
    QDBusMessage event = QDBusMessage::createMethodCall(item.service, item.menuPath, MenuInterface, QStringLiteral("Event"));
    // The event carries a variant 0 as data and the current time in seconds, as a uint, as its
    // timestamp.
    event.setArguments({id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                        uint(QDateTime::currentSecsSinceEpoch())});
    // True only means a non-error reply came within the timeout, not that the entry did anything;
    // the same holds for activate.
    return callAndWait(m_reader, event, timeout).has_value();
}

bool KCFakeStatusNotifierWatcher::activate(const Item &item, std::chrono::milliseconds timeout)
{
    QDBusMessage call = QDBusMessage::createMethodCall(item.service, item.path, ItemInterface, QStringLiteral("Activate"));
    call.setArguments({10, 10});
    return callAndWait(m_reader, call, timeout).has_value();
}

#include "KCFakeStatusNotifierWatcher.moc"
