/*
 * Turns each read, write and delete into a QtKeychain job and answers the caller at most once.
 * start builds a shared Operation holding the request, the completion and a deadline timer, and
 * run launches the job. jobFinished maps the job's error code and hands the unclear codes to
 * confirmMissing, confirmRemoved or explainFailure, which ask the session bus before answering.
 * All outcomes go through answer, whose answered flag turns any later job, bus or timer callback
 * into a no-op. explainFailure may run the same Operation a second time after dropping libsecret's
 * connection, once at most, through the retried flag.
 */
#include "KCQtKeychain.h"

#include "KCBusNameProbe.h"
#include "KCSecretServiceItems.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

#include <dlfcn.h>

namespace {

const QString SecretService = QStringLiteral("org.freedesktop.secrets");

// libsecret keeps one connection to the Secret Service for the life of the process, with an
// encryption session opened on the service that ran at the time. Once that service has restarted
// (the keyring daemon crashed, or came up after us at login), the session is gone and every
// request fails until the cached connection is dropped, which libsecret's
// secret_service_disconnect does; the next request connects afresh. Looked up only when
// QtKeychain has loaded libsecret already: with another backend there is nothing to drop.
void forgetSecretServiceConnection()
{
    // RTLD_NOLOAD returns a handle only when the library is already in the process, so this never
    // loads libsecret itself; the handle still adds a reference, which the dlclose below gives
    // back.
    void *library = ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    using Disconnect = void (*)();
    if (auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "secret_service_disconnect")))
        disconnect();
    ::dlclose(library);
}

} // namespace

struct KCQtKeychain::Operation {
    Kind kind = Kind::Read;
    QString account;
    QString password;
    Completion done;
    // Set before the single retry, so a second OtherError ends in a failure instead of another
    // run.
    bool retried = false;
    // Set by the first answer; the job, bus and timer callbacks that arrive afterwards check it
    // and stop.
    bool answered = false;
    std::unique_ptr<QTimer> deadline;
};

KCQtKeychain::KCQtKeychain(const QString &service, const QDBusConnection &sessionBus, QObject *parent)
    : KCUserKeychain(parent)
    , m_service(service)
    , m_bus(sessionBus)
{
}

// Jobs still running are left to finish on their own: QtKeychain frees them itself, and libsecret
// would call into a job deleted under it.
KCQtKeychain::~KCQtKeychain() = default;

QString KCQtKeychain::backendName() const
{
    return QStringLiteral("Secret Service");
}

void KCQtKeychain::readPassword(const QString &account, Completion done)
{
    start(Kind::Read, account, {}, std::move(done));
}

void KCQtKeychain::writePassword(const QString &account, const QString &password, Completion done)
{
    start(Kind::Write, account, password, std::move(done));
}

void KCQtKeychain::deletePassword(const QString &account, Completion done)
{
    start(Kind::Delete, account, {}, std::move(done));
}

void KCQtKeychain::start(Kind kind, const QString &account, const QString &password, Completion done)
{
    auto operation = std::make_shared<Operation>();
    operation->kind = kind;
    operation->account = account;
    operation->password = password;
    operation->done = std::move(done);
    operation->deadline = std::make_unique<QTimer>();
    operation->deadline->setSingleShot(true);
    // The timer belongs to the operation, which outlives neither this object nor its answer.
    connect(operation->deadline.get(), &QTimer::timeout, this, [this, weak = std::weak_ptr<Operation>(operation)] {
        // The lambda holds a weak pointer because the timer belongs to the operation; a strong
        // capture would let the operation keep itself alive through its own timer. With the
        // default 60000 ms the message reads "within 60 s".
        if (const OperationPtr waiting = weak.lock())
            answer(waiting, KCUserKeychainResult::failure(
                                  KCUserKeychainError::Other,
                                  QStringLiteral("The keyring did not answer within %1 s; it may be waiting for its unlock prompt.")
                                      .arg(double(m_timeout.count()) / 1000.0)));
    });
    // The timer starts once, before the first job, and run does not restart it, so the time-out
    // covers the retry and the bus checks too.
    operation->deadline->start(m_timeout);
    run(operation);
}

void KCQtKeychain::run(const OperationPtr &operation)
{
    QKeychain::Job *job = nullptr;
    switch (operation->kind) {
    case Kind::Read:
        job = new QKeychain::ReadPasswordJob(m_service);
        break;
    case Kind::Write: {
        auto *write = new QKeychain::WritePasswordJob(m_service);
        write->setTextData(operation->password);
        job = write;
        break;
    }
    case Kind::Delete:
        job = new QKeychain::DeletePasswordJob(m_service);
        break;
    }
    job->setAutoDelete(true);
    // With the fallback off, QtKeychain never writes the password to a plain file when no keyring
    // is there.
    job->setInsecureFallback(false);
    job->setKey(operation->account);
    // The operation holds the job's answer only while it waits for it; the job goes on its own.
    connect(job, &QKeychain::Job::finished, this, [this, operation](QKeychain::Job *finished) {
        jobFinished(operation, finished);
    });
    job->start();
}

