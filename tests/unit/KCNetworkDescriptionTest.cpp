/*
 * Tests KCSysfsNetworkInterfaces against a fake sysfs tree. FakeClassNet builds class/net/<name>
 * folders containing the files the reader reads. The list it returns goes to
 * KCFakeNetworkDescription, and the test compares the text that object renders. Each interface's
 * kind follows from its hardware type number, the DEVTYPE line in its uevent, and which marker
 * entries exist in its folder.
 */
#include "KCFakeNetworkDescription.h"
#include "KCSysfsNetworkInterfaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A sysfs class/net of the test's own.
class FakeClassNet {
public:
    // The root of the tree, not class/net: KCSysfsNetworkInterfaces is given this path and finds
    // class/net below it.
    QString root() const { return m_dir.path(); }

    // An interface with its index and hardware type; the other files as the kernel has them for
    // that kind of device.
    void add(const QString &name, int index, int type, std::initializer_list<const char *> extras = {},
             const QByteArray &uevent = {})
    {
        const QDir folder(QDir(m_dir.path()).filePath(QStringLiteral("class/net/") + name));
        QDir().mkpath(folder.path());
        write(folder.filePath(QStringLiteral("ifindex")), QByteArray::number(index) + '\n');
        write(folder.filePath(QStringLiteral("type")), QByteArray::number(type) + '\n');
        // uevent always has INTERFACE and IFINDEX lines, followed by any extra lines the caller
        // passes, such as DEVTYPE.
        write(folder.filePath(QStringLiteral("uevent")), "INTERFACE=" + name.toUtf8() + "\nIFINDEX=" + QByteArray::number(index) + '\n' + uevent);
        // Each extra is created as an empty folder because only its presence matters. ifalias is
        // skipped because setAlias writes it as a file with content.
        for (const char *extra : extras) {
            const QString path = folder.filePath(QLatin1String(extra));
            if (QLatin1String(extra) == QLatin1String("ifalias"))
                continue;
            QDir().mkpath(path);
        }
    }
    void setAlias(const QString &name, const QByteArray &alias)
    {
        write(QDir(m_dir.path()).filePath(QStringLiteral("class/net/%1/ifalias").arg(name)), alias + '\n');
    }

private:
    // ASSERT_TRUE returns only from this helper, so a file that cannot be created is simply
    // missing and the test carries on.
    static void write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir m_dir;
};

TEST(KCSysfsNetworkInterfaces, NamesEachKindOfInterface)
{
    FakeClassNet net;
    net.add(QStringLiteral("lo"), 1, 772);
    // Several entries share type 1 and are told apart only by markers: wireless or DEVTYPE=wlan,
    // bridge, tun_flags, DEVTYPE=vlan, or no device folder at all, which the expected text names
    // Virtual Ethernet.
    net.add(QStringLiteral("enp3s0"), 2, 1, {"device"});
    net.add(QStringLiteral("wlp2s0"), 3, 1, {"device", "wireless", "phy80211"}, "DEVTYPE=wlan\n");
    net.add(QStringLiteral("enp4s0"), 4, 1, {"device"});
    net.add(QStringLiteral("br0"), 5, 1, {"bridge"}, "DEVTYPE=bridge\n");
    net.add(QStringLiteral("wg0"), 6, 65534, {}, "DEVTYPE=wireguard\n");
    net.add(QStringLiteral("tun0"), 7, 65534, {"tun_flags"});
    net.add(QStringLiteral("tap0"), 8, 1, {"tun_flags"});
    net.add(QStringLiteral("veth1"), 9, 1);
    net.add(QStringLiteral("enp3s0.10"), 10, 1, {}, "DEVTYPE=vlan\n");
    net.add(QStringLiteral("ppp0"), 11, 512);
    net.add(QStringLiteral("sit0"), 12, 776);
    // A type with no known name shows its number inside Other (...).
    net.add(QStringLiteral("odd0"), 13, 9999);
    net.add(QStringLiteral("uplink"), 14, 1, {"device"});
    net.setAlias(QStringLiteral("uplink"), "Office uplink");

    KCFakeNetworkDescription description;
    description.setInterfaces(KCSysfsNetworkInterfaces(net.root()).list());
    // The two unnamed Ethernet ports become Ethernet and Ethernet 2. An alias replaces only the
    // display name, and the kind after the dash stays Ethernet.
    EXPECT_EQ(description.interfacesText(), QStringLiteral("\nInterfaces:\n"
                                                           "\tLoopback (lo) - Loopback\n"
                                                           "\tEthernet (enp3s0) - Ethernet\n"
                                                           "\tWi-Fi (wlp2s0) - Wi-Fi\n"
                                                           "\tEthernet 2 (enp4s0) - Ethernet\n"
                                                           "\tBridge (br0) - Bridge\n"
                                                           "\tWireGuard (wg0) - WireGuard\n"
                                                           "\tTUN (tun0) - TUN\n"
                                                           "\tTAP (tap0) - TAP\n"
                                                           "\tVirtual Ethernet (veth1) - Virtual Ethernet\n"
                                                           "\tVLAN (enp3s0.10) - VLAN\n"
                                                           "\tPPP (ppp0) - PPP\n"
                                                           "\tIPv6-in-IPv4 Tunnel (sit0) - IPv6-in-IPv4 Tunnel\n"
                                                           "\tOther (9999) (odd0) - Other (9999)\n"
                                                           "\tOffice uplink (uplink) - Ethernet\n"));
}

// An empty root has no class/net folder, so the list is unavailable and both the interface text
// and the current Wi-Fi name show N/A.
TEST(KCSysfsNetworkInterfaces, AListThatCannotBeReadIsNotAvailable)
{
    QTemporaryDir empty;
    KCFakeNetworkDescription description;
    description.setInterfaces(KCSysfsNetworkInterfaces(empty.path()).list());
    EXPECT_EQ(description.interfacesText(), QStringLiteral("\nInterfaces:\n\tN/A\n"));
    EXPECT_EQ(description.currentWiFiInterfaceName(), QStringLiteral("N/A"));
}

} // namespace
