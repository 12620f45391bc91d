// The daemon client as the tray application uses it, on a private system bus with a stand-in
// daemon that records every call: the status it shows for each daemon status, the router and
// address texts, settings sent once per change, the account handed over and taken back, and the
// daemon's call-backs about a rejected account.

#include "HelperToolClient.h"
#include "KCAccountStore.h"
#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCDaemonVocabulary.h"
#include "KCFakeAccountService.h"
#include "KCFakeHelperToolDaemon.h"
#include "KCHTTPUtils.h"
#include "KCMemoryDefaultsStore.h"
#include "KCMemoryUserKeychain.h"
#include "KCNotificationCenter.h"
#include "KCTimerSource.h"
#include "KCUserAccountManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The password mixes + and &, which form and URL encodings treat specially; the hand-over test
// expects the daemon's second argument to equal it exactly.
const QString Alice = QStringLiteral("alice@example.com");
const QString Password = QStringLiteral("pw+&");
// Every status from daemonStatus carries this identifier, and the first test expects the client to
// have copied it into standardDefaults.
const QString UUID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Builds a status map shaped like the daemon's reports: the mapping result, the external address,
// UUID, Alice mapped to port 40022, and a nested settings map with manual mode (2 unless given)
// and secure shell off. Router info is inserted only when the QString is not null, so a null one
// leaves the key out while an empty one sends it empty; the router test expects both to read as
// N/A.
QVariantMap daemonStatus(const QString &mapping, const QString &address, qint64 mode = 2, const QString &routerInfo = {})
{
    QVariantMap settings{{KCDaemonSettingsManualMode, mode}, {KCDaemonSettingsUseSSH, false}};
    if (!routerInfo.isNull())
        settings.insert(KCDaemonSettingsRouterInfo, routerInfo);
    return {{KCDaemonStatusPortMapping, mapping},
            {KCDaemonStatusExternalIPAddress, address},
            {KCDaemonSettingsUUID, UUID},
            {KCDaemonStatusMappedPorts, QVariantMap{{Alice, 40022}}},
            {KCDaemonStatusSettings, settings}};
}

class HelperToolClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KC_REQUIRE_ROOT_FOR_BUS();
        ASSERT_TRUE(logs.isValid());
        // The log goes to the temporary directory so that log() can search what the client wrote;
        // TearDown closes the log before the fixture's members, the directory among them, are
        // destroyed.
        KCAppLog::setUp({logs.path(), false});
        ASSERT_TRUE(bus.start()) << bus.error().toStdString();
        ASSERT_TRUE(service.listen());
        // The base URL is process-wide, which is why TearDown clears it again.
        KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
        daemon = std::make_unique<KCFakeHelperToolDaemon>(bus, QStringLiteral("3.9.0"));
        daemon->status = daemonStatus(KCDaemonStatusPortMappingSuccessful, QStringLiteral("203.0.113.7"));
        ASSERT_TRUE(daemon->start());

        // These values show up in the checks: appVersion as the version info in each settings
        // change, the sshd port 2222 on the second line of the external info, and each signed-out
        // notification's title in notifications.
        HelperToolClient::Environment environment(center, standardDefaults, KCTimerSource::system());
        environment.appVersion = QStringLiteral("3.9.0 (39000)");
        environment.services.vncListeningPort = [] { return quint16(5900); };
        environment.services.sshdListeningPort = [] { return quint16(2222); };
        environment.showSignedOutNotification = [this](const QString &title, const QString &) { notifications.append(title); };
        client = std::make_unique<HelperToolClient>(environment);
        store = std::make_unique<KCAccountStore>(sharedDefaults, standardDefaults, keychain);
        KCAccountDevice device;
        device.macAddress = [] { return QStringLiteral("001A2B3C4D5E"); };
        accounts = std::make_unique<KCUserAccountManager>(
            KCUserAccountManager::Environment{*store, *client, center, KCTimerSource::system(), device, service.baseURL()});
        client->setAccountManager(accounts.get());
    }

    void TearDown() override
    {
        KCAppLog::tearDown();
        KCHTTPUtils::setAccountServiceBaseURL(QString());
    }

    // Puts a signed-in account into the stores, as a sign-in leaves it.
    void storeAccount()
    {
        // With the password in the keychain and the current id in the shared defaults, the store's
        // load finds a signed-in account; the wait ends when the load call-back runs, or fails
        // after 10 s.
        keychain.setPassword(Alice, Password);
        sharedDefaults.setObjects({{KCCurrentKovraIDKey, Alice}, {KCAuthTypeKey, qint64(1)}});
        bool loaded = false;
        store->load([&loaded] { loaded = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 10000));
    }

    // Collects, in call order, the first argument as text of every recorded daemon call to that
    // member; for a hand-over that argument is the account name, and with no matching call the
    // list is empty.
    QStringList callsTo(const QString &method) const
    {
        QStringList arguments;
        for (const QDBusMessage &call : daemon->calls) {
            if (call.member() == method)
                arguments.append(call.arguments().value(0).toString());
        }
        return arguments;
    }

    QString log() const { return KCAppLog::contentWithMaxSize(-1); }

    QTemporaryDir logs;
    KCPrivateSystemBus bus;
    std::unique_ptr<KCFakeHelperToolDaemon> daemon;
    KCFakeAccountService service;
    KCNotificationCenter center;
    KCMemoryDefaultsStore sharedDefaults;
    KCMemoryDefaultsStore standardDefaults;
    KCMemoryUserKeychain keychain;
    std::unique_ptr<HelperToolClient> client;
    std::unique_ptr<KCAccountStore> store;
    std::unique_ptr<KCUserAccountManager> accounts;
    QStringList notifications;
};

} // namespace