void KCQtKeychain::jobFinished(const OperationPtr &operation, QKeychain::Job *job)
{
    // A job that finishes after the deadline already answered lands here and is dropped.
    if (operation->answered)
        return;
    const QString message = job->errorString();
    switch (job->error()) {
    case QKeychain::NoError:
        if (operation->kind == Kind::Read) {
            answer(operation, KCUserKeychainResult::success(
                                  static_cast<QKeychain::ReadPasswordJob *>(job)->textData()));
        } else if (operation->kind == Kind::Delete) {
            // A successful delete is still checked, because a locked keyring also reports success
            // for a delete while the item stays stored.
            confirmRemoved(operation);
        } else {
            answer(operation, KCUserKeychainResult::success());
        }
        return;
    case QKeychain::EntryNotFound:
        // Delete treats "not found" as removed, but only once the bus confirms that no locked item
        // still holds the password.
        if (operation->kind == Kind::Delete)
            confirmRemoved(operation);
        else
            confirmMissing(operation, message);
        return;
    case QKeychain::CouldNotDeleteEntry:
        answer(operation, KCUserKeychainResult::failure(KCUserKeychainError::Other, message));
        return;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        answer(operation, KCUserKeychainResult::failure(KCUserKeychainError::AccessDenied, message));
        return;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        answer(operation, KCUserKeychainResult::failure(KCUserKeychainError::NoBackend, message));
        return;
    case QKeychain::OtherError:
        explainFailure(operation, message);
        return;
    }
    // Any code the switch does not name ends up here as Other.
    answer(operation, KCUserKeychainResult::failure(KCUserKeychainError::Other, message));
}

void KCQtKeychain::confirmMissing(const OperationPtr &operation, const QString &message)
{
    KCSecretServiceItems::search(
        m_bus, {{QStringLiteral("user"), operation->account}, {QStringLiteral("server"), m_service}}, this,
        [this, operation, message](const KCSecretServiceItems::Found &found) {
            // Example: the search finds 0 unlocked and 1 locked item, so the read becomes
            // AccessDenied; with no bus answer, or no locked item, the library's NotFound stands.
            if (found.answered && found.locked > 0)
                answer(operation, KCUserKeychainResult::failure(
                                      KCUserKeychainError::AccessDenied,
                                      QStringLiteral("The keyring that holds the password is locked.")));
            else
                answer(operation, KCUserKeychainResult::failure(KCUserKeychainError::NotFound, message));
        });
}

void KCQtKeychain::confirmRemoved(const OperationPtr &operation)
{
    KCSecretServiceItems::search(
        m_bus, {{QStringLiteral("user"), operation->account}, {QStringLiteral("server"), m_service}}, this,
        [this, operation](const KCSecretServiceItems::Found &found) {
            // Without an answer (another backend than the Secret Service) the library's word stands.
            if (!found.answered || found.locked + found.unlocked == 0)
                answer(operation, KCUserKeychainResult::success());
            else if (found.locked > 0)
                answer(operation, KCUserKeychainResult::failure(
                                      KCUserKeychainError::AccessDenied,
                                      QStringLiteral("The keyring that holds the password is locked; the password was not removed.")));
            else
                answer(operation, KCUserKeychainResult::failure(KCUserKeychainError::Other,
                                                                QStringLiteral("The password is still in the keyring.")));
        });
}

void KCQtKeychain::explainFailure(const OperationPtr &operation, const QString &message)
{
    KCBusNameProbe::probe(m_bus, SecretService, this, [this, operation, message](const KCBusNameProbe::Result &probed) {
        // The deadline may have answered while the probe was pending; without this check a
        // finished operation would be run again.
        if (operation->answered)
            return;
        // No reachable service means there is nothing to retry against, so the library's message
        // is kept next to the probe's reason.
        if (!probed.reachable) {
            answer(operation, KCUserKeychainResult::failure(
                                  KCUserKeychainError::NoBackend,
                                  QStringLiteral("No Secret Service: %1 (%2)").arg(probed.reason, message)));
            return;
        }
        if (!operation->retried) {
            operation->retried = true;
            // The service is there, so a stale libsecret session is the likely cause: drop it and
            // run the same operation once more.
            forgetSecretServiceConnection();
            run(operation);
            return;
        }
        answer(operation, KCUserKeychainResult::failure(KCUserKeychainError::Other, message));
    });
}

void KCQtKeychain::answer(const OperationPtr &operation, const KCUserKeychainResult &result)
{
    if (operation->answered)
        return;
    operation->answered = true;
    // Stopping the timer keeps it from answering a second time.
    operation->deadline->stop();
    // The operation can outlive the answer through the job's capture, so the password is not kept
    // in it any longer than needed.
    operation->password.clear();
    // Moving the completion into a local leaves the operation without the callback and its
    // captures, and nothing touches the operation after the call.
    const Completion done = std::move(operation->done);
    done(result);
}
