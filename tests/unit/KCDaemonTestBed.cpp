/*
 * Builds the faked surroundings a daemon under test runs in. The constructor fills in the network
 * sources and a temporary file-system root. environment() hands the daemon pointers into the bed's
 * own members, and the helpers then change that world while the daemon runs. Since the environment
 * holds raw pointers, a bed must outlive every daemon started from it.
 */
#include "KCDaemonTestBed.h"

#include "KCDaemonKeychainAccess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QByteArray EthernetAddress = QByteArray::fromHex("001a2b3c4d5e");

} // namespace

KCDaemonTestBed::KCDaemonTestBed()
{
    // Member initializers have already run, so globalIPv4 here is the default route declared with
    // the member.
    sources.addInterface(QStringLiteral("eth0"), QStringLiteral("192.168.1.23"), EthernetAddress);
    sources.addDevice(QStringLiteral("eth0"), 2, true, false, EthernetAddress);
    sources.defaultRoute = globalIPv4;
    sources.kernelHostName = QStringLiteral("office");

    QDir().mkpath(root.path() + QStringLiteral("/etc"));
    QFile osRelease(root.path() + QStringLiteral("/etc/os-release"));
    // If the file cannot be opened the bed goes on without it, and the daemon finds no release
    // file under its root.
    if (osRelease.open(QIODevice::WriteOnly))
        osRelease.write("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n");
}

KCDaemonEnvironment KCDaemonTestBed::environment()
{
    KCDaemonEnvironment env;
    env.store = &store;
    env.keychain = &keychain;
    env.hardwareIdentity = &hardware;
    env.timerSource = &timers;
    env.serviceManager = &serviceManager;
    env.portMapperFactory = &mappers;
    env.client = &client;
    env.listener = &listener;
    env.power = &power;
    env.fileSystemRoot = root.path();
    // Runs when the daemon creates its system information, so the names and IPv4 state it sees are
    // the bed's values at that moment, not at environment() time. The store is moved into the
    // system information; dynamicStore keeps a raw pointer that is valid only while that object
    // lives.
    env.createSystemInformation = [this](KCDaemonSystemInformationDelegate *delegate) {
        auto configurationStore = std::make_unique<KCFakeDynamicStore>();
        configurationStore->setComputerName(computerName);
        configurationStore->setLocalHostName(localHostName);
        configurationStore->setGlobalIPv4State(globalIPv4);
        dynamicStore = configurationStore.get();
        return std::make_unique<KCDaemonSystemInformation>(delegate, std::move(configurationStore), sources.sources());
    };
    return env;
}

void KCDaemonTestBed::addAccount(const QString &account, const QString &password)
{
    // ASSERT_TRUE returns only from this helper, so the calling test keeps running after a failed
    // add.
    ASSERT_TRUE(KCDaemonKeychainAccessAddAccount(keychain, store, account, password));
}

KCFakePortMapper *KCDaemonTestBed::mapperFor(KCDaemonApplicationMain &daemon, const QString &account)
{
    const auto found = daemon.kcServices().find(account);
    if (found == daemon.kcServices().end())
        return nullptr;
    // The cast relies on every mapper in the daemon coming from the bed's fake factory.
    return static_cast<KCFakePortMapper *>(found->second.portMapper());
}

void KCDaemonTestBed::moveToRouter(const QString &router, const QString &localAddress, const QString &interfaceName)
{
    // The old interface list is dropped, so the machine has exactly one interface afterwards.
    sources.interfaceAddressList.clear();
    sources.addInterface(interfaceName, localAddress, EthernetAddress);
    globalIPv4 = KCGlobalIPv4State{router, interfaceName, 2};
    sources.defaultRoute = globalIPv4;
    // Needs a daemon already started from this bed, since dynamicStore is null until then.
    dynamicStore->setGlobalIPv4State(globalIPv4);
    dynamicStore->notify(KCDynamicStoreKey::GlobalIPv4);
}

void KCDaemonTestBed::processQueuedCalls()
{
    QCoreApplication::processEvents();
}
