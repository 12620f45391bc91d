#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QVariantMap>

// NetworkManager (org.freedesktop.NetworkManager) as far as a client reads its devices, Wi-Fi
// radio and access points: GetDevices on the manager, and the properties of the manager, each
// device (Device and, for Wi-Fi, Device.Wireless) and each access point through
// org.freedesktop.DBus.Properties. The test changes the network; each change is announced the way
// NetworkManager announces it (PropertiesChanged, DeviceAdded, DeviceRemoved).
class KCFakeNetworkManager final : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr char Service[] = "org.freedesktop.NetworkManager";
    static constexpr char Path[] = "/org/freedesktop/NetworkManager";
    static constexpr uint Ethernet = 1; // NM_DEVICE_TYPE_ETHERNET
    static constexpr uint WiFi = 2;     // NM_DEVICE_TYPE_WIFI

    explicit KCFakeNetworkManager(QDBusConnection bus);
    ~KCFakeNetworkManager() override;

    // Serves the objects and owns the name; false when either failed.
    bool serve();
    // Gives the name and the objects up, as NetworkManager does when it stops.
    void stop();

    // Adds a device and returns its number.
    int addDevice(const QString &interface, uint deviceType);
    void removeDevice(int device);
    // The Wi-Fi device joins the network of that name; an empty name leaves it unconnected.
    void setNetwork(int device, const QString &ssid);
    void setWirelessEnabled(bool enabled);
    void setWirelessHardwareEnabled(bool enabled);
    // The signal strength of the device's access point changes, as it does every few seconds.
    void changeStrength(int device, uchar strength);

    // How often a client asked for the devices.
    int deviceListings() const { return m_deviceListings; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    struct Device {
        int number = 0;
        QString interface;
        uint deviceType = 0;
        int accessPoint = 0; // 0: none
    };
    struct AccessPoint {
        int number = 0;
        QByteArray ssid;
        uchar strength = 0;
    };

    static QString devicePath(int number);
    static QString accessPointPath(int number);
    QString accessPointPathOf(const Device &device) const;
    void propertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed);
    bool properties(const QString &path, const QString &interface, QVariantMap *properties) const;
    QVariantMap managerProperties() const;

    QDBusConnection m_bus;
    bool m_serving = false;
    QList<Device> m_devices;
    QList<AccessPoint> m_accessPoints;
    int m_lastDevice = 0;
    int m_lastAccessPoint = 0;
    bool m_wirelessEnabled = true;
    bool m_wirelessHardwareEnabled = true;
    int m_deviceListings = 0;
};