TEST_F(HelperToolClientTest, EveryDaemonStatusBecomesTheApplicationsStatus)
{
    storeAccount();
    const struct {
        const char *mapping;
        const char *address;
        qint64 mode;
        qint64 status;
    } cases[] = {
        {"KCDaemonStatusPortMappingSuccessful", "203.0.113.7", 2, 4},
        {"KCDaemonStatusPortMappingFailed", "203.0.113.7", 2, 5},
        {"KCDaemonStatusPortMappingUnavailable", "203.0.113.7", 2, 6},
        {"KCDaemonStatusPortMappingDisabledOnRouter", "203.0.113.7", 2, 7},
        {"KCDaemonStatusPortMappingDoubleNAT", "203.0.113.7", 2, 8},
        {"KCDaemonStatusPortMappingSystemError", "203.0.113.7", 2, 9},
        {"KCDaemonStatusPortMappingUsingManualSetting", "203.0.113.7", 1, 10},
        {"KCDaemonStatusPortMappingMissingPublicIP", "0.0.0.0", 2, 11},
        {"KCDaemonStatusPortMappingMissingPublicIP", "0.0.0.0", 1, 10},
        {"KCDaemonStatusPortMappingTimeout", "203.0.113.7", 2, 13},
        {"KCDaemonStatusPortMappingServiceNotRunning", "203.0.113.7", 2, 14},
        {"KCDaemonStatusPortMappingUnknownError", "203.0.113.7", 2, 15},
        {"KCDaemonStatusNoRouter", "203.0.113.7", 2, 16},
        {"KCDaemonStatusNATTraversal", "203.0.113.7", 2, 17},
        {"KCDaemonStatusPortMappingInitializing", "203.0.113.7", 2, 3},
        {"KCDaemonStatusPortMappingAlreadyRegistered", "203.0.113.7", 2, 0},
        {"", "203.0.113.7", 2, 0},
        // A shared address wins over whatever the mapping says.
        {"KCDaemonStatusPortMappingSuccessful", "100.64.0.1", 2, 12},
        {"KCDaemonStatusPortMappingFailed", "100.127.255.255", 2, 12},
        {"KCDaemonStatusPortMappingSuccessful", "100.128.0.1", 2, 4},
        {"KCDaemonStatusPortMappingSuccessful", "99.64.0.1", 2, 4},
        {"KCDaemonStatusPortMappingSuccessful", "not an address", 2, 4},
    };
    // The last three rows all give 4 in a row, yet each still counts, because the count after the
    // loop must equal the number of rows.
    QSignalSpy posted(&center, &KCNotificationCenter::portMappingStatusChanged);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mapping) + " " + c.address);
        client->helperToolStatusChanged(daemonStatus(QString::fromLatin1(c.mapping), QString::fromLatin1(c.address), c.mode));
        EXPECT_EQ(client->status(), c.status);
    }
    EXPECT_EQ(posted.size(), qsizetype(std::size(cases)));

    // Signed out, every status is "not signed in".
    keychain.setPassword(Alice, QString());
    // With the password cleared and the current id removed there is no signed-in account, so even
    // a successful mapping reads as not signed in.
    sharedDefaults.removeObject(KCCurrentKovraIDKey);
    client->helperToolStatusChanged(daemonStatus(KCDaemonStatusPortMappingSuccessful, QStringLiteral("203.0.113.7")));
    EXPECT_EQ(client->status(), PortMappingStatusNotSignedIn);
    // The identifier is noted in the application's defaults.
    EXPECT_EQ(standardDefaults.objectForKey(KCDaemonSettingsUUID).toString(), UUID);
}

