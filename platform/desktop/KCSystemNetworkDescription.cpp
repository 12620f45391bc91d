/*
 * Puts the sysfs interface list and the NetworkManager Wi-Fi state behind KCNetworkDescription:
 * interfaces are read from sysfs on every call, while Wi-Fi state is kept in m_wifi and its
 * changes forwarded.
 */
#include "KCSystemNetworkDescription.h"

KCSystemNetworkDescription::KCSystemNetworkDescription(const QString &sysfsRoot, const QDBusConnection &systemBus,
                                                       QObject *parent)
    : KCNetworkDescription(parent)
    , m_interfaces(sysfsRoot)
    , m_wifi(systemBus)
{
    connect(&m_wifi, &KCNetworkManagerWiFi::changed, this, &KCNetworkDescription::wifiInterfaceChanged);
    // An initial query with no callback, so the Wi-Fi state fills in shortly after construction
    // without anyone asking.
    m_wifi.refresh({});
}

std::optional<QList<KCNetworkInterfaceInfo>> KCSystemNetworkDescription::interfaces() const
{
    return m_interfaces.list();
}

std::optional<KCWiFiInterface> KCSystemNetworkDescription::currentWiFiInterface() const
{
    return m_wifi.current();
}

// Only Wi-Fi needs refreshing; interfaces() reads sysfs afresh each time.
void KCSystemNetworkDescription::refresh(std::function<void()> done)
{
    m_wifi.refresh(std::move(done));
}
