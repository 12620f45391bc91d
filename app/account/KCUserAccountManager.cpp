/*
 * Runs the account service's flows: e-mail sign-in with an emailed code, confirming and resending
 * that code, partner sign-in, and changing the two-factor preference. Each flow builds the same
 * parameter set and posts it through the request builder. It then maps the reply's statusCode to a
 * completion, through answerSharedStatus for the codes several flows have in common. Sign-in and
 * partner sign-in first make sure the daemon's computer UUID is valid, fetching it with retries.
 * An accepted sign-in stores the password, writes the shared defaults and then posts the
 * settings-changed notification. Callbacks hold a QPointer and do nothing once the manager is
 * destroyed.
 */
#include "KCUserAccountManager.h"

#include "KCAccountErrors.h"
#include "KCAccountReply.h"
#include "KCAlertPresenter.h"
#include "KCAccountRequestBuilder.h"
#include "KCAccountText.h"
#include "KCAppLog.h"
#include "KCBuildInfo.h"
#include "KCDaemonIdentity.h"
#include "KCDefaultsStore.h"
#include "KCHTTPUtils.h"
#include "KCNotificationCenter.h"
#include "KCTimerSource.h"
#include "KCURLError.h"

#include <QJsonDocument>
#include <QPointer>

namespace {

// Changed only through setShared, and cleared by the destructor when it still points at the
// manager being destroyed.
KCUserAccountManager *sharedManager = nullptr;

const QString Wants2faKey = QStringLiteral("wants2fa");

// Four attempts with three-second gaps give three waits, so the UUID is given up about nine
// seconds after the first failed fetch, plus the time the fetches take.
constexpr int DaemonUUIDAttempts = 4;
constexpr double DaemonUUIDRetryDelaySeconds = 3.0;

QString describe(const QVariant &value)
{
    // Maps and lists are logged as compact JSON; any other value is logged as its text.
    if (value.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    if (value.typeId() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

QString partnerDomain(qint64 authType)
{
    // Every kind other than the one tested, including unknown values, gets the second domain.
    return authType == KCAuthTypeApple ? QStringLiteral("apple.com") : QStringLiteral("google.com");
}

} // namespace

QString KCAuthTypeName(qint64 authType)
{
    switch (authType) {
    case KCAuthTypeKovraID:
        return QStringLiteral("Email");
    case KCAuthTypeApple:
        return QStringLiteral("Apple");
    case KCAuthTypeGoogle:
        return QStringLiteral("Google");
    default:
        return QStringLiteral("Not set");
    }
}

KCUserAccountManager *KCUserAccountManager::shared()
{
    return sharedManager;
}

void KCUserAccountManager::setShared(KCUserAccountManager *manager)
{
    sharedManager = manager;
}

KCUserAccountManager::KCUserAccountManager(Environment environment, QObject *parent)
    : QObject(parent)
    , _env(std::move(environment))
{
    updateToSharedUserDefaultsIfNeeded();
}

KCUserAccountManager::~KCUserAccountManager()
{
    if (sharedManager == this)
        sharedManager = nullptr;
}

QString KCUserAccountManager::endpoint(const QString &path) const
{
    // No separator is added, so each path passed here begins with "/".
    return _env.baseURL + path;
}

// ---- Parameters and requests ----

KCRequestParameters KCUserAccountManager::authenticationParameters(const QString &identifier, const QString &password,
                                                                   qint64 authType) const
{
    const KCAccountDevice &device = _env.device;
    const QString computerName = device.computerName ? device.computerName() : QString();
    const auto uuid = _env.daemon.computerUUID();
    // Every flow sends this set. fb_uha carries the password a second time, which the request
    // builder encodes with the host set instead of the form set. Empty device values are replaced
    // by fixed defaults, and a missing UUID goes out as an empty text.
    return KCRequestParameters{
        {QStringLiteral("kovraID"), identifier.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("fb_uha"), password},
        {QStringLiteral("MacAddress"), device.macAddress ? device.macAddress() : QString()},
        {QStringLiteral("UUID"), uuid ? uuid->trimmed() : QString()},
        {QStringLiteral("device"), computerName.isEmpty() ? QStringLiteral("Mac") : computerName},
        {QStringLiteral("LocalHostname"), localHostnameWithDeviceName(computerName)},
        {QStringLiteral("app"), device.applicationName.isEmpty() ? QStringLiteral("Kovra Connect") : device.applicationName},
        {QStringLiteral("bundleID"), KCApplicationBundleID},
        {QStringLiteral("av"), device.applicationVersion.isEmpty() ? QStringLiteral("5.2") : device.applicationVersion},
        {QStringLiteral("mosv"), device.operatingSystemVersion ? device.operatingSystemVersion() : QStringLiteral("0.0.0")},
        {QStringLiteral("pl"), QStringLiteral("mac")},
        {QStringLiteral("apnDev"), QStringLiteral("0")},
        {QStringLiteral("deviceToken"), KCAccountText::hexString(_deviceToken)},
        {QStringLiteral("at"), QString::number(authType)},
    };
}

QString KCUserAccountManager::localHostnameWithDeviceName(const QString &deviceName) const
{
    // The device's candidates come first, then the computer name and a fixed fallback. A blank or
    // dots-only host name therefore falls through to the computer name.
    QStringList candidates = _env.device.hostnameCandidates ? _env.device.hostnameCandidates() : QStringList();
    candidates.append(deviceName);
    candidates.append(QStringLiteral("Mac"));
    return KCAccountText::localHostnameWithCandidates(candidates);
}

std::optional<KCHTTPRequest> KCUserAccountManager::createPostURLRequest(const QString &urlString, const KCRequestParameters &params)
{
    auto request = KCAccountRequestBuilder::createPostURLRequest(urlString, params);
    // On refusal the notification carries no error. sendRequest then turns the missing request
    // into missingServerIdentity for the caller.
    if (!request) {
        KC_APP_LOG(QStringLiteral("Not sending request to %1 because %2 or %3 is missing/invalid")
                       .arg(urlString, QStringLiteral("UUID"), QStringLiteral("bundleID")));
        postMissingDaemonUUIDNotification(std::nullopt);
    }
    return request;
}

void KCUserAccountManager::sendRequest(const std::optional<KCHTTPRequest> &request, ReplyCompletion completion)
{
    if (!request) {
        completion(std::nullopt, KCAccountErrors::missingServerIdentity());
        return;
    }
    const QString url = request->networkRequest.url().toString();
    KCHTTPUtils::sendAsynchronousRequest(
        request,
        [url, completion = std::move(completion)](const QVariant &reply, const std::optional<KCError> &error) {
            // Errors in the URL error domain pass through unchanged with no reply.
            if (error && error->domain == KCURLErrorDomain) {
                completion(std::nullopt, error);
                return;
            }
            if (!error && reply.typeId() == QMetaType::QVariantMap) {
                completion(reply.toMap(), std::nullopt);
                return;
            }
            // Every other failure, including a reply that is valid but not an object, is logged
            // with its URL and then reported as notADictionary.
            const QString parseError = error ? error->localizedDescription() : QStringLiteral("not a dictionary");
            const QString body = error ? error->userInfo.value(KCErrorDebugDescriptionKey).toString() : describe(reply);
            KC_APP_LOG(QStringLiteral("Error for %1: %2\n\n%3").arg(url, parseError, body));
            completion(std::nullopt, KCAccountErrors::notADictionary());
        },
        _env.timers);
}

void KCUserAccountManager::post(const QString &path, const KCRequestParameters &params, ReplyCompletion completion)
{
    // The request is built, and possibly refused, before anything is sent. A refusal still reaches
    // completion, through sendRequest.
    sendRequest(createPostURLRequest(endpoint(path), params), std::move(completion));
}

void KCUserAccountManager::postMissingDaemonUUIDNotification(const std::optional<KCError> &error)
{
    _env.center.postMissingDaemonUUID(error);
}

void KCUserAccountManager::keepTimer(std::unique_ptr<KCTimer> timer)
{
    // Timers that have fired go, but only on a later turn of the loop: this may run inside the
    // call of one of them.
    auto spent = std::make_shared<std::vector<std::unique_ptr<KCTimer>>>();
    // Spent timers are moved out rather than destroyed here. The queued lambda holds the last
    // reference to them, so they are freed only after it has run on a later loop turn.
    std::erase_if(_retryTimers, [&spent](std::unique_ptr<KCTimer> &kept) {
        if (kept->isActive())
            return false;
        spent->push_back(std::move(kept));
        return true;
    });
    if (!spent->empty())
        QMetaObject::invokeMethod(this, [spent] {}, Qt::QueuedConnection);
    _retryTimers.push_back(std::move(timer));
}

// ---- The daemon's identifier ----

bool KCUserAccountManager::hasValidDaemonUUID() const
{
    const auto uuid = _env.daemon.computerUUID();
    // Checks the UUID with the same function the request builder applies to the parameters;
    // bundleID is the application's fixed value.
    return KCHTTPUtils::isValidServerIdentityInParameters(KCRequestParameters{
        {QStringLiteral("UUID"), uuid.value_or(QString())},
        {QStringLiteral("bundleID"), KCApplicationBundleID},
    });
}

void KCUserAccountManager::prepareDaemonUUIDWithCompletion(SuccessCompletion completion)
{
    prepareDaemonUUIDWithAttempt(1, std::move(completion));
}

void KCUserAccountManager::prepareDaemonUUIDWithAttempt(int attempt, SuccessCompletion completion)
{
    // Every attempt checks again first, so a UUID that arrived during the wait ends the retries
    // without another fetch.
    if (hasValidDaemonUUID()) {
        completion(true, std::nullopt);
        return;
    }
    // A settings reply that comes after its time-out completes the request a second time; one
    // answer per attempt is all that may move the sign-in on.
    auto answered = std::make_shared<bool>(false);
    QPointer<KCUserAccountManager> self(this);
    _env.daemon.fetchSettings([self, attempt, answered, completion = std::move(completion)](bool success) mutable {
        // std::exchange marks the attempt as answered and returns the old value, so only the first
        // answer gets through.
        if (!self || std::exchange(*answered, true))
            return;
        if (success && self->hasValidDaemonUUID()) {
            completion(true, std::nullopt);
            return;
        }
        // After the fourth attempt the failure is final. The notification goes out with the error
        // before the caller hears of it.
        if (attempt >= DaemonUUIDAttempts) {
            const KCError error = KCAccountErrors::missingDaemonUUID();
            self->postMissingDaemonUUIDNotification(error);
            completion(false, error);
            return;
        }
        KCAppLog::write(Q_FUNC_INFO, __LINE__,
                        QStringLiteral("Unable to retrieve computer UUID from helper tool. Retrying in %1 seconds (%2/%3)")
                            .arg(QString::number(DaemonUUIDRetryDelaySeconds, 'f', 1), QString::number(attempt),
                                 QString::number(DaemonUUIDAttempts)));
        // completion is copied into the timer's callback, which moves it into the next attempt.
        // Only one attempt at a time holds a live copy that can be called.
        auto timer = self->_env.timers.createTimer(KCTimerKind::SingleShot, [self, attempt, completion]() mutable {
            if (self)
                self->prepareDaemonUUIDWithAttempt(attempt + 1, std::move(completion));
        });
        // 3.0 seconds becomes 3000 ms.
        timer->start(std::chrono::milliseconds(static_cast<int>(DaemonUUIDRetryDelaySeconds * 1000)));
        self->keepTimer(std::move(timer));
    });
}

// ---- Sign-in flows ----

void KCUserAccountManager::storePassword(const QString &account, const QString &password, std::function<void()> then)
{
    QPointer<KCUserAccountManager> self(this);
    // then runs once the keychain has answered, whether or not it stored the password. The store's
    // copy keeps the password either way, so the sign-in can continue.
    _env.store.setPassword(account, password, [self, account, password, then = std::move(then)](const KCUserKeychainResult &result) {
        if (!self)
            return;
        if (result.error != KCUserKeychainError::None)
            self->keychainRefused(account, password, result, self->_env.keychainRetryDelay.has_value());
        then();
    });
}

void KCUserAccountManager::keychainRefused(const QString &account, const QString &password, const KCUserKeychainResult &result,
                                           bool tryAgain)
{
    KC_APP_LOG(QStringLiteral("Failed to set Keychain password for %1 with error: (%2) %3")
                   .arg(account, QString::number(result.code()), result.message));
    // The retry calls this with tryAgain false, so a second refusal emits passwordNotRemembered
    // instead of retrying again.
    if (!tryAgain) {
        Q_EMIT passwordNotRemembered(account, result.message);
        return;
    }
    QPointer<KCUserAccountManager> self(this);
    auto retry = _env.timers.createTimer(KCTimerKind::SingleShot, [self, account, password] {
        if (!self)
            return;
        // The retried write goes through the store again, which puts the password back into its
        // copy.
        self->_env.store.setPassword(account, password, [self, account, password](const KCUserKeychainResult &again) {
            if (self && again.error != KCUserKeychainError::None)
                self->keychainRefused(account, password, again, false);
        });
    });
    retry->start(*_env.keychainRetryDelay);
    keepTimer(std::move(retry));
}

void KCUserAccountManager::completeSignIn(const QString &account, const QString &password, qint64 authType,
                                          const QVariantMap &reply, std::function<void()> then)
{
    // All three shared keys are set: the account, marked as verified, and its sign-in kind.
    QVariantMap defaults = _env.store.sharedDefaults();
    defaults.insert(KCCurrentKovraIDKey, account);
    defaults.insert(KCKovraIDUnverifiedKey, false);
    defaults.insert(KCAuthTypeKey, authType);
    _wants2fa = KCAccountReply::wants2fa(reply);
    QPointer<KCUserAccountManager> self(this);
    // Waits for the keychain before writing the defaults, so observers are told only after the
    // password has been handled.
    storePassword(account, password, [self, defaults, then = std::move(then)] {
        if (!self)
            return;
        // Written before the notification, so isSignedIn in it already reads the new account. The
        // write's result is not checked.
        self->_env.store.writeSharedDefaults(defaults);
        self->_env.center.postUserAccountManagerSettingsChanged(
            {{KCSignedInKey, self->_env.store.isSignedIn()}, {KCDefaultsKey, defaults}});
        then();
    });
}

bool KCUserAccountManager::answerSharedStatus(qint64 status, const QString &account, const QString &password, qint64 authType,
                                              const Reply &reply, const SignInCompletion &completion, SharedAnswers answers)
{
    // Returns true only when it called completion. With false, the flow handles the status itself.
    // answers switches off the cases a flow must not treat as shared.
    switch (status) {
    case KCExternalServiceStatusCredentialsRejected:
    case KCExternalServiceStatusWrongPassword:
        // Both rejection codes share one key and are answered whatever answers holds.
        completion(false, status, KCAccountErrors::serviceError(status, "ERROR_WRONG_KOVRA_ID_OR_PASSWORD", account), reply);
        return true;
    case KCExternalServiceStatusNotVerified:
        if (!answers.notVerified)
            return false;
        // The account is not signed in, but its password is kept for when it is verified.
        _wants2fa = KCAccountReply::wants2fa(*reply);
        // The caller is told only after the keychain has answered, so the password is already in
        // the store's copy.
        storePassword(account, password, [completion, status, account, reply] {
            completion(false, status, KCAccountErrors::serviceError(status, "ERROR_KOVRA_ID_NOT_VERIFIED", account), reply);
        });
        return true;
    case KCExternalServiceStatusAuthenticated:
        if (!answers.accepted)
            return false;
        // completeSignIn records wants2fa from the reply before the completion reports success.
        completeSignIn(account, password, authType, *reply, [completion, status, reply] { completion(true, status, std::nullopt, reply); });
        return true;
    default:
        return false;
    }
}

void KCUserAccountManager::signIn(const QString &email, const QString &password, SignInCompletion completion)
{
    QPointer<KCUserAccountManager> self(this);
    prepareDaemonUUIDWithCompletion([self, email, password, completion = std::move(completion)](bool ready, const std::optional<KCError> &error) {
        if (!self)
            return;
        // The service is never reached. NoReply is reported together with the UUID error, and
        // there is no reply.
        if (!ready) {
            completion(false, KCExternalServiceStatusNoReply, error, std::nullopt);
            return;
        }
        // The sanitised address is the account name used for the request, the store and the
        // errors.
        const QString account = KCAccountText::sanitizeEmail(email);
        self->post(QStringLiteral("/computer/signin.php"), self->authenticationParameters(account, password, KCAuthTypeKovraID),
                   [self, account, password, completion](const Reply &reply, const std::optional<KCError> &) {
                       if (!self)
                           return;
                       const qint64 status = KCAccountReply::status(reply);
                       // A sent code completes with true, but nothing is stored and no one is
                       // signed in yet.
                       if (status == KCExternalServiceStatusCodeSent)
                           completion(true, status, std::nullopt, reply);
                       else if (!self->answerSharedStatus(status, account, password, KCAuthTypeKovraID, reply, completion,
                                                          {.notVerified = true, .accepted = true}))
                           completion(false, status, KCAccountErrors::serviceError(status, "ERROR_UNKNOWN", account), reply);
                   });
    });
}

void KCUserAccountManager::verifySignIn(const QString &email, const QString &password, const QString &code,
                                        SignInCompletion completion)
{
    // Unlike signIn, no UUID preparation happens here. A refused request produces no reply, which
    // reads as status 0 and ends in ERROR_UNKNOWN.
    const QString account = KCAccountText::sanitizeEmail(email);
    KCRequestParameters params = authenticationParameters(account, password, KCAuthTypeKovraID);
    params.insert(QStringLiteral("vc"), code);
    QPointer<KCUserAccountManager> self(this);
    post(QStringLiteral("/computer/signinConfirm.php"), params,
         [self, account, password, completion = std::move(completion)](const Reply &reply, const std::optional<KCError> &) {
             if (!self)
                 return;
             const qint64 status = KCAccountReply::status(reply);
             if (self->answerSharedStatus(status, account, password, KCAuthTypeKovraID, reply, completion,
                                          {.notVerified = true, .accepted = true}))
                 return;
             switch (status) {
             case KCExternalServiceStatusCodeInvalid:
                 completion(false, status, KCAccountErrors::serviceError(status, "ERROR_VERIF_CODE_INVALID", account), reply);
                 return;
             case KCExternalServiceStatusCodeExpired:
                 completion(false, status, KCAccountErrors::serviceError(status, "ERROR_VERIF_CODE_EXPIRED", account), reply);
                 return;
             default:
                 completion(false, status, KCAccountErrors::serviceError(status, "ERROR_UNKNOWN", account), reply);
             }
         });
}

void KCUserAccountManager::resendVerificationCode(const QString &email, const QString &password, SignInCompletion completion)
{
    const QString account = KCAccountText::sanitizeEmail(email);
    QPointer<KCUserAccountManager> self(this);
    post(QStringLiteral("/computer/resendVerificationCode.php"), authenticationParameters(account, password, KCAuthTypeKovraID),
         [self, account, password, completion = std::move(completion)](const Reply &reply, const std::optional<KCError> &) {
             if (!self)
                 return;
             const qint64 status = KCAccountReply::status(reply);
             // Only the not-verified case is shared here. An authenticated status is not accepted
             // and falls through to ERROR_UNKNOWN.
             if (self->answerSharedStatus(status, account, password, KCAuthTypeKovraID, reply, completion, {.notVerified = true}))
                 return;
             switch (status) {
             case KCExternalServiceStatusCodeSent:
                 completion(true, status, std::nullopt, reply);
                 return;
             case KCExternalServiceStatusCodeResendFailed:
                 // A failed resend still completes with true and carries its error.
                 completion(true, status, KCAccountErrors::serviceError(status, "ERROR_VERIF_CODE_RESEND_FAILED", account), reply);
                 return;
             default:
                 completion(false, status, KCAccountErrors::serviceError(status, "ERROR_UNKNOWN", account), reply);
             }
         });
}

void KCUserAccountManager::signInWithPartnerIdentifier(const QString &identifier, qint64 authType, SignInCompletion completion)
{
    // The e-mail kind, none and any lower value are refused at once, with no request and no error.
    if (authType <= KCAuthTypeKovraID) {
        completion(false, KCExternalServiceStatusNoReply, std::nullopt, std::nullopt);
        return;
    }
    QPointer<KCUserAccountManager> self(this);
    prepareDaemonUUIDWithCompletion([self, identifier, authType, completion = std::move(completion)](bool ready, const std::optional<KCError> &error) {
        if (!self)
            return;
        if (!ready) {
            completion(false, KCExternalServiceStatusNoReply, error, std::nullopt);
            return;
        }
        // The partner's password is derived rather than entered: identifier "abc" becomes "abc."
        // followed by the partner's domain.
        const QString password = identifier + QLatin1Char('.') + partnerDomain(authType);
        self->post(QStringLiteral("/computer/signinwpartner.php"), self->authenticationParameters(identifier, password, authType),
                   [self, identifier, password, authType, completion](const Reply &reply, const std::optional<KCError> &) {
                       if (!self)
                           return;
                       const qint64 status = KCAccountReply::status(reply);
                       // Only acceptance and the rejection codes are shared. A not-verified status
                       // falls through to ERROR_UNKNOWN.
                       if (!self->answerSharedStatus(status, identifier, password, authType, reply, completion, {.accepted = true}))
                           completion(false, status, KCAccountErrors::serviceError(status, "ERROR_UNKNOWN", identifier), reply);
                   });
    });
}

void KCUserAccountManager::update2FAPreference(bool wanted, SuccessCompletion completion)
{
    const auto account = lastKovraID();
    // Needs the stored account's password in the store's copy, under its lower-cased name. Until
    // load() or a sign-in has provided it, this fails with STR_OPERATION_FAILED.
    const auto password = account ? _env.store.passwordForAccount(*account) : std::nullopt;
    if (!account || !password) {
        completion(false, KCError{KCAccountErrorDomain, 0, {{KCErrorDescriptionKey, KCAccountErrors::localized("STR_OPERATION_FAILED")}}});
        return;
    }
    KCRequestParameters params = authenticationParameters(*account, *password, KCAuthTypeKovraID);
    // Sent as the integer 1 or 0, which the request builder turns into text.
    params.insert(Wants2faKey, wanted ? 1 : 0);
    QPointer<KCUserAccountManager> self(this);
    post(QStringLiteral("/2FA/update2FA.php"), params,
         [self, account, completion = std::move(completion)](const Reply &reply, const std::optional<KCError> &) {
             if (!self)
                 return;
             const qint64 status = KCAccountReply::status(reply);
             // Status 46 is the only success. The new preference is then read from the reply, not
             // taken from wanted.
             const bool success = status == KCExternalServiceStatusTwoFactorChanged;
             if (success) {
                 self->_wants2fa = KCAccountReply::wants2fa(*reply);
                 completion(true, std::nullopt);
             } else {
                 completion(false, KCAccountErrors::serviceError(status, "ERROR_UNKNOWN", account));
             }
             // Shown whenever the reply has a message, whether or not the change succeeded, and
             // only after the caller has been told.
             if (reply && reply->contains(QStringLiteral("message")))
                 self->show2FAMessage(success, *reply);
         });
}

void KCUserAccountManager::show2FAMessage(bool success, const QVariantMap &reply)
{
    const QString message = reply.value(QStringLiteral("message")).toString();
    // wants2fa in this reply decides whether the user is signed out once the alert is dismissed.
    const bool signOutAfter = KCAccountReply::wants2fa(reply);
    QPointer<KCUserAccountManager> self(this);
    auto dismissed = [self, signOutAfter](int) {
        // The account now needs a code to sign in: sign in again under the new rule.
        if (self && signOutAfter) {
            Q_EMIT self->signingOutAfterTwoFactorChange();
            self->signOut([self](bool signedOut, const std::optional<KCError> &, const Reply &) {
                if (self)
                    Q_EMIT self->signedOutAfterTwoFactorChange(signedOut);
            });
        }
    };
    // The message is itself a translation key, and its translated text is shown.
    const QString text = qtTrId(message.toUtf8().constData());
    // Without an alert presenter the text is only logged and the dismissal runs at once, so the
    // sign-out still happens when it is due.
    if (!_env.alerts) {
        KC_APP_LOG(QStringLiteral("Two-factor preference: %1").arg(text));
        dismissed(0);
        return;
    }
    // The title is shown only on success, and the alert has a single OK button.
    _env.alerts->present({KCAlertPresenter::Style::Informational,
                          success ? KCAccountErrors::localized("STR_OPERATION_SUCCESS") : QString(), text,
                          {KCAccountErrors::localized("STR_OK_BUTTON")}},
                         dismissed);
}
