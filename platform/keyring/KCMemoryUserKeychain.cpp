/*
 * Holds passwords in a hash and answers requests asynchronously: after m_delay on a timer, or held
 * until releaseHeld() runs them. Every request is appended to m_requests before anything else
 * happens. Failures can be scripted per operation, either as a queue of one-time failures or as
 * one that repeats. takeFailure() consults these before any real work, and a scripted failure
 * leaves the stored passwords untouched.
 */
#include "KCMemoryUserKeychain.h"

#include <QTimer>

KCMemoryUserKeychain::KCMemoryUserKeychain(QObject *parent)
    : KCUserKeychain(parent)
{
}

QString KCMemoryUserKeychain::backendName() const
{
    return QStringLiteral("memory");
}

void KCMemoryUserKeychain::failNext(Operation operation, KCUserKeychainError error, const QString &message)
{
    // One-time failures are consumed in the order they were added, and they take precedence over
    // the repeating failure.
    m_scripts[int(operation)].next.append({error, message});
}

void KCMemoryUserKeychain::failAlways(Operation operation, KCUserKeychainError error, const QString &message)
{
    m_scripts[int(operation)].always = {error, message};
}

std::optional<KCMemoryUserKeychain::Failure> KCMemoryUserKeychain::takeFailure(Operation operation)
{
    Script &script = m_scripts[int(operation)];
    if (!script.next.isEmpty())
        return script.next.takeFirst();
    // A repeating failure whose error is None counts as unset, so setting None through failAlways
    // turns it off.
    if (script.always.error != KCUserKeychainError::None)
        return script.always;
    return std::nullopt;
}

void KCMemoryUserKeychain::readPassword(const QString &account, Completion done)
{
    // The request is logged even when it fails.
    m_requests.append({Operation::Read, account});
    if (const auto failure = takeFailure(Operation::Read))
        return deliver(std::move(done), KCUserKeychainResult::failure(failure->error, failure->message));
    const auto found = m_passwords.constFind(account);
    if (found == m_passwords.constEnd())
        return deliver(std::move(done), KCUserKeychainResult::failure(KCUserKeychainError::NotFound));
    deliver(std::move(done), KCUserKeychainResult::success(found.value()));
}

void KCMemoryUserKeychain::writePassword(const QString &account, const QString &password, Completion done)
{
    m_requests.append({Operation::Write, account});
    if (const auto failure = takeFailure(Operation::Write))
        return deliver(std::move(done), KCUserKeychainResult::failure(failure->error, failure->message));
    m_passwords.insert(account, password);
    deliver(std::move(done), KCUserKeychainResult::success());
}

void KCMemoryUserKeychain::deletePassword(const QString &account, Completion done)
{
    m_requests.append({Operation::Delete, account});
    if (const auto failure = takeFailure(Operation::Delete))
        return deliver(std::move(done), KCUserKeychainResult::failure(failure->error, failure->message));
    // Removing an account that is not stored still succeeds.
    m_passwords.remove(account);
    deliver(std::move(done), KCUserKeychainResult::success());
}

void KCMemoryUserKeychain::deliver(Completion done, KCUserKeychainResult result)
{
    auto send = [done = std::move(done), result = std::move(result)] { done(result); };
    // While holding, completions pile up in order. Otherwise each one runs from the event loop,
    // never inside the request call, even with a zero delay.
    if (m_holding)
        m_held.append(std::move(send));
    else
        QTimer::singleShot(m_delay, this, std::move(send));
}

void KCMemoryUserKeychain::releaseHeld()
{
    // The list is emptied before any completion runs, so a completion that makes a new request
    // while holding adds to a fresh list rather than the one being iterated.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &send : held)
        send();
}
