#include "FKFixtureTree.h"
#include "FKSystemInformation.h"
#include "KCFakeSystemInformationSources.h"
#include "KCLinuxSshdSettings.h"
#include "KCMemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Fake = KCFakeSystemInformationSources;

const QByteArray ethernetAddress = QByteArray::fromHex("001a2b3c4d5e");
const QByteArray wifiAddress = QByteArray::fromHex("a4c3f0112233");

// A laptop with Ethernet eth0 (index 2) and Wi-Fi wlan0 (index 3).
void laptop(Fake &fake)
{
    fake.addDevice(QStringLiteral("eth0"), 2, true, false, ethernetAddress);
    fake.addDevice(QStringLiteral("wlan0"), 3, true, true, wifiAddress);
    fake.addInterface(QStringLiteral("eth0"), QStringLiteral("192.168.1.20"), ethernetAddress);
    fake.addInterface(QStringLiteral("wlan0"), QStringLiteral("10.0.0.5"), wifiAddress);
}

FKSystemSources sourcesOf(const Fake &fake, const QString &root = QStringLiteral("/"), const KCCommandRunner *commands = nullptr)
{
    return FKSystemSources{fake.sources(), root, commands};
}

// Answers each command from a table; a command it does not know has not started.
class ScriptedRunner final : public KCCommandRunner {
public:
    Result run(const QString &program, const QStringList &arguments, std::chrono::milliseconds) const override
    {
        const QString line = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        calls.append(line);
        return answers.value(line);
    }
    QMap<QString, Result> answers;
    mutable QStringList calls;
};

const QString remoteDesktopQuery = QStringLiteral("gsettings get org.gnome.desktop.remote-desktop.vnc auth-method");
const QString vinoQuery = QStringLiteral("gsettings get org.gnome.Vino prompt-enabled");

KCCommandRunner::Result printed(const QByteArray &output, int exitCode = 0)
{
    return {true, true, exitCode, output};
}

} // namespace

TEST(FKSystemInformation, HardwareAddressIsTheDefaultRoutesInterfaceThenTheFirstPhysicalOne)
{
    struct Case {
        const char *what;
        std::function<void(Fake &)> setup;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"online through the Wi-Fi: its address", [](Fake &fake) {
             laptop(fake);
             fake.defaultRoute = KCGlobalIPv4State{QStringLiteral("10.0.0.1"), QStringLiteral("wlan0"), 3};
         }, QStringLiteral("a4:c3:f0:11:22:33")},
        {"online through a VPN tunnel: the first physical interface", [](Fake &fake) {
             laptop(fake);
             fake.addDevice(QStringLiteral("tun0"), 7, false, false, {}, 65534);
             fake.defaultRoute = KCGlobalIPv4State{QStringLiteral("10.8.0.1"), QStringLiteral("tun0"), 7};
         }, QStringLiteral("00:1a:2b:3c:4d:5e")},
        {"offline: the first physical interface", laptop, QStringLiteral("00:1a:2b:3c:4d:5e")},
        {"no physical interface", [](Fake &fake) {
             fake.addDevice(QStringLiteral("br0"), 4, false, false, ethernetAddress);
             fake.defaultRoute = KCGlobalIPv4State{QStringLiteral("192.168.7.1"), QStringLiteral("br0"), 4};
         }, std::nullopt},
    };
    for (const Case &c : cases) {
        Fake fake;
        c.setup(fake);
        const FKSystemSources sources = sourcesOf(fake);
        const auto colons = FKSystemInformation::MACAddressDisplayString(true, sources);
        const auto plain = FKSystemInformation::MACAddressDisplayString(false, sources);
        EXPECT_EQ(colons, c.expected) << c.what;
        if (!c.expected) {
            EXPECT_EQ(plain, std::nullopt) << c.what;
            EXPECT_EQ(FKSystemInformation::MACAddress(sources), std::nullopt) << c.what;
            continue;
        }
        EXPECT_EQ(colons->size(), 17) << c.what;
        EXPECT_EQ(plain, QString(*c.expected).remove(QLatin1Char(':'))) << c.what;
        EXPECT_EQ(plain->size(), 12) << c.what;
        EXPECT_EQ(FKSystemInformation::MACAddress(sources), QByteArray::fromHex(plain->toLatin1())) << c.what;
    }
}

