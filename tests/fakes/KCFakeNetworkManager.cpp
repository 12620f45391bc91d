/*
 * Serves the manager, each device and each access point at paths derived from their numbers, which
 * come from counters that start at 1 and are never reused. handleMessage answers GetDevices
 * directly and hands Properties calls to properties(), which looks up what the path and interface
 * name. The test's setters change the stored state first and then send the signal, so a client
 * that reads the properties in answer to the signal sees the new values. serve must succeed before
 * any call arrives; stop and the destructor undo it.
 */
#include "KCFakeNetworkManager.h"

#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {
const QString ManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString WirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString AccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

KCFakeNetworkManager::KCFakeNetworkManager(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

KCFakeNetworkManager::~KCFakeNetworkManager()
{
    // stop returns at once when nothing is served, so destroying an instance that never served, or
    // was already stopped, sends nothing to the bus.
    stop();
}

bool KCFakeNetworkManager::serve()
{
    // SubPath lets the device and access point paths below Path reach handleMessage; the name is
    // only requested once the object is registered.
    m_serving = m_bus.registerVirtualObject(QLatin1String(Path), this, QDBusConnection::SubPath)
        && m_bus.registerService(QLatin1String(Service));
    return m_serving;
}

void KCFakeNetworkManager::stop()
{
    // Calling stop twice, or before serve, does nothing.
    if (!m_serving)
        return;
    m_bus.unregisterService(QLatin1String(Service));
    // UnregisterTree matches the SubPath registration in serve, so the whole subtree goes.
    m_bus.unregisterObject(QLatin1String(Path), QDBusConnection::UnregisterTree);
    m_serving = false;
}

QString KCFakeNetworkManager::devicePath(int number)
{
    // For number 3 this gives "/org/freedesktop/NetworkManager/Devices/3".
    return QLatin1String(Path) + QStringLiteral("/Devices/%1").arg(number);
}

QString KCFakeNetworkManager::accessPointPath(int number)
{
    // For number 2 this gives "/org/freedesktop/NetworkManager/AccessPoint/2".
    return QLatin1String(Path) + QStringLiteral("/AccessPoint/%1").arg(number);
}

QString KCFakeNetworkManager::accessPointPathOf(const Device &device) const
{
    // Access point numbers start at 1, so 0 means none and is served as the root path "/".
    return device.accessPoint == 0 ? QStringLiteral("/") : accessPointPath(device.accessPoint);
}

QVariantMap KCFakeNetworkManager::managerProperties() const
{
    // NetworkingEnabled is always true; only the two wireless flags can be changed by the test.
    return {{QStringLiteral("WirelessEnabled"), m_wirelessEnabled},
            {QStringLiteral("WirelessHardwareEnabled"), m_wirelessHardwareEnabled},
            {QStringLiteral("NetworkingEnabled"), true}};
}

int KCFakeNetworkManager::addDevice(const QString &interface, uint deviceType)
{
    // The counter is raised before use, so the first device is 1 and 0 never names a device; a new
    // device starts with no access point.
    m_devices.append({++m_lastDevice, interface, deviceType, 0});
    // DeviceAdded goes out after the device is stored, so a GetDevices sent in answer to it
    // already lists the new path.
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Path), ManagerInterface, QStringLiteral("DeviceAdded"));
    signal << QVariant::fromValue(QDBusObjectPath(devicePath(m_lastDevice)));
    m_bus.send(signal);
    return m_lastDevice;
}

void KCFakeNetworkManager::removeDevice(int device)
{
    // The DeviceRemoved signal is sent whether or not a device had that number.
    m_devices.removeIf([device](const Device &d) { return d.number == device; });
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Path), ManagerInterface, QStringLiteral("DeviceRemoved"));
    signal << QVariant::fromValue(QDBusObjectPath(devicePath(device)));
    m_bus.send(signal);
}

void KCFakeNetworkManager::setNetwork(int device, const QString &ssid)
{
    // An unknown device number changes nothing and sends no signal.
    for (Device &d : m_devices) {
        if (d.number != device)
            continue;
        // Cleared first, so an empty name leaves the device with no access point and announces
        // "/".
        d.accessPoint = 0;
        if (!ssid.isEmpty()) {
            // Each call makes a new access point with a fresh number and strength 70, even for the
            // same name; the earlier access point stays in the list and is still served through
            // Properties.
            m_accessPoints.append({++m_lastAccessPoint, ssid.toUtf8(), 70});
            d.accessPoint = m_lastAccessPoint;
        }
        // Sent on the Device.Wireless interface whatever the device type, with the new access
        // point's path or "/".
        propertiesChanged(devicePath(device), WirelessInterface,
                          {{QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(accessPointPathOf(d)))}});
    }
}

