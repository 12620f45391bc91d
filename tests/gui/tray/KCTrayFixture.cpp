/*
 * Builds the tray application's collaborators for each test and drives the tray through them:
 * in-memory defaults and keychain, a local fake account service, recording fakes for
 * notifications, alerts and opened pages, and fake timers. SetUp creates the log, the service, the
 * helper-tool client, the account store and the account manager in that order, because each later
 * one takes references to earlier ones. launch then builds the AppDelegate from these and records
 * the tray item it registers in itemService. Tests push statuses into the client with showStatus,
 * and they read or click the tray through the process-wide panel of KCTrayPanel.
 */
#include "KCTrayFixture.h"

#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCHTTPUtils.h"
#include "KCDaemonVocabulary.h"
#include "KCTimerSource.h"
#include "KCTrayPanel.h"
#include "KCTrayIcon.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

const QString KCTrayFixture::Alice = QStringLiteral("alice@example.com");
const QString KCTrayFixture::Password = QStringLiteral("pw+&");

void KCTrayFixture::SetUp()
{
    // The log and the report folder both live under this temporary folder, so setup stops here if
    // it could not be created.
    ASSERT_TRUE(folder.isValid());
    KCAppLog::setUp({QDir(folder.path()).filePath(QStringLiteral("log")), false});
    // The service must be listening before its baseURL is read, both for the global base URL and
    // for the account manager below.
    ASSERT_TRUE(service.listen());
    KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
    HelperToolClient::Environment environment(center, standardDefaults, KCTimerSource::system());
    environment.appVersion = QStringLiteral("3.9.0 (39000)");
    environment.services.vncListeningPort = [] { return quint16(5900); };
    environment.services.sshdListeningPort = [] { return quint16(22); };
    client = std::make_unique<HelperToolClient>(environment);
    store = std::make_unique<KCAccountStore>(sharedDefaults, standardDefaults, keychain);
    KCAccountDevice device;
    device.macAddress = [] { return QStringLiteral("001A2B3C4D5E"); };
    device.computerName = [] { return QStringLiteral("Test Machine"); };
    device.hostnameCandidates = [] { return QStringList{QStringLiteral("testmachine")}; };
    device.operatingSystemVersion = [] { return QStringLiteral("12.0.0"); };
    device.applicationName = QStringLiteral("Kovra Connect");
    device.applicationVersion = QStringLiteral("3.9.0");
    // The client and the manager refer to each other, so the manager is given to the client on the
    // next line, once both exist.
    accounts = std::make_unique<KCUserAccountManager>(
        KCUserAccountManager::Environment{*store, *client, center, timers, device, service.baseURL(), &alerts});
    client->setAccountManager(accounts.get());
    pages.userGuide = QUrl(QStringLiteral("https://www.kovra.test/guide"));
    pages.privacyPolicy = QUrl(QStringLiteral("https://www.kovra.test/privacy"));
    pages.manageAccount = QUrl(QStringLiteral("https://www.kovra.test/account"));
    pages.createAccount = QUrl(QStringLiteral("https://www.kovra.test/join"));
    pages.helpBase = QUrl(QStringLiteral("https://www.kovra.test/help/"));
    pages.supportEmail = QStringLiteral("support@kovra.test");
    // The record of shown alerts belongs to the class, not to the alerts member, so it is cleared
    // here; otherwise a test would see alerts from earlier tests.
    KCWidgetAlertPresenter::clearShown();
}

void KCTrayFixture::TearDown()
{
    // The delegate is ended first, so that it still has the log and the global base URL while it
    // shuts down.
    delegate.reset();
    KCAppLog::tearDown();
    KCHTTPUtils::setAccountServiceBaseURL(QString());
}

void KCTrayFixture::storeAccount(const QString &account, qint64 authType)
{
    keychain.setPassword(account, Password);
    // The keychain entry and the current account's ID and auth type are written before load, so
    // the store finds a signed-in account.
    sharedDefaults.setObjects({{KCCurrentKovraIDKey, account}, {KCAuthTypeKey, authType}});
    bool loaded = false;
    store->load([&loaded] { loaded = true; });
    // load reports through its callback. The loop turns for up to 10 s until the callback has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 10000));
}

