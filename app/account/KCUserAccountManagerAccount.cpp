// The account operations after sign-in: the account and computer checks, the push token,
// sign-out, the start-up migration and reset.
#include "KCUserAccountManager.h"

#include "KCAccountErrors.h"
#include "KCAccountReply.h"
#include "KCAppLog.h"
#include "KCDefaultsStore.h"
#include "KCNotificationCenter.h"

#include <QPointer>


// Reports the account's sign-in status as the service's status code. The code is passed through
// even when it is not one of the cases handled below; only rejected credentials and an unverified
// account come with an error.
void KCUserAccountManager::fetchKovraIdStatus(std::function<void(qint64 status, const std::optional<KCError> &error)> completion)
{
    const auto account = lastKovraID();
    const auto password = _env.store.password();
    if (!account || !password || !isSignedIn()) {
        // Queued so that the completion runs from the event loop after this call has returned, as
        // it does when a request is actually sent.
        QMetaObject::invokeMethod(this, [completion] { completion(KCExternalServiceStatusNotSignedIn, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // A manager destroyed while the request is in flight drops the reply, and the completion is
    // then never called.
    QPointer<KCUserAccountManager> self(this);
    // The status request is sent only once the daemon identifier is ready. If it is not, the
    // caller gets the no-reply status together with the preparation's error.
    prepareDaemonUUIDWithCompletion([self, account, password, completion = std::move(completion)](bool ready, const std::optional<KCError> &error) {
        if (!self)
            return;
        if (!ready) {
            completion(KCExternalServiceStatusNoReply, error);
            return;
        }
        self->post(QStringLiteral("/computer/signinStatus.php"), self->authenticationParameters(*account, *password, KCAuthTypeKovraID),
                   [self, account, completion](const Reply &reply, const std::optional<KCError> &failure) {
                       if (!self)
                           return;
                       if (!reply) {
                           completion(KCExternalServiceStatusNoReply, failure);
                           return;
                       }
                       const qint64 status = KCAccountReply::status(reply);
                       // A rejected account and a wrong password share one error text. Only an
                       // authenticated reply refreshes _wants2fa, so wants2fa() keeps the value
                       // from the last successful check.
                       switch (status) {
                       case KCExternalServiceStatusCredentialsRejected:
                       case KCExternalServiceStatusWrongPassword:
                           completion(status, KCAccountErrors::serviceError(status, "ERROR_WRONG_KOVRA_ID_OR_PASSWORD", account));
                           return;
                       case KCExternalServiceStatusNotVerified:
                           completion(status, KCAccountErrors::serviceError(status, "ERROR_KOVRA_ID_NOT_VERIFIED", account));
                           return;
                       case KCExternalServiceStatusAuthenticated:
                           self->_wants2fa = KCAccountReply::wants2fa(*reply);
                           completion(status, std::nullopt);
                           return;
                       default:
                           completion(status, std::nullopt);
                       }
                   });
    });
}

// Fetches the service's record of this computer, using the same credentials and daemon preparation
// as the status check.
void KCUserAccountManager::getComputerInfo(std::function<void(bool success, const Reply &reply, const std::optional<KCError> &error)> completion)
{
    const auto account = lastKovraID();
    const auto password = _env.store.password();
    // The device's MAC address comes from an optional callable. An unset callable or an empty
    // result fails early, like a missing account, with the invalid-account error.
    const QString macAddress = _env.device.macAddress ? _env.device.macAddress() : QString();
    if (!account || !password || !isSignedIn() || macAddress.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [completion, account] { completion(false, std::nullopt, KCAccountErrors::invalidAccount(account)); },
            Qt::QueuedConnection);
        return;
    }
    QPointer<KCUserAccountManager> self(this);
    prepareDaemonUUIDWithCompletion([self, account, password, completion = std::move(completion)](bool ready, const std::optional<KCError> &error) {
        if (!self)
            return;
        if (!ready) {
            completion(false, std::nullopt, error);
            return;
        }
        self->post(QStringLiteral("/computer/status.php"), self->authenticationParameters(*account, *password, KCAuthTypeKovraID),
                   [completion](const Reply &reply, const std::optional<KCError> &failure) {
                       // A reply that arrives with a failure is still passed on, but with success
                       // false. No reply at all always becomes the invalid-response error,
                       // whatever failure the request reported.
                       if (reply)
                           completion(!failure, reply, failure);
                       else
                           completion(false, std::nullopt, KCAccountErrors::missingServerIdentityInvalidResponse());
                   });
    });
}

void KCUserAccountManager::updateDeviceToken(const QByteArray &deviceToken)
{
    // The token is kept before any check, so deviceToken() holds it even while signed out. Sending
    // it has no completion, and failures are only logged.
    _deviceToken = deviceToken;
    const auto account = lastKovraID();
    const auto password = _env.store.password();
    if (!account || !password || !isSignedIn())
        return;
    QPointer<KCUserAccountManager> self(this);
    prepareDaemonUUIDWithCompletion([self, account, password](bool ready, const std::optional<KCError> &error) {
        if (!self)
            return;
        if (!ready) {
            KC_APP_LOG(QStringLiteral("Cannot update device token: %1").arg(error ? error->localizedDescription() : QString()));
            return;
        }
        self->post(QStringLiteral("/computer/updateAPNToken.php"), self->authenticationParameters(*account, *password, KCAuthTypeKovraID),
                   [self](const Reply &reply, const std::optional<KCError> &failure) {
                       if (!self)
                           return;
                       if (!reply && failure)
                           KC_APP_LOG(QStringLiteral("Cannot update device token: %1").arg(failure->localizedDescription()));
                       // A computer the service no longer knows is signed out locally and
                       // remotely, with no one waiting on the result.
                       if (KCAccountReply::status(reply) == KCExternalServiceStatusComputerUnregistered)
                           self->signOut({});
                   });
    });
}

void KCUserAccountManager::signOut(SignOutCompletion completion)
{
    // Passes false, so the settings notification carries the defaults as they were before the
    // sign-out.
    signOutWithEndpoint(QStringLiteral("/computer/signout.php"), false, std::move(completion));
}

void KCUserAccountManager::signOutAllDevices(SignOutCompletion completion)
{
    // Passes true, so the settings notification carries the defaults left after the three account
    // keys are removed.
    signOutWithEndpoint(QStringLiteral("/2FA/signOutAll.php"), true, std::move(completion));
}

// Posts the sign-out request and, when the service's answer allows it, clears the local account:
// keychain password first, then the account keys in the shared defaults.
void KCUserAccountManager::signOutWithEndpoint(const QString &path, bool postWrittenDefaults, SignOutCompletion completion)
{
    const QVariant stored = _env.store.sharedDefaults().value(KCCurrentKovraIDKey);
    // Only a string value counts as a signed-in account.
    const QString account = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    // With no account or no stored password there is nothing to sign out, and the caller is told
    // it succeeded without any request being sent.
    const auto password = account.isEmpty() ? std::nullopt : _env.store.passwordForAccount(account);
    if (account.isEmpty() || !password) {
        if (completion)
            QMetaObject::invokeMethod(this, [completion] { completion(true, std::nullopt, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QPointer<KCUserAccountManager> self(this);
    post(path, authenticationParameters(account, *password, KCAuthTypeKovraID),
         [self, account, postWrittenDefaults, completion = std::move(completion)](const Reply &reply, const std::optional<KCError> &) {
             if (!self)
                 return;
             const qint64 status = KCAccountReply::status(reply);
             const QVariantMap snapshot = self->_env.store.sharedDefaults();
             const bool unverified = snapshot.value(KCKovraIDUnverifiedKey).toBool();
             // The local account is cleared when the service says it is not signed in, when the
             // stored account is flagged unverified, or when its credentials are rejected. For any
             // other status the caller gets an unknown-error failure and nothing local changes.
             const bool signedOutByService = status == KCExternalServiceStatusNotSignedIn || unverified;
             const bool rejected = status == KCExternalServiceStatusCredentialsRejected
                 || status == KCExternalServiceStatusWrongPassword || status == KCExternalServiceStatusNotVerified;
             if (!signedOutByService && !rejected) {
                 if (completion)
                     completion(false, KCAccountErrors::serviceError(status, "ERROR_UNKNOWN", account), reply);
                 return;
             }
             // The password is removed before the defaults are rewritten. The completion runs
             // inside the removal's callback, after both steps are done.
             self->_env.store.removePassword(account, [self, account, snapshot, signedOutByService, postWrittenDefaults, reply,
                                                       completion](const KCUserKeychainResult &removal) {
                 if (!self)
                     return;
                 // A missing password counts as already removed. Any other keychain failure is
                 // only logged, and the defaults are still cleared below.
                 if (removal.error != KCUserKeychainError::None && removal.error != KCUserKeychainError::NotFound) {
                     // The account is signed out all the same: leaving it half signed in, with
                     // nothing posted and no answer, would strand whoever asked. The password that
                     // could not be removed is reported here.
                     const QString line = signedOutByService && postWrittenDefaults
                         ? QStringLiteral("Failed to remove Keychain password for %1 with error: (%2) %3")
                         : QStringLiteral("Failed to remote Keychain password for %1 with error: (%2) %3");
                     KC_APP_LOG(line.arg(account, QString::number(removal.code()), removal.message));
                 }
                 // Built from the snapshot taken before the removal. Only the account, unverified
                 // and auth-type keys are dropped; any other keys in it are written back
                 // unchanged.
                 QVariantMap written = snapshot;
                 written.remove(KCCurrentKovraIDKey);
                 written.remove(KCKovraIDUnverifiedKey);
                 written.remove(KCAuthTypeKey);
                 self->_env.store.writeSharedDefaults(written);
                 // isSignedIn is read after the write, so listeners see the state after the
                 // sign-out.
                 self->_env.center.postUserAccountManagerSettingsChanged(
                     {{KCSignedInKey, self->_env.store.isSignedIn()}, {KCDefaultsKey, postWrittenDefaults ? written : snapshot}});
                 if (completion)
                     completion(true, std::nullopt, reply);
             });
         });
}

void KCUserAccountManager::reset(std::function<void()> done)
{
    // Clears the account without telling the service: the password is removed if an account is
    // stored, then the shared defaults are replaced with an empty map.
    const QString account = _env.store.sharedDefaults().value(KCCurrentKovraIDKey).toString();
    QPointer<KCUserAccountManager> self(this);
    // The keychain result is ignored, so the defaults are cleared whether or not the removal
    // succeeded.
    auto clear = [self, done = std::move(done)](const KCUserKeychainResult &) {
        if (!self)
            return;
        self->_env.store.writeSharedDefaults({});
        if (done)
            done();
    };
    // With no stored account, clear runs at once, so done is called before reset returns.
    if (account.isEmpty())
        clear({});
    else
        _env.store.removePassword(account, clear);
}

void KCUserAccountManager::updateToSharedUserDefaultsIfNeeded()
{
    // Migration runs only when the standard defaults hold a non-empty string account. For example,
    // an account name with no unverified key becomes that name, unverified false, and the
    // partner-free auth type.
    KCDefaultsStore &standard = _env.store.standardDefaults();
    const QVariant legacy = standard.objectForKey(KCCurrentKovraIDKey);
    if (legacy.typeId() != QMetaType::QString || legacy.toString().isEmpty())
        return;
    const QVariant unverified = standard.objectForKey(KCKovraIDUnverifiedKey);
    const QVariantMap defaults{
        {KCCurrentKovraIDKey, legacy.toString()},
        {KCKovraIDUnverifiedKey, unverified.isValid() ? unverified.toBool() : false},
        {KCAuthTypeKey, qint64(KCAuthTypeKovraID)},
    };
    // The shared defaults are replaced by exactly these three keys, and the change is announced
    // before the old entries are cleared.
    _env.store.writeSharedDefaults(defaults);
    _env.center.postUserAccountManagerSettingsChanged({{KCSignedInKey, _env.store.isSignedIn()}, {KCDefaultsKey, defaults}});
    // Clearing both standard keys makes any later call return at the first check, so the migration
    // happens at most once per stored account.
    standard.setObjects({{KCCurrentKovraIDKey, QVariant()}, {KCKovraIDUnverifiedKey, QVariant()}});
}
