// The account service's replies, as the daemon's update and sign-out answer handlers get them: a
// daemon with two accounts (everything else about it faked) sends an update and signs a third
// account out, and the account service, the fake one on loopback, answers both with the input
// as the HTTP reply's body. The daemon's own HTTP layer (QNetworkAccessManager, the bounded
// transfer, the JSON reading) delivers it to the handlers.
//
// Input: the reply body's bytes.
//
// Invariants: no crash and no hang; both answers arrive; the two accounts stay, in the
// credential store, in the status and with their port mappers, each with one of the statuses an
// update can leave; the signed-out account is gone.

#include "KCFuzzSupport.h"

#include "KCDaemonKeychainAccess.h"
#include "KCDaemonTestBed.h"
#include "KCFakeAccountService.h"
#include "KCHTTPTransfer.h"
#include "KCHTTPUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTimer>

namespace {

const QString UpdateEndpoint = QStringLiteral("/computer/update.php");
const QString SignOutEndpoint = QStringLiteral("/computer/signout.php");
const QStringList KeptAccounts = {QStringLiteral("alice@example.com"), QStringLiteral("bob@example.com")};
const QString LeavingAccount = QStringLiteral("carol@example.com");
// The fake service records every request; a fresh one now and then keeps memory flat.
constexpr int RequestsPerService = 1000;

struct Rig {
    KCDaemonTestBed bed;
    std::unique_ptr<KCFakeAccountService> service;
    std::unique_ptr<KCDaemonApplicationMain> daemon;
    int served = 0;

    Rig()
    {
        for (const QString &account : KeptAccounts)
            KCDaemonKeychainAccessAddAccount(bed.keychain, bed.store, account, account + QStringLiteral("-password"));
        renewService();
        daemon = bed.start();
        waitUntilQuiet([] { return true; });
    }

    void renewService()
    {
        service = std::make_unique<KCFakeAccountService>();
        KC_FUZZ_CHECK(service->listen(), QStringLiteral("the fake account service cannot listen"));
        KCHTTPUtils::setAccountServiceBaseURL(service->baseURL());
        served = 0;
    }

    static int transfersInFlight()
    {
        const auto *manager = QCoreApplication::instance()->findChild<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
        return manager ? int(manager->findChildren<KCHTTPTransfer *>().size()) : 0;
    }

    // Runs the event loop until the condition holds and no transfer is left, finished ones
    // deleted; a reply that never ends is a finding (the transfer's own deadline is minutes).
    template <typename Condition>
    void waitUntilQuiet(Condition condition)
    {
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        QTimer wakeUp;
        wakeUp.start(100);
        for (;;) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (condition() && transfersInFlight() == 0)
                return;
            KC_FUZZ_CHECK(!deadline.hasExpired(), QStringLiteral("the answers never arrived"));
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    void answerWith(const QByteArray &body)
    {
        if (++served > RequestsPerService)
            renewService();
        service->setResponse(UpdateEndpoint, KCFakeResponse::json(body));
        service->setResponse(SignOutEndpoint, KCFakeResponse::json(body));
        bed.client.clear();

        KCDaemonKeychainAccessAddAccount(bed.keychain, bed.store, LeavingAccount, QStringLiteral("carol-password"));
        KC_FUZZ_CHECK(daemon->removeAccount(LeavingAccount), QStringLiteral("the account could not be signed out"));
        bool updated = false;
        daemon->setLastSentDict(std::nullopt);
        daemon->sendUpdateToServer([&updated] { updated = true; });
        waitUntilQuiet([&updated] { return updated; });
        for (const QString &account : KeptAccounts)
            if (KCFakePortMapper *mapper = KCDaemonTestBed::mapperFor(*daemon, account))
                mapper->finishCollections({});
    }

    void checkAccounts()
    {
        static const QSet<QString> updateStatuses = {
            KCDaemonStatusAccountUpdating,         KCDaemonStatusAccountUpdated,    KCDaemonStatusAccountPasswordMismatch,
            KCDaemonStatusAccountUnverified,       KCDaemonStatusAccountUnregistered, KCDaemonStatusAccountNotFound,
        };
        const QStringList stored = KCDaemonKeychainAccessCopyAccountList(bed.keychain, bed.store);
        KC_FUZZ_CHECK(stored == KeptAccounts, QStringLiteral("stored accounts: %1").arg(stored.join(QLatin1Char(' '))));
        const QMap<QString, QString> &status = daemon->accountStatus();
        KC_FUZZ_CHECK(status.keys() == KeptAccounts, QStringLiteral("accounts in the status: %1").arg(status.keys().join(QLatin1Char(' '))));
        for (auto it = status.cbegin(); it != status.cend(); ++it)
            KC_FUZZ_CHECK(updateStatuses.contains(it.value()), QStringLiteral("%1 is %2").arg(it.key(), it.value()));
        for (const QString &account : KeptAccounts)
            KC_FUZZ_CHECK(daemon->kcServices().count(account) == 1, QStringLiteral("%1 lost its port mapper").arg(account));
    }
};

Rig &rig()
{
    // Never destroyed: the daemon outlives every input, and the process ends without tearing it down.
    static Rig *made = new Rig;
    return *made;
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
    Rig &r = rig();
    r.answerWith(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    r.checkAccounts();
    return 0;
}
