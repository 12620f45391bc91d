/*
 * Keeps the signed-in account across two stores: three keys in the shared defaults and one
 * keychain password per account. An in-memory copy of the passwords lets the sign-in questions be
 * answered synchronously. load() has to complete before isSignedIn, password and isKovraIDValid
 * can see a stored password. setPassword fills the copy at once; removePassword clears it only
 * after the keychain confirms the item is gone or was never there. passwordLoaded fires when a
 * read brings a password for an account that had no entry in the copy before.
 */
#include "KCAccountStore.h"

#include "KCAccountTypes.h"
#include "KCDefaultsStore.h"

#include <memory>

namespace {

// These three keys are the whole shared domain as this class reads and writes it; any other key is
// ignored.
const QStringList SharedKeys{KCCurrentKovraIDKey, KCKovraIDUnverifiedKey, KCAuthTypeKey};

} // namespace

KCAccountStore::KCAccountStore(KCDefaultsStore &sharedDefaults, KCDefaultsStore &standardDefaults,
                               KCUserKeychain &keychain, QObject *parent)
    : QObject(parent)
    , _sharedDefaults(sharedDefaults)
    , _standardDefaults(standardDefaults)
    , _keychain(keychain)
{
}

void KCAccountStore::load(std::function<void()> done)
{
    // Read through sharedDefaults(), so a missing key gives an empty text and no account to load.
    const QString stored = sharedDefaults().value(KCCurrentKovraIDKey).toString();
    QStringList accounts;
    if (!stored.isEmpty()) {
        accounts.append(stored);
        if (stored.toLower() != stored)
            accounts.append(stored.toLower());
    }
    // A counter shared by every read's callback. Each finish() lowers it, and done runs when it
    // reaches zero.
    auto remaining = std::make_shared<qsizetype>(accounts.size());
    auto finish = [this, done = std::move(done), remaining] {
        if (--*remaining > 0)
            return;
        _loaded = true;
        if (done)
            done();
    };
    if (accounts.isEmpty()) {
        *remaining = 1;
        finish();
        return;
    }
    for (const QString &account : accounts)
        readIntoCopy(account, finish);
}

void KCAccountStore::readIntoCopy(const QString &account, std::function<void()> done)
{
    _keychain.readPassword(account, [this, account, done = std::move(done)](const KCUserKeychainResult &result) {
        // Taken before the insert. The signal then fires only for an account with no entry at all
        // before this read, even if an earlier read recorded it as having none.
        const bool known = _passwords.contains(account);
        if (result.error == KCUserKeychainError::None && result.password)
            _passwords.insert(account, result.password);
        else if (result.error == KCUserKeychainError::NotFound)
            _passwords.insert(account, std::nullopt);
        // Another failure (a locked keyring, none at all) says nothing about the item: the copy
        // stays unknown, which reads as no password.
        if (!known && _passwords.value(account).has_value())
            Q_EMIT passwordLoaded(account);
        done();
    });
}

QVariantMap KCAccountStore::sharedDefaults() const
{
    QVariantMap defaults;
    for (const QString &key : SharedKeys) {
        const QVariant value = _sharedDefaults.objectForKey(key);
        // Keys with no stored value are left out of the map rather than kept as invalid values.
        if (value.isValid())
            defaults.insert(key, value);
    }
    return defaults;
}

bool KCAccountStore::writeSharedDefaults(const QVariantMap &defaults)
{
    KCDefaultsStore::Entries entries;
    for (const QString &key : SharedKeys)
        entries.append({key, defaults.value(key)});
    return _sharedDefaults.setObjects(entries);
}

bool KCAccountStore::isSignedIn() const
{
    const QVariant stored = _sharedDefaults.objectForKey(KCCurrentKovraIDKey);
    // A stored account that is not text, or is empty, means signed out, whatever the copy holds.
    if (stored.typeId() != QMetaType::QString || stored.toString().isEmpty())
        return false;
    // Looks up the name exactly as stored and does not lower-case it, unlike password().
    return passwordForAccount(stored.toString()).has_value();
}

bool KCAccountStore::isVerified() const
{
    // A missing flag reads as false, so an account counts as verified unless it is marked
    // otherwise.
    return !_sharedDefaults.objectForKey(KCKovraIDUnverifiedKey).toBool();
}

std::optional<QString> KCAccountStore::lastKovraID() const
{
    const QVariant stored = _sharedDefaults.objectForKey(KCCurrentKovraIDKey);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    // An empty stored text still gives an empty name, not none.
    return stored.toString().toLower();
}

qint64 KCAccountStore::authType() const
{
    return _sharedDefaults.integerForKey(KCAuthTypeKey);
}

std::optional<QString> KCAccountStore::password() const
{
    const auto account = lastKovraID();
    if (!account)
        return std::nullopt;
    return passwordForAccount(*account);
}

std::optional<QString> KCAccountStore::passwordForAccount(const QString &account) const
{
    // Two cases give none: an account the copy has never seen, and one the keychain reported as
    // having no item.
    return _passwords.value(account, std::nullopt);
}

bool KCAccountStore::isKovraIDValid(const QString &account, const QString &password) const
{
    const auto stored = lastKovraID();
    // Compared with the lower-cased stored name, so account has to be lower case to match.
    if (!stored || *stored != account)
        return false;
    const auto storedPassword = passwordForAccount(*stored);
    return storedPassword && *storedPassword == password;
}

void KCAccountStore::setPassword(const QString &account, const QString &password, Completion done)
{
    // The copy takes the password before the keychain answers, and it is not taken back if the
    // write fails.
    _passwords.insert(account, password);
    _keychain.writePassword(account, password, [done = std::move(done)](const KCUserKeychainResult &result) {
        if (done)
            done(result);
    });
}

void KCAccountStore::removePassword(const QString &account, Completion done)
{
    _keychain.deletePassword(account, [this, account, done = std::move(done)](const KCUserKeychainResult &result) {
        // An item that was never there is removed all the same.
        if (result.error == KCUserKeychainError::None || result.error == KCUserKeychainError::NotFound)
            _passwords.insert(account, std::nullopt);
        if (done)
            done(result);
    });
}
