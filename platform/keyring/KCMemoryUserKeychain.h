#pragma once

#include "KCUserKeychain.h"

#include <QHash>
#include <QList>

#include <chrono>

// The user's keychain for tests: passwords in memory, failures and slow answers as the test
// scripts them, and a record of every request. Answers come later, like the real keychain's:
// on the next turn of the event loop, after the delay when one is set, or when the test releases
// them while they are held.
class KCMemoryUserKeychain final : public KCUserKeychain {
    Q_OBJECT
public:
    enum class Operation { Read, Write, Delete };

    struct Request {
        Operation operation = Operation::Read;
        QString account;
    };

    explicit KCMemoryUserKeychain(QObject *parent = nullptr);

    void readPassword(const QString &account, Completion done) override;
    void writePassword(const QString &account, const QString &password, Completion done) override;
    void deletePassword(const QString &account, Completion done) override;
    QString backendName() const override;

    // The next request of that kind fails with the error (and the message, else the error's
    // usual text) and changes nothing. Failures queue up in order.
    void failNext(Operation operation, KCUserKeychainError error, const QString &message = {});
    // Every later request of that kind fails this way until cleared with KCUserKeychainError::None.
    void failAlways(Operation operation, KCUserKeychainError error, const QString &message = {});
    // Answers wait this long (zero: the next turn of the event loop).
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // While held, answers wait until releaseHeld() sends them, in order.
    void setHolding(bool holding) { m_holding = holding; }
    void releaseHeld();
    int heldCount() const { return int(m_held.size()); }

    QHash<QString, QString> passwords() const { return m_passwords; }
    void setPassword(const QString &account, const QString &password) { m_passwords.insert(account, password); }
    QList<Request> requests() const { return m_requests; }

private:
    struct Failure {
        KCUserKeychainError error = KCUserKeychainError::None;
        QString message;
    };
    struct Script {
        QList<Failure> next;
        Failure always;
    };

    std::optional<Failure> takeFailure(Operation operation);
    void deliver(Completion done, KCUserKeychainResult result);

    QHash<QString, QString> m_passwords;
    QHash<int, Script> m_scripts;
    QList<Request> m_requests;
    std::chrono::milliseconds m_delay{0};
    bool m_holding = false;
    QList<std::function<void()>> m_held;
};