// Setting the same status twice posts it twice but writes its log line only once. The manual-mode
// report then logs the external address, an empty custom address because the settings hold none,
// and port 40022 taken from Alice's entry in the mapped ports.
TEST_F(HelperToolClientTest, TheSameStatusIsPostedAgainButLoggedOnce)
{
    storeAccount();
    QSignalSpy posted(&center, &KCNotificationCenter::portMappingStatusChanged);
    client->setStatus(PortMappingStatusWorking);
    client->setStatus(PortMappingStatusWorking);
    EXPECT_EQ(posted.size(), 2);
    EXPECT_EQ(log().count(QStringLiteral("Helper Status: Working, External info:")), 1);
    client->helperToolStatusChanged(daemonStatus(KCDaemonStatusPortMappingUsingManualSetting, QStringLiteral("203.0.113.7"), 1));
    EXPECT_TRUE(log().contains(QStringLiteral("Helper Status: Using manual configuration, External address: 203.0.113.7, Custom address: , Port: 40022")))
        << log().toStdString();
}

// Router info is split at commas into manufacturer, router address and hardware address, and each
// missing or empty part reads N/A on its own. Text without a comma is taken whole as the
// manufacturer.
TEST_F(HelperToolClientTest, RouterAndAddressTextsFallBackPartByPart)
{
    const struct {
        const char *routerInfo; // null: absent
        const char *text;
    } cases[] = {
        {nullptr, "Manufacturer: N/A\nIP Address: N/A\nHardware Address: N/A"},
        {"", "Manufacturer: N/A\nIP Address: N/A\nHardware Address: N/A"},
        {"Fendrel Router", "Manufacturer: Fendrel Router\nIP Address: N/A\nHardware Address: N/A"},
        {"Fendrel,192.168.77.1,", "Manufacturer: Fendrel\nIP Address: 192.168.77.1\nHardware Address: N/A"},
        {"Fendrel,192.168.77.1,aa:bb:cc:dd:ee:ff", "Manufacturer: Fendrel\nIP Address: 192.168.77.1\nHardware Address: aa:bb:cc:dd:ee:ff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.routerInfo ? c.routerInfo : "absent");
        client->helperToolStatusChanged(daemonStatus(KCDaemonStatusPortMappingSuccessful, QStringLiteral("203.0.113.7"), 2,
                                                     c.routerInfo ? QString::fromLatin1(c.routerInfo) : QString()));
        EXPECT_EQ(client->formattedRouterInfo(), QString::fromLatin1(c.text));
    }
    storeAccount();
    // The custom address replaces the external one, and with secure shell on, (SSH) follows the
    // address and Alice's port.
    QVariantMap manual = daemonStatus(KCDaemonStatusPortMappingUsingManualSetting, QStringLiteral("203.0.113.7"), 1);
    QVariantMap settings = manual.value(KCDaemonStatusSettings).toMap();
    settings.insert(KCDaemonSettingsCustomAddress, QStringLiteral("vnc.example.org"));
    settings.insert(KCDaemonSettingsUseSSH, true);
    manual.insert(KCDaemonStatusSettings, settings);
    client->helperToolStatusChanged(manual);
    EXPECT_TRUE(client->formattedExternalInfo().startsWith(QStringLiteral("vnc.example.org:40022 (SSH)\n")))
        << client->formattedExternalInfo().toStdString();
    // The second line ends with the sshd port from the environment, so everything after its first
    // colon must be 2222.
    EXPECT_EQ(client->formattedExternalInfo().section(QLatin1Char('\n'), 1, 1).section(QLatin1Char(':'), 1), QStringLiteral("2222"));
}

// Two identical changes make one userSettingsChanged call, whose map also carries the app version
// and an empty keyboard locale. A change the daemon refuses is reported as false through
// userSettingsSent. Repeating that same value afterwards sends it again instead of treating it as
// already delivered.
TEST_F(HelperToolClientTest, EachDistinctSettingsChangeGoesOutOnceAndAFailedOneAgain)
{
    QSignalSpy sent(client.get(), &HelperToolClient::userSettingsSent);
    client->setPreventComputerFromSleeping(true);
    client->setPreventComputerFromSleeping(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 1; }, 10000));
    EXPECT_EQ(callsTo(QStringLiteral("userSettingsChanged")).size(), 1);
    const QVariantMap change = qdbus_cast<QVariantMap>(daemon->calls.last().arguments().value(0));
    EXPECT_TRUE(change.value(KCDaemonSettingsPreventSleep).toBool());
    EXPECT_EQ(change.value(KCDaemonSettingsVersionInfo).toString(), QStringLiteral("3.9.0 (39000)"));
    EXPECT_EQ(change.value(KCDaemonSettingsLastKeyboardLocale).toString(), QString());

    daemon->refuseWith = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    client->setPreventComputerFromSleeping(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 2; }, 10000));
    EXPECT_FALSE(sent.last().first().toBool());
    daemon->refuseWith.clear();
    client->setPreventComputerFromSleeping(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 3; }, 10000));
    EXPECT_TRUE(sent.last().first().toBool()) << "after a failure the same change goes out again";

    // Manual mode without an address or port, secure shell on: the empty address and port 22.
    client->helperToolStatusChanged(daemonStatus(KCDaemonStatusPortMappingSuccessful, QStringLiteral("203.0.113.7")));
    QVariantMap ssh = client->settings();
    QVariantMap settings = ssh.value(KCDaemonStatusSettings).toMap();
    settings.insert(KCDaemonSettingsUseSSH, true);
    ssh.insert(KCDaemonStatusSettings, settings);
    client->helperToolStatusChanged(ssh);
    client->setManualMode(std::nullopt, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 4; }, 10000));
    const QVariantMap manual = qdbus_cast<QVariantMap>(daemon->calls.last().arguments().value(0));
    EXPECT_EQ(manual.value(KCDaemonSettingsCustomAddress).toString(), QString());
    EXPECT_EQ(manual.value(KCDaemonSettingsCustomPort).toLongLong(), 22);
    EXPECT_EQ(manual.value(KCDaemonSettingsManualMode).toLongLong(), 1);
    EXPECT_TRUE(manual.value(KCDaemonSettingsUseSSH).toBool());
}

