/*
 * Learns the default Wi-Fi interface from NetworkManager on the system bus through a chain of
 * asynchronous calls: the device list, each device's properties, the manager's radio switches,
 * then the active access point and its SSID. At most one chain runs at a time; refresh() requests
 * made meanwhile are folded into one more run afterwards. A Query carries a run's state through
 * the callbacks, and finish() stores the result, signals a change and calls that run's callbacks.
 * Property changes, device additions and removals, and a change of the service's owner all start a
 * refresh.
 */
#include "KCNetworkManagerWiFi.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSet>

namespace {
const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString ManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString WirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString AccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint WiFiDeviceType = 2; // NM_DEVICE_TYPE_WIFI

bool isError(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

QVariantMap propertiesOf(const QDBusMessage &reply)
{
    return qdbus_cast<QVariantMap>(reply.arguments().value(0));
}

QVariant propertyOf(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

// Shared by every callback of one run; the shared pointer keeps it alive until the last reply has
// been handled.
struct KCNetworkManagerWiFi::Query {
    QList<std::function<void()>> done;
    QStringList devicePaths;
    QList<std::optional<QVariantMap>> devices; // GetAll of each device, in the order of devicePaths
    // Replies arrive in any order; the run moves on once this reaches the number of device paths.
    int devicesAnswered = 0;
    QString wifiPath;
    KCWiFiInterface wifi;
};

KCNetworkManagerWiFi::KCNetworkManagerWiFi(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , m_bus(systemBus)
    , m_managerWatcher(Service, systemBus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // Any object of NetworkManager's: the manager, its devices and their access points.
    m_bus.connect(Service, QString(), PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(Service, ManagerPath, ManagerInterface, QStringLiteral("DeviceAdded"), this, SLOT(devicesChanged()));
    m_bus.connect(Service, ManagerPath, ManagerInterface, QStringLiteral("DeviceRemoved"), this, SLOT(devicesChanged()));
    // A manager that restarts or leaves is asked afresh; when it is gone, GetDevices fails and the
    // run ends with nullopt.
    connect(&m_managerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { refresh({}); });
}

void KCNetworkManagerWiFi::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                             const QStringList &invalidated)
{
    // Access points report their signal strength every few seconds; only what the description
    // shows is worth asking again for.
    static const QSet<QString> watched{QStringLiteral("WirelessEnabled"), QStringLiteral("WirelessHardwareEnabled"),
                                       QStringLiteral("Devices"), QStringLiteral("Interface"),
                                       QStringLiteral("ActiveAccessPoint"), QStringLiteral("Ssid")};
    // Only the four interfaces the query reads are considered.
    if (interface != ManagerInterface && interface != DeviceInterface && interface != WirelessInterface
        && interface != AccessPointInterface)
        return;
    // Invalidated properties count as well: their new value is not sent, so it has to be asked
    // for.
    const QStringList keys = changed.keys() + invalidated;
    for (const QString &key : keys) {
        if (watched.contains(key)) {
            refresh({});
            return;
        }
    }
}

void KCNetworkManagerWiFi::devicesChanged()
{
    refresh({});
}

void KCNetworkManagerWiFi::refresh(std::function<void()> done)
{
    if (done)
        m_waiting.append(std::move(done));
    // A query already in flight might miss this change, so another run follows it; the callback
    // waits for that run.
    if (m_querying) {
        m_askAgain = true;
        return;
    }
    startQuery();
}

void KCNetworkManagerWiFi::call(const QString &path, const QString &interface, const QString &method,
                                const QVariantList &arguments, std::function<void(const QDBusMessage &)> answered)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    // With this as the receiver context, the answer is dropped if this object is gone; the watcher
    // is freed after the handler returns.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answered = std::move(answered)] {
        watcher->deleteLater();
        answered(watcher->reply());
    });
}

void KCNetworkManagerWiFi::startQuery()
{
    m_querying = true;
    m_askAgain = false;
    auto query = std::make_shared<Query>();
    // Callbacks handed in while this run is under way go to the next run, which will see any later
    // change.
    query->done = std::exchange(m_waiting, {});
    if (!m_bus.isConnected()) {
        // Without a bus the run ends at once, so the callbacks run before refresh() returns.
        finish(query, std::nullopt);
        return;
    }
    call(ManagerPath, ManagerInterface, QStringLiteral("GetDevices"), {}, [this, query](const QDBusMessage &reply) {
        if (isError(reply)) {
            finish(query, std::nullopt);
            return;
        }
        QStringList paths;
        for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)))
            paths.append(path.path());
        readDevices(query, paths);
    });
}

