/*
 * Builds one description per network device that KCSysfsNetworkDevices reports under the sysfs
 * root, keeping its order. Each device gets a type label chosen by precedence: the wireless flag
 * first, then a named DEVTYPE from the device's uevent file, then TUN or TAP when a tun_flags file
 * exists, and last the link-layer hardware type. Its display name is the administrator's ifalias
 * when set. Otherwise it is the type label, numbered from the second device of that label on. A
 * failure to list the devices yields nullopt, not a partial list.
 */
#include "KCSysfsNetworkInterfaces.h"

#include "KCSysfsNetworkDevices.h"
#include "KCSystemFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// The kernel's DEVTYPE of software devices, as people call them.
QString deviceTypeName(const QString &deviceType)
{
    // Types missing from this table give an empty string, which list() takes as "no named device
    // type" so it falls through to its next test.
    static const QHash<QString, QString> names{
        {QStringLiteral("wlan"), QStringLiteral("Wi-Fi")},
        {QStringLiteral("bridge"), QStringLiteral("Bridge")},
        {QStringLiteral("bond"), QStringLiteral("Bond")},
        {QStringLiteral("vlan"), QStringLiteral("VLAN")},
        {QStringLiteral("wwan"), QStringLiteral("Mobile Broadband")},
        {QStringLiteral("wireguard"), QStringLiteral("WireGuard")},
        {QStringLiteral("vxlan"), QStringLiteral("VXLAN")},
        {QStringLiteral("macsec"), QStringLiteral("MACsec")},
        {QStringLiteral("gadget"), QStringLiteral("USB Gadget")},
        {QStringLiteral("bluetooth"), QStringLiteral("Bluetooth PAN")},
    };
    return names.value(deviceType);
}

// The hardware types of <linux/if_arp.h> a machine meets.
QString hardwareTypeName(int type, bool physical)
{
    // Only Ethernet is split by whether hardware backs the device; an unlisted type keeps its
    // number in the label, so 9999 gives "Other (9999)".
    switch (type) {
    case 1: // ARPHRD_ETHER
        return physical ? QStringLiteral("Ethernet") : QStringLiteral("Virtual Ethernet");
    case 32: // ARPHRD_INFINIBAND
        return QStringLiteral("InfiniBand");
    case 280: // ARPHRD_CAN
        return QStringLiteral("CAN");
    case 512: // ARPHRD_PPP
        return QStringLiteral("PPP");
    case 519: // ARPHRD_RAWIP
        return QStringLiteral("Mobile Broadband");
    case 768: // ARPHRD_TUNNEL
        return QStringLiteral("IP Tunnel");
    case 769: // ARPHRD_TUNNEL6
        return QStringLiteral("IPv6 Tunnel");
    case 772: // ARPHRD_LOOPBACK
        return QStringLiteral("Loopback");
    case 776: // ARPHRD_SIT
        return QStringLiteral("IPv6-in-IPv4 Tunnel");
    case 778: // ARPHRD_IPGRE
    case 823: // ARPHRD_IP6GRE
        return QStringLiteral("GRE Tunnel");
    case 801: // ARPHRD_IEEE80211
    case 802: // ARPHRD_IEEE80211_PRISM
    case 803: // ARPHRD_IEEE80211_RADIOTAP
        return QStringLiteral("Wi-Fi");
    case 65534: // ARPHRD_NONE: layer-3 devices without a link layer
        return QStringLiteral("Tunnel");
    default:
        return QStringLiteral("Other (%1)").arg(type);
    }
}

// The value of the DEVTYPE line in the device folder's uevent file; for example "DEVTYPE=bridge"
// gives "bridge". It is empty when the file cannot be read or has no such line.
QString deviceTypeOf(const QDir &folder)
{
    const KCSystemFiles::Contents uevent = KCSystemFiles::read(folder.filePath(QStringLiteral("uevent")), 16384);
    if (!uevent.ok())
        return {};
    // The first DEVTYPE line wins; mid(8) drops the eight characters of "DEVTYPE=".
    for (const QByteArray &line : uevent.data.split('\n')) {
        if (line.startsWith("DEVTYPE="))
            return QString::fromUtf8(line.mid(8)).trimmed();
    }
    return {};
}

} // namespace

KCSysfsNetworkInterfaces::KCSysfsNetworkInterfaces(const QString &sysfsRoot)
    : m_sysfsRoot(sysfsRoot)
{
}

std::optional<QList<KCNetworkInterfaceInfo>> KCSysfsNetworkInterfaces::list() const
{
    // Any error from listing devices discards everything, so callers never see a partial list.
    const KCNetworkDevices::List devices = KCSysfsNetworkDevices(m_sysfsRoot).devices();
    if (devices.error != 0)
        return std::nullopt;
    const QDir classNet(QDir(m_sysfsRoot).filePath(QStringLiteral("class/net")));
    QList<KCNetworkInterfaceInfo> list;
    QHash<QString, int> seen;
    for (const KCNetworkDevice &device : devices.devices) {
        const QDir folder(classNet.filePath(device.name));
        KCNetworkInterfaceInfo info;
        info.name = device.name;
        const QString deviceType = deviceTypeOf(folder);
        // The wireless flag overrides DEVTYPE. TUN/TAP is only considered when DEVTYPE has no name
        // in the table: TAP when the hardware type is Ethernet (1), else TUN.
        if (device.wireless)
            info.type = QStringLiteral("Wi-Fi");
        else if (!deviceTypeName(deviceType).isEmpty())
            info.type = deviceTypeName(deviceType);
        else if (QFileInfo::exists(folder.filePath(QStringLiteral("tun_flags"))))
            info.type = device.type == 1 ? QStringLiteral("TAP") : QStringLiteral("TUN");
        else
            info.type = hardwareTypeName(device.type, device.physical);

        // The counter is per type label and advances even for devices that have an alias. So with
        // three Ethernet devices, the second aliased, the third is still "Ethernet 3".
        const int number = ++seen[info.type];
        // A non-empty ifalias replaces the generated name outright.
        const QString alias = KCSystemFiles::firstLine(folder.filePath(QStringLiteral("ifalias")));
        if (!alias.isEmpty())
            info.displayName = alias;
        else
            info.displayName = number == 1 ? info.type : QStringLiteral("%1 %2").arg(info.type).arg(number);
        list.append(info);
    }
    return list;
}
