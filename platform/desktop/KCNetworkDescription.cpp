/*
 * Renders the interface list and the Wi-Fi name as log text, with "N/A" when they are unavailable;
 * an empty list yields only the heading, and an entry reads "\tEthernet (enp3s0) - Ethernet\n".
 */
#include "KCNetworkDescription.h"

QString KCNetworkDescription::interfacesText() const
{
    QString text = QStringLiteral("\nInterfaces:\n");
    const std::optional<QList<KCNetworkInterfaceInfo>> list = interfaces();
    if (!list) {
        text += QStringLiteral("\tN/A\n");
        return text;
    }
    for (const KCNetworkInterfaceInfo &interface : *list)
        text += QStringLiteral("\t%1 (%2) - %3\n").arg(interface.displayName, interface.name, interface.type);
    return text;
}

QString KCNetworkDescription::currentWiFiInterfaceName() const
{
    const std::optional<KCWiFiInterface> wifi = currentWiFiInterface();
    return wifi ? wifi->name : QStringLiteral("N/A");
}
