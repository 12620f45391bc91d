#pragma once

#include "KCUserKeychain.h"

#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

class KCDefaultsStore;

// Where the signed-in account is kept: the shared defaults (KCCurrentKovraID, KCKovraIDUnverified,
// KCAuthType) and the user's keychain (one password per account).
//
// The keychain answers asynchronously, yet who is signed in must be answerable at once, so the
// store keeps what it read or wrote: load() reads the current account's password before anyone
// asks, every write and removal updates that copy, and the answers come from it. The copy is
// only ever what the keychain holds, with one exception: a password the keychain refused to
// store stays in the copy for this process's life, so the sign-in that gave it still works; the
// refusal is reported to the caller.
class KCAccountStore final : public QObject {
    Q_OBJECT
public:
    KCAccountStore(KCDefaultsStore &sharedDefaults, KCDefaultsStore &standardDefaults, KCUserKeychain &keychain,
                   QObject *parent = nullptr);

    // Reads the passwords of the stored account (as stored and lower-cased) into the copy; done
    // runs once, when both are known (also when the keychain failed).
    void load(std::function<void()> done);
    bool isLoaded() const { return _loaded; }

    // The whole shared-defaults domain, and replacing it as a whole. False when the file could not
    // be written (the values are kept in memory).
    QVariantMap sharedDefaults() const;
    bool writeSharedDefaults(const QVariantMap &defaults);

    bool isSignedIn() const;
    bool isVerified() const;
    std::optional<QString> lastKovraID() const;
    qint64 authType() const;
    // The password of lastKovraID.
    std::optional<QString> password() const;
    // The password of exactly this account name, as far as the store knows it.
    std::optional<QString> passwordForAccount(const QString &account) const;
    bool isKovraIDValid(const QString &account, const QString &password) const;

    using Completion = std::function<void(const KCUserKeychainResult &result)>;
    void setPassword(const QString &account, const QString &password, Completion done);
    void removePassword(const QString &account, Completion done);

    // The application's own defaults ("com.fendrel.Kovra-Connect").
    KCDefaultsStore &standardDefaults() { return _standardDefaults; }
    KCUserKeychain &keychain() { return _keychain; }

Q_SIGNALS:
    // A password the store did not know arrived from the keychain.
    void passwordLoaded(const QString &account);

private:
    void readIntoCopy(const QString &account, std::function<void()> done);

    KCDefaultsStore &_sharedDefaults;
    KCDefaultsStore &_standardDefaults;
    KCUserKeychain &_keychain;
    // Account name -> its password, or none when the keychain has no item for it.
    QHash<QString, std::optional<QString>> _passwords;
    bool _loaded = false;
};
