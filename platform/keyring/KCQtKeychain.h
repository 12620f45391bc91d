#pragma once

#include "KCUserKeychain.h"

#include <QDBusConnection>

#include <chrono>
#include <memory>

namespace QKeychain {
class Job;
}

// The user's keyring through QtKeychain: the Secret Service (GNOME Keyring, KeePassXC, KWallet's
// Secret Service) through libsecret, or KWallet itself on KDE when QtKeychain prefers it. The
// password is never kept anywhere else: no plain-text fallback.
//
// QtKeychain folds several outcomes into one code; each is told apart here:
// - a read from a locked keyring whose unlock prompt was refused or could not be shown comes
//   back as "entry not found", and a delete there as success, with the password still stored:
//   the Secret Service is asked whether a locked item holds it, which is AccessDenied;
// - no session bus or no Secret Service comes back as "other error": the bus is asked whether
//   the service is there at all, which is NoBackend;
// - after the Secret Service restarted, libsecret's cached session is stale and every request
//   fails: the cache is dropped and the request made once more.
// A request the keyring leaves unanswered (an unlock prompt nobody answers) ends with Other after
// the time-out; QtKeychain serves one request at a time, so later ones wait behind it.
class KCQtKeychain final : public KCUserKeychain {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{60000};

    // sessionBus must be the bus libsecret uses, the one DBUS_SESSION_BUS_ADDRESS names.
    explicit KCQtKeychain(const QString &service, const QDBusConnection &sessionBus = QDBusConnection::sessionBus(),
                          QObject *parent = nullptr);
    ~KCQtKeychain() override;

    void readPassword(const QString &account, Completion done) override;
    void writePassword(const QString &account, const QString &password, Completion done) override;
    void deletePassword(const QString &account, Completion done) override;
    QString backendName() const override;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    enum class Kind { Read, Write, Delete };
    struct Operation;
    using OperationPtr = std::shared_ptr<Operation>;

    void start(Kind kind, const QString &account, const QString &password, Completion done);
    void run(const OperationPtr &operation);
    void jobFinished(const OperationPtr &operation, QKeychain::Job *job);
    void confirmMissing(const OperationPtr &operation, const QString &message);
    void confirmRemoved(const OperationPtr &operation);
    void explainFailure(const OperationPtr &operation, const QString &message);
    void answer(const OperationPtr &operation, const KCUserKeychainResult &result);

    QString m_service;
    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout = DefaultTimeout;
};