// By the time helperToolSignInFinished fires, the sign-in call-back has already reported success.
// The daemon has also received exactly one hand-over, with Alice and her password as its two
// arguments.
TEST_F(HelperToolClientTest, TheAccountIsHandedOverAfterSignInAndTakenBackAfterSignOut)
{
    client->init();
    QSignalSpy handedOver(client.get(), &HelperToolClient::helperToolSignInFinished);
    QSignalSpy takenBack(client.get(), &HelperToolClient::helperToolSignOutFinished);
    bool signedIn = false;
    accounts->signIn(Alice, Password, [&](bool success, qint64, const std::optional<KCError> &, const KCUserAccountManager::Reply &) {
        signedIn = success;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOver.size() == 1; }, 20000));
    EXPECT_TRUE(signedIn);
    EXPECT_TRUE(handedOver.first().first().toBool());
    EXPECT_EQ(callsTo(QStringLiteral("addKovraConnectAccount")), QStringList{Alice});
    EXPECT_EQ(daemon->calls.last().arguments().value(1).toString(), Password);

    bool signedOut = false;
    // Signing out takes the account back with one removeKovraConnectAccount call and leaves the
    // client in the not-signed-in status.
    accounts->signOut([&](bool success, const std::optional<KCError> &, const KCUserAccountManager::Reply &) { signedOut = success; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return takenBack.size() == 1; }, 20000));
    EXPECT_TRUE(signedOut);
    EXPECT_EQ(callsTo(QStringLiteral("removeKovraConnectAccount")), QStringList{Alice});
    EXPECT_EQ(client->status(), PortMappingStatusNotSignedIn);

    // A sign-out of every device leaves the daemon's copy where it is.
    center.postUserAccountManagerSettingsChanged({{KCSignedInKey, false}, {KCDefaultsKey, QVariantMap()}});
    EXPECT_EQ(callsTo(QStringLiteral("removeKovraConnectAccount")).size(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("userAccountManager - skip helper-tool sign out because kovraID is empty")));
}

