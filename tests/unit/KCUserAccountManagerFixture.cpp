/*
 * Implements the in-memory doubles and the fixture the account-manager tests run on. The scripted
 * keychain and daemon answer through zero-delay Qt timers, so their completions arrive on a later
 * turn of the event loop. waitFor drives that loop until a condition holds. SetUp points the
 * global HTTP helpers at the fake service and starts the two signal spies. createManager then
 * loads a fresh store from the defaults and keychain, and builds the manager from the fixture's
 * collaborators with a fixed device description.
 */
#include "KCUserAccountManagerFixture.h"

#include "KCHTTPUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

void KCScriptedUserKeychain::later(KCUserKeychainResult result, Completion done)
{
    // The timer uses the keychain as its context object, so the completion is dropped if the
    // keychain is destroyed before the next turn; result is captured by value.
    QTimer::singleShot(0, this, [result, done] { done(result); });
}

void KCScriptedUserKeychain::readPassword(const QString &account, Completion done)
{
    KCUserKeychainResult result;
    // failWith is checked before the items, so a test can make every operation fail without
    // clearing what is stored.
    if (failWith != KCUserKeychainError::None)
        result.error = failWith;
    else if (!items.contains(account))
        result.error = KCUserKeychainError::NotFound;
    else
        result.password = items.value(account);
    later(result, std::move(done));
}

void KCScriptedUserKeychain::writePassword(const QString &account, const QString &password, Completion done)
{
    // Counts attempts, including failed ones; the refusing-keychain test expects two writes.
    ++writes;
    KCUserKeychainResult result;
    if (failWith != KCUserKeychainError::None) {
        result.error = failWith;
        // Only a failed write carries a message.
        result.message = QStringLiteral("the collection is locked");
    } else {
        items.insert(account, password);
    }
    later(result, std::move(done));
}

void KCScriptedUserKeychain::deletePassword(const QString &account, Completion done)
{
    KCUserKeychainResult result;
    if (failWith != KCUserKeychainError::None)
        result.error = failWith;
    else if (!items.remove(account))
        result.error = KCUserKeychainError::NotFound;
    later(result, std::move(done));
}

void KCScriptedDaemonIdentity::fetchSettings(std::function<void(bool success)> completion)
{
    ++fetches;
    // With knownAfterFetch 0 the identifier never becomes known. With 2, the first fetch answers
    // false and the second, where fetches reaches 2, answers true.
    const bool known = knownAfterFetch > 0 && fetches >= knownAfterFetch;
    QTimer::singleShot(0, [this, known, completion] {
        // Once known, the identifier stays known through later failed fetches; only forget clears
        // it.
        _known = _known || known;
        completion(known);
        // The duplicate answer carries the same value, so the manager must ignore the second call
        // rather than start another try.
        if (answerTwice)
            completion(known);
    });
}

void KCUserAccountManagerFixture::SetUp()
{
    ASSERT_TRUE(service.listen());
    // The base URL is global, which is why TearDown sets it back to empty.
    KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
    changes = std::make_unique<QSignalSpy>(&center, &KCNotificationCenter::userAccountManagerSettingsChanged);
    missingUUID = std::make_unique<QSignalSpy>(&center, &KCNotificationCenter::missingDaemonUUID);
}

void KCUserAccountManagerFixture::TearDown()
{
    // The manager is released first, then the global base URL is cleared.
    manager.reset();
    KCHTTPUtils::setAccountServiceBaseURL(QString());
}

void KCUserAccountManagerFixture::createManager()
{
    // A new store is built on each call, so calling createManager twice acts like a relaunch over
    // the same defaults and keychain.
    store = std::make_unique<KCAccountStore>(sharedDefaults, standardDefaults, keychain);
    bool loaded = false;
    // load completes through the scripted keychain on a later turn of the loop, so the manager is
    // only built once the store has loaded.
    store->load([&loaded] { loaded = true; });
    ASSERT_TRUE(waitFor([&loaded] { return loaded; }));
    KCAccountDevice device;
    // The device description is fixed, so the request fields can be compared with literal values.
    device.macAddress = [] { return QStringLiteral("001A2B3C4D5E"); };
    device.computerName = [] { return QStringLiteral("Kitchen PC"); };
    device.hostnameCandidates = [] { return QStringList{QStringLiteral("kitchen")}; };
    device.operatingSystemVersion = [] { return QStringLiteral("12.0.0"); };
    device.applicationName = QStringLiteral("Kovra Connect");
    device.applicationVersion = QStringLiteral("3.9.0");
    manager = std::make_unique<KCUserAccountManager>(
        KCUserAccountManager::Environment{*store, daemon, center, timers, device, service.baseURL(), &alerts});
}

bool KCUserAccountManagerFixture::waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is checked before each 20 ms batch of events, so a condition that already
    // holds returns true at once. false comes only once the deadline has passed with the condition
    // still unmet.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

KCUserAccountManager::SignInCompletion KCUserAccountManagerFixture::recordInto(SignInResult &result)
{
    // result is captured by reference and must outlive the completion; a second call is flagged as
    // a failure.
    return [&result](bool success, qint64 status, const std::optional<KCError> &error, const KCUserAccountManager::Reply &reply) {
        EXPECT_FALSE(result.done) << "the completion ran twice";
        result = {true, success, status, error, reply};
    };
}

void KCUserAccountManagerFixture::signInAs(const QString &email, const QString &password)
{
    SignInResult result;
    manager->signIn(email, password, recordInto(result));
    ASSERT_TRUE(waitFor([&result] { return result.done; }));
    ASSERT_TRUE(result.success);
    // 21 is the status of a completed sign-in, as the status-code table in the tests shows.
    ASSERT_EQ(result.status, 21);
}