void KCFakeNetworkManager::setWirelessEnabled(bool enabled)
{
    m_wirelessEnabled = enabled;
    propertiesChanged(QLatin1String(Path), ManagerInterface, {{QStringLiteral("WirelessEnabled"), enabled}});
}

void KCFakeNetworkManager::setWirelessHardwareEnabled(bool enabled)
{
    m_wirelessHardwareEnabled = enabled;
    propertiesChanged(QLatin1String(Path), ManagerInterface, {{QStringLiteral("WirelessHardwareEnabled"), enabled}});
}

void KCFakeNetworkManager::changeStrength(int device, uchar strength)
{
    // Only the access point that the given device is joined to matches; a device with none (0)
    // matches no access point, because their numbers start at 1.
    for (const Device &d : std::as_const(m_devices)) {
        for (AccessPoint &ap : m_accessPoints) {
            if (d.number == device && ap.number == d.accessPoint) {
                ap.strength = strength;
                propertiesChanged(accessPointPath(ap.number), AccessPointInterface,
                                  {{QStringLiteral("Strength"), QVariant::fromValue(strength)}});
            }
        }
    }
}

void KCFakeNetworkManager::propertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed)
{
    // PropertiesChanged carries the interface, the changed values and an empty list of invalidated
    // names.
    QDBusMessage signal = QDBusMessage::createSignal(path, PropertiesInterface, QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    m_bus.send(signal);
}

QString KCFakeNetworkManager::introspect(const QString &) const
{
    // No introspection data is served; every call is answered by handleMessage alone.
    return {};
}

bool KCFakeNetworkManager::properties(const QString &path, const QString &interface, QVariantMap *properties) const
{
    // The manager's properties exist only on the manager path with the manager interface.
    if (path == QLatin1String(Path) && interface == ManagerInterface) {
        *properties = managerProperties();
        return true;
    }
    for (const Device &d : m_devices) {
        // Each device's path is built and compared, so a device is found by path in a linear scan.
        if (devicePath(d.number) != path)
            continue;
        if (interface == DeviceInterface) {
            *properties = {{QStringLiteral("Interface"), d.interface}, {QStringLiteral("DeviceType"), d.deviceType},
                           {QStringLiteral("State"), 100u}};
            return true;
        }
        // Device.Wireless exists only on Wi-Fi devices; an Ethernet device asked for it falls
        // through to false.
        if (interface == WirelessInterface && d.deviceType == WiFi) {
            *properties = {{QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(accessPointPathOf(d)))}};
            return true;
        }
        // A device path with an interface it does not serve fails here without looking at access
        // points, whose paths can never be the same.
        return false;
    }
    for (const AccessPoint &ap : m_accessPoints) {
        if (accessPointPath(ap.number) == path && interface == AccessPointInterface) {
            *properties = {{QStringLiteral("Ssid"), ap.ssid}, {QStringLiteral("Strength"), QVariant::fromValue(ap.strength)}};
            return true;
        }
    }
    return false;
}

bool KCFakeNetworkManager::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    const QVariantList arguments = message.arguments();
    // GetDevices is answered only on the manager path and interface, and each call is counted for
    // deviceListings.
    if (message.path() == QLatin1String(Path) && message.interface() == ManagerInterface
        && message.member() == QLatin1String("GetDevices")) {
        ++m_deviceListings;
        QList<QDBusObjectPath> paths;
        for (const Device &d : std::as_const(m_devices))
            paths.append(QDBusObjectPath(devicePath(d.number)));
        // The paths are listed in the order the devices were added.
        m_bus.send(message.createReply(QVariant::fromValue(paths)));
        return true;
    }
    // Any interface other than the manager's GetDevices and Properties is left unhandled.
    if (message.interface() != PropertiesInterface)
        return false;
    QVariantMap found;
    // arguments.value(0) is empty when the call has no arguments, so such a call, an unknown path
    // and an unknown interface all get UnknownObject.
    if (!properties(message.path(), arguments.value(0).toString(), &found)) {
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), message.path()));
        return true;
    }
    if (message.member() == QLatin1String("GetAll")) {
        m_bus.send(message.createReply(found));
        return true;
    }
    // The value is wrapped in a QDBusVariant so the reply carries a variant, as Get returns.
    if (message.member() == QLatin1String("Get") && found.contains(arguments.value(1).toString())) {
        m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(found.value(arguments.value(1).toString())))));
        return true;
    }
    // Set, any other member, and Get of a name not in the map all get UnknownProperty with the
    // second argument as text.
    m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                        arguments.value(1).toString()));
    return true;
}