TEST(FKSystemInformation, SerialNumberAndModelFromTheFirmware)
{
    struct Case {
        const char *what;
        QList<std::pair<QString, QByteArray>> files;
        QString serial;
        QString model;
    };
    const QList<Case> cases = {
        {"a PC's DMI tables",
         {{QStringLiteral("sys/class/dmi/id/product_serial"), "PF2ABCDE\n"},
          {QStringLiteral("sys/class/dmi/id/product_name"), "ThinkPad X1 Carbon Gen 9\n"}},
         QStringLiteral("PF2ABCDE"), QStringLiteral("ThinkPad X1 Carbon Gen 9")},
        {"a board's device tree",
         {{QStringLiteral("proc/device-tree/serial-number"), QByteArray("10000000a1b2c3d4\0", 17)},
          {QStringLiteral("proc/device-tree/model"), QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31)}},
         QStringLiteral("10000000a1b2c3d4"), QStringLiteral("Raspberry Pi 4 Model B Rev 1.4")},
        {"placeholders the maker left",
         {{QStringLiteral("sys/class/dmi/id/product_serial"), "To be filled by O.E.M.\n"},
          {QStringLiteral("sys/class/dmi/id/product_name"), "To Be Filled By O.E.M.\n"}},
         QStringLiteral("null"), QStringLiteral("0")},
        {"nothing at all", {}, QStringLiteral("null"), QStringLiteral("0")},
    };
    for (const Case &c : cases) {
        FKFixtureTree tree;
        for (const auto &[path, contents] : c.files)
            tree.write(path, contents);
        Fake fake;
        const FKSystemSources sources = sourcesOf(fake, tree.root());
        EXPECT_EQ(FKSystemInformation::computerSerialNumber(sources), c.serial) << c.what;
        EXPECT_EQ(FKSystemInformation::macSerialNumber(sources),
                  c.serial == QLatin1String("null") ? std::nullopt : std::optional<QString>(c.serial)) << c.what;
        EXPECT_EQ(FKSystemInformation::machineModel(sources), c.model) << c.what;
    }
}

TEST(FKSystemInformation, ProcessListNamesEachProcessOnce)
{
    FKFixtureTree tree;
    tree.write(QStringLiteral("proc/1/comm"), "systemd\n");
    tree.write(QStringLiteral("proc/812/comm"), "sshd\n");
    tree.write(QStringLiteral("proc/4711/comm"), "sshd\n");
    tree.write(QStringLiteral("proc/990/comm"), "gnome-remote-de\n");
    tree.mkdir(QStringLiteral("proc/1234")); // ended between the listing and the read
    tree.write(QStringLiteral("proc/sys/comm"), "not a process\n");
    tree.write(QStringLiteral("proc/version"), "Linux\n");
    Fake fake;
    const QVariantMap expected = {
        {QStringLiteral("systemd"), QVariantMap{{QStringLiteral("pid"), qint64(1)}}},
        {QStringLiteral("sshd"), QVariantMap{{QStringLiteral("pid"), qint64(4711)}}},
        {QStringLiteral("gnome-remote-de"), QVariantMap{{QStringLiteral("pid"), qint64(990)}}},
    };
    EXPECT_EQ(FKSystemInformation::processList(sourcesOf(fake, tree.root())), expected);

    FKFixtureTree empty;
    EXPECT_TRUE(FKSystemInformation::processList(sourcesOf(fake, empty.path(QStringLiteral("missing")))).isEmpty());
}

TEST(FKSystemInformation, ProcessListOfThisMachineHoldsThisTest)
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString ownName = QString::fromUtf8(comm.readAll().trimmed());
    const QVariantMap processes = FKSystemInformation::processList();
    ASSERT_TRUE(processes.contains(ownName)) << ownName.toStdString();
    EXPECT_GT(processes.value(ownName).toMap().value(QStringLiteral("pid")).toLongLong(), 0);
}

TEST(FKSystemInformation, Md5IsUpperCaseHexadecimalOfUtf8)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E")},
        {QStringLiteral("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72")},
        {QStringLiteral("\u00e9"), QStringLiteral("66DDCD97CFDEABB2F6FB8A999B4BC76F")},
    };
    for (const auto &[text, digest] : cases)
        EXPECT_EQ(FKSystemInformation::md5(text), digest) << text.toStdString();
}

