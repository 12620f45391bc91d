/*
 * Builds, inside the test process, everything the sign-in windows need. An account manager runs on
 * in-memory stores and a daemon identity that answers at once, and the Apple and Google sign-ins
 * talk to the fake service and OAuth provider. Every URL the sign-ins open passes through open(),
 * which records it and may let the test browser follow it. Apple callbacks the browser reaches
 * come back to appleHandler, which validates them with the Apple sign-in and signs in through the
 * manager. The constructor sets up the log and the service URL, and the destructor undoes both.
 */
#include "KCSignInTestWorld.h"

#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCHTTPUtils.h"
#include "KCSignInErrorText.h"
#include "KCTimerSource.h"

#include <QTest>

#include <gtest/gtest.h>

// URLs the browser receives while appleHandler is still null are dropped. appleHandler is created
// last in the constructor.
KCSignInTestWorld::KCSignInTestWorld()
    : browser([this](const QUrl &url) {
        if (appleHandler)
            appleHandler->open({url});
    })
{
    KCAppLog::setUp({_logs.path(), false});
    // A listen failure is reported as a test failure, but construction carries on, so the test
    // itself still runs and fails.
    if (!service.listen() || !provider.listen())
        ADD_FAILURE() << "the fake service or the fake OAuth provider did not listen";
    KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
    store = std::make_unique<KCAccountStore>(sharedDefaults, standardDefaults, keychain);
    bool loaded = false;
    store->load([&loaded] { loaded = true; });
    // load completes through its callback. The manager built next reads the store, so the
    // constructor waits up to 10 s for it.
    if (!QTest::qWaitFor([&loaded] { return loaded; }, 10000))
        ADD_FAILURE() << "the account store did not load";
    KCAccountDevice device;
    device.macAddress = [] { return QStringLiteral("001A2B3C4D5E"); };
    device.computerName = [] { return QStringLiteral("Kitchen PC"); };
    accounts = std::make_unique<KCUserAccountManager>(
        KCUserAccountManager::Environment{*store, daemon, center, KCTimerSource::system(), device, service.baseURL(), &alerts, std::nullopt});
    // Both sign-ins open their pages through open(), so every URL is recorded in the same list.
    const auto opener = [this](const QUrl &url) { return open(url); };
    apple = std::make_unique<KCSignInWithApple>(KCSignInWithApple::Environment{QUrl(service.origin()), opener});
    google = std::make_unique<KCGoogleSignIn>(KCGoogleSignIn::Environment{
        {provider.clientID, provider.url(KCFakeOAuthProvider::AuthorizationPath), provider.url(KCFakeOAuthProvider::TokenPath),
         provider.url(KCFakeOAuthProvider::UserInfoPath)},
        opener});
    // The handler validates through the Apple sign-in built above, so a callback is checked the
    // same way as in the windows.
    appleHandler = std::make_unique<KCTestAppleCallbackHandler>(
        [this](const QUrl &callback, KCTestAppleCallbackHandler::Validated done) { apple->validateSignIn(callback, std::move(done)); }, *accounts,
        center);
    KCWidgetAlertPresenter::clearShown();
}

KCSignInTestWorld::~KCSignInTestWorld()
{
    // The Google sign-in is destroyed here, while the application log is still set up. The other
    // members go later, in reverse order of declaration.
    google.reset();
    KCAppLog::tearDown();
    KCHTTPUtils::setAccountServiceBaseURL(QString());
}

KCSignInContext KCSignInTestWorld::context()
{
    // The create-account and reset-password links use a .invalid host. The support request only
    // counts.
    return {*accounts,
            center,
            *apple,
            *google,
            QUrl(QStringLiteral("https://www.kovra.invalid/account/create")),
            QUrl(QStringLiteral("https://www.kovra.invalid/account/reset-password")),
            [this](const QUrl &url) { return open(url); },
            [this] { ++supportRequests; }};
}

bool KCSignInTestWorld::open(const QUrl &url)
{
    opened.append(url);
    if (browserFollows && (url.host() == QLatin1String("127.0.0.1")))
        browser.open(url, [this](const KCTestBrowser::Visit &visit) { visits.append(visit); });
    return true;
}

// Password first, then the shared defaults a sign-in writes, then a reload, so the store reflects
// the new account before the call returns. The reload waits up to 10 s.
void KCSignInTestWorld::storeAccount(const QString &account, const QString &password, qint64 authType)
{
    keychain.setPassword(account, password);
    store->writeSharedDefaults({{KCCurrentKovraIDKey, account}, {KCKovraIDUnverifiedKey, false}, {KCAuthTypeKey, authType}});
    bool loaded = false;
    store->load([&loaded] { loaded = true; });
    if (!QTest::qWaitFor([&loaded] { return loaded; }, 10000))
        ADD_FAILURE() << "the account store did not load";
}

// count is the total number of visits, not the number of new ones. Callers add the visits they
// already had before waiting.
bool KCSignInTestWorld::waitForBrowser(int count)
{
    return QTest::qWaitFor([this, count] { return visits.size() >= count; }, 20000);
}

QString KCSignInTestWorld::log() const
{
    return KCAppLog::contentWithMaxSize(-1);
}
