#pragma once

#include "KCAccountDevice.h"
#include "KCAccountStore.h"
#include "KCAccountTypes.h"
#include "KCError.h"
#include "KCHTTPRequest.h"
#include "KCRequestParameters.h"

#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KCAlertPresenter;
class KCDaemonIdentity;
class KCNotificationCenter;
class KCTimerSource;
class KCTimer;

// The application's client of the account web service: sign-in by e-mail and password, with a
// partner identity or with a two-factor code, the two-factor preference, the account and
// computer checks, the push token and sign-out. Every operation is one request with its own
// completion, run on the main thread; overlapping calls are independent. The signed-in account
// itself lives in the account store.
class KCUserAccountManager final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        KCAccountStore &store;
        KCDaemonIdentity &daemon;
        KCNotificationCenter &center;
        KCTimerSource &timers;
        KCAccountDevice device;
        // The account service, "https://HOST/app/6.0".
        QString baseURL;
        // Shows the service's message after a two-factor change; none: the message is logged.
        KCAlertPresenter *alerts = nullptr;
        // A keychain that refused a password is asked once more after this long (a keyring may
        // still be starting at login); none: the refusal is reported at once.
        std::optional<std::chrono::milliseconds> keychainRetryDelay = std::chrono::seconds(3);
    };

    // The process's manager, set by the program's composition root.
    static KCUserAccountManager *shared();
    static void setShared(KCUserAccountManager *manager);

    // Runs the start-up migration of the shared defaults.
    explicit KCUserAccountManager(Environment environment, QObject *parent = nullptr);
    ~KCUserAccountManager() override;

    using Reply = std::optional<QVariantMap>;
    using SignInCompletion = std::function<void(bool success, qint64 status, const std::optional<KCError> &error, const Reply &reply)>;
    using SuccessCompletion = std::function<void(bool success, const std::optional<KCError> &error)>;
    using SignOutCompletion = std::function<void(bool success, const std::optional<KCError> &error, const Reply &reply)>;

    void signIn(const QString &email, const QString &password, SignInCompletion completion);
    void signInWithPartnerIdentifier(const QString &identifier, qint64 authType, SignInCompletion completion);
    void verifySignIn(const QString &email, const QString &password, const QString &code, SignInCompletion completion);
    void resendVerificationCode(const QString &email, const QString &password, SignInCompletion completion);
    void update2FAPreference(bool wanted, SuccessCompletion completion);

    void fetchKovraIdStatus(std::function<void(qint64 status, const std::optional<KCError> &error)> completion);
    void getComputerInfo(std::function<void(bool success, const Reply &reply, const std::optional<KCError> &error)> completion);
    void updateDeviceToken(const QByteArray &deviceToken);
    void signOut(SignOutCompletion completion);
    void signOutAllDevices(SignOutCompletion completion);

    // Makes sure the daemon's identifier is known: up to four settings requests, three seconds
    // apart; then error -546 and the missing-identifier notification.
    void prepareDaemonUUIDWithCompletion(SuccessCompletion completion);
    bool hasValidDaemonUUID() const;

    // The fifteen fields every request carries.
    KCRequestParameters authenticationParameters(const QString &identifier, const QString &password, qint64 authType) const;
    QString localHostnameWithDeviceName(const QString &deviceName) const;

    // The request for an endpoint of the service ("/computer/signin.php"); none when the
    // parameters' server identity is invalid (logged, and the missing-identifier notification
    // posted).
    std::optional<KCHTTPRequest> createPostURLRequest(const QString &urlString, const KCRequestParameters &params);
    using ReplyCompletion = std::function<void(const Reply &reply, const std::optional<KCError> &error)>;
    void sendRequest(const std::optional<KCHTTPRequest> &request, ReplyCompletion completion);
    void postMissingDaemonUUIDNotification(const std::optional<KCError> &error);

    // The two-factor preference the service last reported.
    bool wants2fa() const { return _wants2fa; }
    QByteArray deviceToken() const { return _deviceToken; }

    KCAccountStore &store() { return _env.store; }
    const KCAccountStore &store() const { return _env.store; }
    bool isSignedIn() const { return _env.store.isSignedIn(); }
    bool isVerified() const { return _env.store.isVerified(); }
    std::optional<QString> lastKovraID() const { return _env.store.lastKovraID(); }
    qint64 authType() const { return _env.store.authType(); }
    std::optional<QString> password() const { return _env.store.password(); }
    bool isKovraIDValid(const QString &account, const QString &password) const
    {
        return _env.store.isKovraIDValid(account, password);
    }
    // Removes the account's password and the three keys without a request or a notification.
    void reset(std::function<void()> done = {});

    // Moves an account left in the application's own defaults into the shared defaults.
    void updateToSharedUserDefaultsIfNeeded();

Q_SIGNALS:
    // The keychain refused to keep the password of a sign-in that succeeded. It is kept in memory
    // for this run, so the sign-in goes on; the user should be told it will not be remembered.
    void passwordNotRemembered(const QString &account, const QString &reason);
    // The service changed the two-factor rule of the account and it is being signed out, to
    // sign in again under the new rule.
    void signingOutAfterTwoFactorChange();
    // That sign-out ended; when it failed the account is still signed in.
    void signedOutAfterTwoFactorChange(bool success);

private:
    QString endpoint(const QString &path) const;
    void post(const QString &path, const KCRequestParameters &params, ReplyCompletion completion);
    void prepareDaemonUUIDWithAttempt(int attempt, SuccessCompletion completion);
    // The shared ending of every sign-in the service accepted.
    void completeSignIn(const QString &account, const QString &password, qint64 authType, const QVariantMap &reply,
                        std::function<void()> then);
    void storePassword(const QString &account, const QString &password, std::function<void()> then);
    void keychainRefused(const QString &account, const QString &password, const KCUserKeychainResult &result, bool tryAgain);
    void signOutWithEndpoint(const QString &path, bool postWrittenDefaults, SignOutCompletion completion);
    // The answers the sign-in flows share: rejected credentials always, an account not verified
    // yet and an accepted sign-in where the flow takes them. True when the status was answered.
    struct SharedAnswers {
        bool notVerified = false;
        bool accepted = false;
    };
    bool answerSharedStatus(qint64 status, const QString &account, const QString &password, qint64 authType, const Reply &reply,
                            const SignInCompletion &completion, SharedAnswers answers);
    void show2FAMessage(bool success, const QVariantMap &reply);
    void keepTimer(std::unique_ptr<KCTimer> timer);

    Environment _env;
    bool _wants2fa = false;
    QByteArray _deviceToken;
    std::vector<std::unique_ptr<KCTimer>> _retryTimers;
};
