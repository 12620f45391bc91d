// The account service's replies, as the application's account client gets them: the first byte
// picks the operation (sign-in, code check, new code, partner sign-in, account check, computer
// check, sign-out, sign-out of every device, two-factor change), the rest is the HTTP reply's body
// that the fake account service on loopback sends back. The client's own HTTP layer delivers it.
//
// Invariants: no crash and no hang; the operation's completion runs exactly once; the account is
// signed in exactly when the service said so (21 to a sign-in, a code check or a partner sign-in),
// and then both the shared defaults and the keychain hold it; a sign-out the service did not
// accept leaves everything as it was.

#include "KCFuzzSupport.h"

#include "KCAccountStore.h"
#include "KCAccountTypes.h"
#include "KCDaemonIdentity.h"
#include "KCFakeAccountService.h"
#include "KCHTTPUtils.h"
#include "KCMemoryDefaultsStore.h"
#include "KCMemoryUserKeychain.h"
#include "KCNotificationCenter.h"
#include "KCTimerSource.h"
#include "KCUserAccountManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace {

const QString Account = QStringLiteral("alice@example.com");
const QString Password = QStringLiteral("pw+&");
constexpr int RequestsPerService = 1000;

class KnownDaemon final : public KCDaemonIdentity {
public:
    void fetchSettings(std::function<void(bool)> completion) override { completion(true); }
    std::optional<QString> computerUUID() const override { return QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); }
};

enum class Operation { SignIn, Verify, Resend, Partner, AccountCheck, ComputerCheck, SignOut, SignOutAll, TwoFactor, Count };

struct Rig {
    KCMemoryDefaultsStore shared;
    KCMemoryDefaultsStore standard;
    KCMemoryUserKeychain keychain;
    KnownDaemon daemon;
    KCNotificationCenter center;
    std::unique_ptr<KCFakeAccountService> service;
    std::unique_ptr<KCAccountStore> store;
    std::unique_ptr<KCUserAccountManager> manager;
    int served = 0;

    Rig()
    {
        store = std::make_unique<KCAccountStore>(shared, standard, keychain);
        renewService();
    }

    // A fresh service now and then keeps its record of requests small; the client follows it.
    void renewService()
    {
        manager.reset();
        service = std::make_unique<KCFakeAccountService>();
        KC_FUZZ_CHECK(service->listen(), QStringLiteral("the fake account service cannot listen"));
        KCHTTPUtils::setAccountServiceBaseURL(service->baseURL());
        served = 0;
        KCAccountDevice device;
        device.macAddress = [] { return QStringLiteral("001A2B3C4D5E"); };
        manager = std::make_unique<KCUserAccountManager>(KCUserAccountManager::Environment{
            *store, daemon, center, KCTimerSource::system(), device, service->baseURL(), nullptr, std::nullopt});
    }

    // Each input starts from a signed-in account, so that the operations after sign-in have one.
    void signedIn()
    {
        keychain.setPassword(Account, Password);
        shared.setObjects({{KCCurrentKovraIDKey, Account}, {KCKovraIDUnverifiedKey, false}, {KCAuthTypeKey, qint64(1)}});
        bool loaded = false;
        store->load([&loaded] { loaded = true; });
        waitFor([&loaded] { return loaded; });
    }

    void signedOut()
    {
        const QStringList accounts = keychain.passwords().keys();
        int removed = 0;
        for (const QString &account : accounts)
            store->removePassword(account, [&removed](const KCUserKeychainResult &) { ++removed; });
        waitFor([&] { return removed == int(accounts.size()); });
        shared.setObjects({{KCCurrentKovraIDKey, QVariant()}, {KCKovraIDUnverifiedKey, QVariant()}, {KCAuthTypeKey, QVariant()}});
    }

    template <typename Condition>
    static void waitFor(Condition condition)
    {
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        QTimer wakeUp;
        wakeUp.start(100);
        while (!condition()) {
            KC_FUZZ_CHECK(!deadline.hasExpired(), QStringLiteral("the answer never arrived"));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

Rig &rig()
{
    static Rig *made = new Rig;
    return *made;
}

bool holdsAccount(Rig &r, const QString &account)
{
    return r.shared.objectForKey(KCCurrentKovraIDKey).toString() == account && r.keychain.passwords().contains(account);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KCFuzz::initialize();
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KCFuzz::Input input(data, size);
    const auto operation = static_cast<Operation>(input.u8() % static_cast<uint8_t>(Operation::Count));
    const QByteArray body = input.rest();
    Rig &r = rig();
    if (++r.served > RequestsPerService)
        r.renewService();
    for (const QString &endpoint : KCFakeAccountService::endpoints)
        r.service->setResponse(endpoint, KCFakeResponse::json(body));
    const bool startsSignedIn = operation != Operation::SignIn && operation != Operation::Verify && operation != Operation::Resend
        && operation != Operation::Partner;
    if (startsSignedIn)
        r.signedIn();

    int completions = 0;
    bool success = false;
    qint64 status = -1;
    auto signInDone = [&](bool s, qint64 code, const std::optional<KCError> &, const KCUserAccountManager::Reply &) {
        ++completions;
        success = s;
        status = code;
    };
    auto signOutDone = [&](bool s, const std::optional<KCError> &, const KCUserAccountManager::Reply &) {
        ++completions;
        success = s;
    };
    KCUserAccountManager &manager = *r.manager;
    switch (operation) {
    case Operation::SignIn:
        manager.signIn(Account, Password, signInDone);
        break;
    case Operation::Verify:
        manager.verifySignIn(Account, Password, QStringLiteral("123456"), signInDone);
        break;
    case Operation::Resend:
        manager.resendVerificationCode(Account, Password, signInDone);
        break;
    case Operation::Partner:
        manager.signInWithPartnerIdentifier(QStringLiteral("001234.abc"), KCAuthTypeApple, signInDone);
        break;
    case Operation::AccountCheck:
        manager.fetchKovraIdStatus([&](qint64, const std::optional<KCError> &) { ++completions; });
        break;
    case Operation::ComputerCheck:
        manager.getComputerInfo([&](bool, const KCUserAccountManager::Reply &, const std::optional<KCError> &) { ++completions; });
        break;
    case Operation::SignOut:
        manager.signOut(signOutDone);
        break;
    case Operation::SignOutAll:
        manager.signOutAllDevices(signOutDone);
        break;
    case Operation::TwoFactor:
        manager.update2FAPreference(true, [&](bool s, const std::optional<KCError> &) {
            ++completions;
            success = s;
        });
        break;
    case Operation::Count:
        break;
    }
    Rig::waitFor([&] { return completions > 0; });
    // A late second completion would come on one of the next turns of the loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    KC_FUZZ_CHECK(completions == 1, QStringLiteral("%1 completions").arg(completions));

    switch (operation) {
    case Operation::SignIn:
    case Operation::Verify:
        KC_FUZZ_CHECK(holdsAccount(r, Account) == (success && status == KCExternalServiceStatusAuthenticated),
                      QStringLiteral("signed in: %1, success %2, status %3")
                          .arg(QString::number(holdsAccount(r, Account)), QString::number(success), QString::number(status)));
        break;
    case Operation::Partner:
        KC_FUZZ_CHECK(holdsAccount(r, QStringLiteral("001234.abc")) == success, QStringLiteral("partner sign-in half done"));
        break;
    case Operation::SignOut:
    case Operation::SignOutAll:
        KC_FUZZ_CHECK(holdsAccount(r, Account) == !success, QStringLiteral("sign-out half done"));
        break;
    default:
        break;
    }
    r.signedOut();
    return 0;
}