void KCTrayFixture::launch(const std::function<void(AppDelegate::Environment &)> &adjust)
{
    // Every outside effect is recorded instead of performed: URLs go to opened, relaunch paths go
    // to relaunched, and terminations are counted. probeScreenSharing answers at once with
    // screenSharingRunning.
    AppDelegate::Environment environment{
        .accounts = *accounts,
        .daemon = *client,
        .center = center,
        .standardDefaults = standardDefaults,
        .timers = timers,
        .alerts = alerts,
        .windows = windows,
        .pages = pages,
        .openUrl = [this](const QUrl &url) { opened.append(url); },
        .notifications = &notifications,
        .relaunch = [this](const QString &path) { relaunched.append(path); },
        .terminate = [this] { ++terminated; },
        .probeScreenSharing = [this](QObject *, std::function<void(bool)> done) { done(screenSharingRunning); },
        .reportFolder = QDir(folder.path()).filePath(QStringLiteral("reports")),
        .operatingSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
    };
    // adjust may change any field before the delegate takes the environment by move.
    if (adjust)
        adjust(environment);
    // The panel outlives each test and keeps the items of earlier ones. The count is taken first,
    // and the new item is the last entry once the count grows.
    const QStringList before = KCTrayPanel::panel().registeredItems();
    delegate = std::make_unique<AppDelegate>(std::move(environment));
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitFor([&] { return KCTrayPanel::panel().registeredItems().size() > before.size(); }, 20000))
        << "the tray item never registered with the panel";
    itemService = KCTrayPanel::panel().registeredItems().last();
}

QVariantMap KCTrayFixture::daemonSettings(qint64 mode, const QString &address)
{
    // The mapped ports hold one entry, Alice on 40022. The UUID, custom address and custom port
    // are fixed, so only the mode and the external address vary.
    return {{KCDaemonStatusPortMapping, KCDaemonStatusPortMappingSuccessful},
            {KCDaemonStatusExternalIPAddress, address},
            {KCDaemonSettingsUUID, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
            {KCDaemonStatusMappedPorts, QVariantMap{{Alice, 40022}}},
            {KCDaemonStatusSettings, QVariantMap{{KCDaemonSettingsManualMode, mode}, {KCDaemonSettingsUseSSH, false},
                                                  {KCDaemonSettingsCustomAddress, QStringLiteral("198.51.100.9")},
                                                  {KCDaemonSettingsCustomPort, 5901}}}};
}

void KCTrayFixture::showStatus(qint64 status, qint64 mode)
{
    // The spy is attached before either change, so no emission is missed.
    QSignalSpy updated(delegate.get(), &AppDelegate::statusUpdated);
    // Each of the two changes is shown once, the second last.
    client->helperToolStatusChanged(daemonSettings(mode));
    client->setStatus(status);
    // One statusUpdated is expected per change, two in all, within 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() >= 2; }, 5000)) << "the tray never showed status " << status;
    // An animation's first frame is set on the next turn of the loop.
    QCoreApplication::processEvents();
}

std::optional<KCFakeStatusNotifierWatcher::Item> KCTrayFixture::panelItem()
{
    return KCTrayPanel::panel().readItem(itemService);
}

std::optional<KCFakeStatusNotifierWatcher::MenuEntry> KCTrayFixture::panelMenu()
{
    const auto item = panelItem();
    // Gives nullopt when the item can no longer be read.
    return item ? KCTrayPanel::panel().readMenu(*item) : std::nullopt;
}

bool KCTrayFixture::clickInPanel(const QString &label)
{
    const auto item = panelItem();
    const auto menu = item ? KCTrayPanel::panel().readMenu(*item) : std::nullopt;
    const KCFakeStatusNotifierWatcher::MenuEntry *entry = menu ? menu->find(label) : nullptr;
    // Returns false when the item, the menu or an entry with this label is missing. Otherwise it
    // returns the panel's click result, using the entry's id.
    return entry && KCTrayPanel::panel().click(*item, entry->id);
}

QString KCTrayFixture::log() const
{
    // Everything logged under the folder's log file since SetUp.
    return KCAppLog::contentWithMaxSize(-1);
}
