/*
 * Builds the application's client objects for a test on memory stores, a fake machine and two
 * loopback listeners, and records what the windows ask of the shell and the browser. The
 * constructor wires the daemon client first, then the account store, then the account manager,
 * which is handed both and given back to the daemon client; the local services come last. The
 * environment() method bundles these with recording callbacks for a window. storeAccount() fills
 * the keychain and shared defaults and then blocks until the store has reloaded from them.
 */
#include "KCGuideTestClients.h"

#include "KCAccountTypes.h"
#include "KCTimerSource.h"

#include <QTest>

KCGuideTestClients::KCGuideTestClients(const QString &serviceBaseURL)
{
    // The listener's port is bound in its constructor, so the number is known here even though
    // nothing listens yet.
    machine.tcpPorts.insert(QStringLiteral("vnc-server"), vncServer.port());
    machine.sshListener = QString::number(sshServer.port());
    // Built after the ports are filled in, from the fake machine's sources with "/" as the root.
    sources = FKSystemSources{machine.sources(), QStringLiteral("/"), nullptr};

    HelperToolClient::Environment environment(center, standardDefaults, KCTimerSource::system());
    environment.appVersion = QStringLiteral("3.9.0 (39000)");
    // These callbacks ask the listeners each time, so a test that calls vncServer.listen() later
    // flips isScreenSharingRunning from false to true.
    environment.services.vncListeningPort = [this] { return vncServer.port(); };
    environment.services.sshdListeningPort = [this] { return sshServer.port(); };
    environment.services.isScreenSharingRunning = [this] { return vncServer.isListening(); };
    environment.services.openSharingSettings = [this] { ++sharingSettingsOpened; };
    helper = std::make_unique<HelperToolClient>(environment);
    store = std::make_unique<KCAccountStore>(sharedDefaults, standardDefaults, keychain);
    KCAccountDevice device;
    device.macAddress = [] { return QStringLiteral("001A2B3C4D5E"); };
    device.computerName = [] { return QStringLiteral("Test Computer"); };
    device.hostnameCandidates = [] { return QStringList{QStringLiteral("test-computer")}; };
    device.operatingSystemVersion = [] { return QStringLiteral("12.0.0"); };
    device.applicationName = QStringLiteral("Kovra Connect");
    device.applicationVersion = QStringLiteral("3.9.0");
    // The manager refers to *store and *helper; the header declares them before accounts, so they
    // are destroyed after it.
    accounts = std::make_unique<KCUserAccountManager>(
        KCUserAccountManager::Environment{*store, *helper, center, KCTimerSource::system(), device, serviceBaseURL});
    helper->setAccountManager(accounts.get());
    services = std::make_unique<KCLocalServices>(sources);
}

KCGuideTestClients::~KCGuideTestClients()
{
    // The watcher reads the sources on its thread until it is gone.
    services.reset();
}

KCGuideEnvironment KCGuideTestClients::environment()
{
    // Each callback appends one entry, so a window that shows and then hides the tray item leaves
    // {true, false}.
    KCShellOperations shell{
        [this](bool show) { statusBarItemShown.append(show); },
        [this](bool hide) { dockIconHidden.append(hide); },
        [this](QWidget *) { ++menusShown; },
    };
    return KCGuideEnvironment{*helper, *accounts, center, *services, shell, QUrl(QStringLiteral("https://help.kovra.test/topics/")),
                              [this](const QUrl &url) {
                                  // Each URL is recorded, and the open is reported as successful.
                                  openedUrls.append(url);
                                  return true;
                              }};
}

void KCGuideTestClients::storeAccount(const QString &account, const QString &password, qint64 authType)
{
    keychain.setPassword(account, password);
    sharedDefaults.setObjects({{KCCurrentKovraIDKey, account}, {KCAuthTypeKey, authType}});
    bool loaded = false;
    // qWaitFor runs the event loop while it waits, which the load callback needs; after 10 s
    // qFatal ends the whole test run.
    store->load([&loaded] { loaded = true; });
    if (!QTest::qWaitFor([&] { return loaded; }, 10000))
        qFatal("the account store did not load");
}