// With the daemon failing account calls, two hand-overs in a row make a single daemon call. The
// refusal then signs the account out, with exactly one signout.php request and one settings-change
// post.
TEST_F(HelperToolClientTest, AHandOverTheDaemonRefusesSignsTheAccountOut)
{
    storeAccount();
    daemon->accountCallsSucceed = false;
    QSignalSpy handedOver(client.get(), &HelperToolClient::helperToolSignInFinished);
    QSignalSpy changes(&center, &KCNotificationCenter::userAccountManagerSettingsChanged);
    client->signInWithHelperTool(Alice, Password);
    client->signInWithHelperTool(Alice, Password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOver.size() == 1 && changes.size() == 1; }, 20000));
    EXPECT_EQ(callsTo(QStringLiteral("addKovraConnectAccount")).size(), 1) << "one hand-over at a time";
    EXPECT_FALSE(accounts->isSignedIn());
    EXPECT_EQ(service.requests(QStringLiteral("/computer/signout.php")).size(), 1);
}

TEST_F(HelperToolClientTest, TheDaemonsAccountErrorsSignOutOrHandTheAccountOverAgain)
{
    const struct {
        const char *name;
        const char *account;
        qint64 code;
        bool signsOut;
        bool notifies;
        bool handsOver;
    } cases[] = {
        {"another account", "bob@example.com", 20, false, false, false},
        {"wrong password", "Alice@Example.com", 20, true, true, false},
        {"computer unregistered", "alice@example.com", 29, true, false, false},
        {"anything else", "alice@example.com", 25, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row signs in again, since earlier rows sign out, and clears the recorded calls and
        // notifications. Sign-out requests to the service accumulate, so only their growth is
        // compared.
        storeAccount();
        daemon->calls.clear();
        notifications.clear();
        const qsizetype signOutsBefore = service.requests(QStringLiteral("/computer/signout.php")).size();
        client->helperToolStatusChanged(daemonStatus(KCDaemonStatusPortMappingSuccessful, QStringLiteral("203.0.113.7")));
        HelperToolConnection &connection = *client;
        // The call-back arrives as the daemon sends it.
        struct Caller : HelperToolConnection {
            // kovraIdError is protected, but a class derived from HelperToolConnection may name it
            // as &Caller::kovraIdError and call it through that member pointer on any
            // HelperToolConnection. The call stays virtual, so the client's own handler runs.
            static void call(HelperToolConnection &target, const QString &account, const KCError &error)
            {
                (target.*(&Caller::kovraIdError))(account, error);
            }
        };
        // Counting before and after isolates this row's reaction from earlier rows' log lines.
        const qsizetype answered = log().count(QStringLiteral("kovraIdError: "));
        Caller::call(connection, QString::fromLatin1(c.account), KCError{KCDaemonErrorDomain, c.code, {}});
        // Another account's error is dropped at once; the others are acted on.
        EXPECT_EQ(log().count(QStringLiteral("kovraIdError: ")) - answered, c.signsOut || c.handsOver ? 1 : 0);
        if (c.signsOut) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !accounts->isSignedIn(); }, 20000));
        }
        if (c.handsOver) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return callsTo(QStringLiteral("addKovraConnectAccount")).size() == 1; }, 20000));
        }
        EXPECT_EQ(service.requests(QStringLiteral("/computer/signout.php")).size() - signOutsBefore, c.signsOut ? 1 : 0);
        EXPECT_EQ(notifications.size(), c.notifies ? 1 : 0);
        EXPECT_EQ(callsTo(QStringLiteral("addKovraConnectAccount")).size(), c.handsOver ? 1 : 0);
    }
}