TEST(FKSystemInformation, IpAddressCheckTakesDottedIPv4Only)
{
    const std::pair<const char *, bool> cases[] = {
        {"192.168.1.20", true}, {"0.0.0.0", true}, {"255.255.255.255", true},
        {"", false}, {"256.1.1.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false},
        {"01.2.3.4", false}, {" 1.2.3.4", false}, {"1.2.3.4 ", false}, {"::1", false}, {"example.com", false},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(FKSystemInformation::isIpAddressValid(QString::fromLatin1(text)), valid) << "\"" << text << "\"";
}

TEST(FKSystemInformation, ServicePortsFollowTheDaemonsRules)
{
    struct Case {
        const char *what;
        std::optional<QString> listener;
        qint32 expected;
    };
    const QList<Case> cases = {
        {"nothing configured", std::nullopt, 22},
        {"a number", QStringLiteral("2222"), 2222},
        {"a service name", QStringLiteral("ssh-alt"), 2200},
        {"an unknown service name", QStringLiteral("no-such-service"), 22},
        {"a Unix socket: no TCP port to name", QStringLiteral("/run/sshd.sock"), 65535},
    };
    for (const Case &c : cases) {
        Fake fake;
        fake.tcpPorts.insert(QStringLiteral("ssh-alt"), 2200);
        fake.sshListener = c.listener;
        EXPECT_EQ(FKSystemInformation::sshdListeningPort(sourcesOf(fake)), c.expected) << c.what;
    }

    Fake fake;
    EXPECT_EQ(FKSystemInformation::vncListeningPort(sourcesOf(fake)), 5900) << "not in the services database";
    fake.tcpPorts.insert(QStringLiteral("vnc-server"), 5901);
    EXPECT_EQ(FKSystemInformation::vncListeningPort(sourcesOf(fake)), 5901);
}

TEST(FKSystemInformation, SshdPortReadsTheServersConfigurationWhenItMayNotRunTheServer)
{
    FKFixtureTree tree;
    tree.write(QStringLiteral("etc/ssh/sshd_config"), "Include /etc/ssh/sshd_config.d/*.conf\n#Port 22\n");
    tree.write(QStringLiteral("etc/ssh/sshd_config.d/port.conf"), "Port 2022\n");
    const ScriptedRunner runner;
    const KCLinuxSshdSettings sshd(tree.root(), runner, false);
    Fake fake;
    FKSystemSources sources = sourcesOf(fake);
    sources.machine.sshd = &sshd;
    EXPECT_EQ(FKSystemInformation::sshdListeningPort(sources), 2022);
    EXPECT_TRUE(runner.calls.isEmpty()) << "sshd -T is for root only";
}

TEST(FKSystemInformation, AskingBeforeAcceptingComesFromTheDesktopsVncServer)
{
    struct Case {
        const char *what;
        QMap<QString, KCCommandRunner::Result> answers;
        bool expected;
    };
    const QList<Case> cases = {
        {"GNOME remote desktop prompts", {{remoteDesktopQuery, printed("'prompt'\n")}}, true},
        {"GNOME remote desktop takes a password", {{remoteDesktopQuery, printed("'password'\n")}, {vinoQuery, printed("true\n")}}, false},
        {"only Vino, prompting", {{remoteDesktopQuery, printed("", 1)}, {vinoQuery, printed("true\n")}}, true},
        {"only Vino, not prompting", {{remoteDesktopQuery, printed("", 1)}, {vinoQuery, printed("false\n")}}, false},
        {"neither schema installed", {{remoteDesktopQuery, printed("", 1)}, {vinoQuery, printed("", 1)}}, false},
        {"no gsettings", {}, false},
    };
    for (const Case &c : cases) {
        ScriptedRunner runner;
        runner.answers = c.answers;
        Fake fake;
        EXPECT_EQ(FKSystemInformation::isScreenSharingReqPermEnabled(sourcesOf(fake, QStringLiteral("/"), &runner)), c.expected) << c.what;
    }
}

TEST(FKSystemInformation, TaskbarPreferenceIsTheBundlesHideDockIconDefault)
{
    KCMemoryDefaultsStore store;
    EXPECT_EQ(FKSystemInformation::hideDockIconKey(), QStringLiteral("com.fendrel.Kovra-Connect.hideDockIcon"));
    EXPECT_FALSE(FKSystemInformation::shoudDockIconBeHidden(store)) << "unset";
    store.setObject(true, FKSystemInformation::hideDockIconKey());
    EXPECT_TRUE(FKSystemInformation::shoudDockIconBeHidden(store));
    store.setObject(false, FKSystemInformation::hideDockIconKey());
    EXPECT_FALSE(FKSystemInformation::shoudDockIconBeHidden(store));
    store.setObject(QStringLiteral("yes"), FKSystemInformation::hideDockIconKey());
    EXPECT_FALSE(FKSystemInformation::shoudDockIconBeHidden(store)) << "a string is no boolean";
    store.setObject(true, QStringLiteral("hideInDock"));
    store.setObject(true, QStringLiteral("org.example.Other.hideDockIcon"));
    store.removeObject(FKSystemInformation::hideDockIconKey());
    EXPECT_FALSE(FKSystemInformation::shoudDockIconBeHidden(store)) << "other keys do not count";
    EXPECT_TRUE(FKSystemInformation::shoudDockIconBeHidden(store, QStringLiteral("org.example.Other")));
}
