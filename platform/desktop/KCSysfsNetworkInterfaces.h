#pragma once

#include "KCNetworkDescription.h"

// Describes the network interfaces from sysfs's class/net: the hardware type, the device type
// the kernel announces (bridge, bond, VLAN, ...), whether it is wireless, a TUN/TAP device or
// backed by hardware, and the alias an administrator may have set.
class KCSysfsNetworkInterfaces {
public:
    explicit KCSysfsNetworkInterfaces(const QString &sysfsRoot = QStringLiteral("/sys"));

    // In index order; nullopt when class/net cannot be listed.
    std::optional<QList<KCNetworkInterfaceInfo>> list() const;

private:
    QString m_sysfsRoot;
};