void KCNetworkManagerWiFi::readDevices(const std::shared_ptr<Query> &query, const QStringList &paths)
{
    if (paths.isEmpty()) {
        finish(query, std::nullopt);
        return;
    }
    query->devicePaths = paths;
    // Sized up front so each answer writes its own slot by index; a failed GetAll leaves its slot
    // empty and that device is skipped.
    query->devices.resize(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        call(paths.at(i), PropertiesInterface, QStringLiteral("GetAll"), {DeviceInterface},
             [this, query, i](const QDBusMessage &reply) {
                 if (!isError(reply))
                     query->devices[i] = propertiesOf(reply);
                 if (++query->devicesAnswered < query->devicePaths.size())
                     return;
                 // The first Wi-Fi device in NetworkManager's order is the default one.
                 for (qsizetype d = 0; d < query->devices.size(); ++d) {
                     const std::optional<QVariantMap> &device = query->devices.at(d);
                     if (device && device->value(QStringLiteral("DeviceType")).toUInt() == WiFiDeviceType) {
                         query->wifiPath = query->devicePaths.at(d);
                         query->wifi.name = device->value(QStringLiteral("Interface")).toString();
                         readRadio(query);
                         return;
                     }
                 }
                 // No Wi-Fi device among those read, including when every GetAll failed, means no
                 // Wi-Fi interface.
                 finish(query, std::nullopt);
             });
    }
}

void KCNetworkManagerWiFi::readRadio(const std::shared_ptr<Query> &query)
{
    call(ManagerPath, PropertiesInterface, QStringLiteral("GetAll"), {ManagerInterface},
         [this, query](const QDBusMessage &reply) {
             if (!isError(reply)) {
                 const QVariantMap manager = propertiesOf(reply);
                 // The radio counts as on only when both the software and the hardware switch are;
                 // an unanswered call leaves it off and the run goes on.
                 query->wifi.powerOn = manager.value(QStringLiteral("WirelessEnabled")).toBool()
                     && manager.value(QStringLiteral("WirelessHardwareEnabled")).toBool();
             }
             readAccessPoint(query);
         });
}

void KCNetworkManagerWiFi::readAccessPoint(const std::shared_ptr<Query> &query)
{
    call(query->wifiPath, PropertiesInterface, QStringLiteral("Get"), {WirelessInterface, QStringLiteral("ActiveAccessPoint")},
         [this, query](const QDBusMessage &reply) {
             const QString accessPoint = isError(reply) ? QString() : propertyOf(reply).value<QDBusObjectPath>().path();
             // A path of "/" means no active access point; the interface is then returned with an
             // empty network name.
             if (accessPoint.isEmpty() || accessPoint == QLatin1String("/")) {
                 finish(query, query->wifi);
                 return;
             }
             call(accessPoint, PropertiesInterface, QStringLiteral("Get"), {AccessPointInterface, QStringLiteral("Ssid")},
                  [this, query](const QDBusMessage &ssidReply) {
                      // An SSID is bytes; names are UTF-8 by convention.
                      if (!isError(ssidReply))
                          query->wifi.networkName = QString::fromUtf8(propertyOf(ssidReply).toByteArray());
                      // A failed SSID read still finishes with the interface, its network name
                      // left empty.
                      finish(query, query->wifi);
                  });
         });
}

void KCNetworkManagerWiFi::finish(const std::shared_ptr<Query> &query, std::optional<KCWiFiInterface> wifi)
{
    const bool changedNow = wifi != m_current;
    m_current = std::move(wifi);
    // Cleared before the signal and callbacks so that a refresh they make starts a new run at once
    // instead of only setting m_askAgain.
    m_querying = false;
    if (changedNow)
        Q_EMIT changed();
    for (const auto &done : std::as_const(query->done))
        done();
    // m_querying is checked because a callback may already have started that run.
    if (!m_querying && (m_askAgain || !m_waiting.isEmpty()))
        startQuery();
}
