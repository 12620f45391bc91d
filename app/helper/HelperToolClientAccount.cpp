// The account between the application and the daemon: handing it over after sign-in, taking it
// back at sign-out, and the daemon's call-backs.
#include "HelperToolClient.h"

#include "KCAccountErrors.h"
#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCNotificationCenter.h"
#include "KCTimerSource.h"
#include "KCUserAccountManager.h"

#include <QJsonDocument>
#include <QPointer>

namespace {

// Time-outs for handing over and removing the account.
constexpr double AddAccountTimeout = 20;
constexpr double RemoveAccountTimeout = 15;

QString describe(const QVariant &value)
{
    // An invalid value logs as "N/A" rather than as JSON.
    if (!value.isValid())
        return QStringLiteral("N/A");
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// What the sign-out completions log about the service's answer.
void logSignOutResponse(const KCUserAccountManager::Reply &reply)
{
    // A reply that is absent logs nothing.
    if (reply)
        KC_APP_LOG(QStringLiteral("Sign out response: %1").arg(describe(*reply)));
}

} // namespace

bool HelperToolClient::initHelperTool()
{
    // Destroys any timer held in _initTimer before setting up. Returns true on every path.
    _initTimer.reset();
    if (accounts().isSignedIn()) {
        monitorPreferenceFiles();
        sendInitialUpdate();
    }
    KC_APP_LOG(QStringLiteral("Helper tool client initialized"));
    return true;
}

void HelperToolClient::sendInitialUpdate()
{
    // The version and shortcuts are sent whether or not the user is signed in; the shortcut send
    // checks verification itself. The Working status holds until the query's reply replaces it.
    sendClientVersionInfoToHelperToolIfNeeded();
    sendShortcutsAndHotkeysUpdate();
    if (accounts().isSignedIn()) {
        setStatus(PortMappingStatusWorking);
        queryHelperToolForPortMappingStatus();
    }
}

void HelperToolClient::networkReachabilityChanged(bool reachable)
{
    KC_APP_LOG(QStringLiteral("Network is %1\n%2").arg(reachable ? QStringLiteral("reachable") : QStringLiteral("unavailable"),
                                                         getNetworkInfo()));
}

void HelperToolClient::sessionDidBecomeActive()
{
    KC_APP_LOG(QStringLiteral("Session became active"));
    sendInitialUpdate();
}

void HelperToolClient::userAccountManagerSettingsChanged(const QVariantMap &userInfo)
{
    // The account comes from the defaults map nested in the notification, not from the account
    // manager.
    const bool signedIn = userInfo.value(KCSignedInKey).toBool();
    const QString account = userInfo.value(KCDefaultsKey).toMap().value(KCCurrentKovraIDKey).toString();
    // Signed in starts at NotSet, which signInWithHelperTool then raises to Working, unless it
    // returns early.
    setStatus(signedIn ? PortMappingStatusNotSet : PortMappingStatusNotSignedIn);
    if (signedIn) {
        KC_APP_LOG(QStringLiteral("userAccountManager - signed in: %1").arg(account));
        signInWithHelperTool(account, accounts().password().value_or(QString()));
        return;
    }
    KC_APP_LOG(QStringLiteral("userAccountManager - not signed in: %1").arg(describe(userInfo)));
    // With no account to remove, the daemon is not asked.
    if (account.isEmpty()) {
        KC_APP_LOG(QStringLiteral("userAccountManager - skip helper-tool sign out because kovraID is empty"));
        setStatus(PortMappingStatusNotSignedIn);
        return;
    }
    setStatus(PortMappingStatusWorking);
    performXPCRequestWithName(
        QStringLiteral("removeKovraConnectAccount"), RemoveAccountTimeout,
        [this, account] {
            // On a time-out the status still ends at NotSignedIn, and the signal reports failure.
            setStatus(PortMappingStatusNotSignedIn);
            Q_EMIT helperToolSignOutFinished(false, account);
        },
        [this, account](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
            // The log shows the name the daemon echoed, while the signal carries the account that
            // was asked for.
            proxy.removeKovraConnectAccount(account, [this, account, finished](bool success, const QString &echoed) {
                finished();
                KC_APP_LOG((success ? QStringLiteral("Signed out as %1") : QStringLiteral("Could not sign out as %1")).arg(echoed));
                setStatus(PortMappingStatusNotSignedIn);
                Q_EMIT helperToolSignOutFinished(success, account);
            });
        });
}

void HelperToolClient::signInWithHelperTool(const QString &account, const QString &password)
{
    // Only one hand-over can be pending at a time, and none while signed out. Later calls return
    // without a signal.
    if (!accounts().isSignedIn() || _isSigningInWithHelperTool)
        return;
    _isSigningInWithHelperTool = true;
    setStatus(PortMappingStatusWorking);
    // initHelperTool already sends the initial update when signed in, and a successful reply sends
    // it again.
    initHelperTool();
    performXPCRequestWithName(
        QStringLiteral("addKovraConnectAccount"), AddAccountTimeout,
        [this, account] {
            _isSigningInWithHelperTool = false;
            Q_EMIT helperToolSignInFinished(false, account);
        },
        [this, account, password](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
            proxy.addKovraConnectAccount(account, password, [this, account, finished](bool success, const QString &echoed) {
                finished();
                // The flag is cleared on both the reply and the time-out, so a later sign-in can
                // go ahead.
                _isSigningInWithHelperTool = false;
                if (success) {
                    KC_APP_LOG(QStringLiteral("Signed in as %1").arg(echoed));
                    sendInitialUpdate();
                    Q_EMIT helperToolSignInFinished(true, account);
                    return;
                }
                KC_APP_LOG(QStringLiteral("Could not sign in as %1").arg(echoed));
                Q_EMIT helperToolSignInFinished(false, account);
                // A rejected hand-over signs the account out locally; the callback only logs the
                // outcome.
                accounts().signOut([](bool signedOut, const std::optional<KCError> &error, const KCUserAccountManager::Reply &reply) {
                    if (!signedOut)
                        KC_APP_LOG(QStringLiteral("Could not sign out: %1").arg(error ? error->localizedDescription() : QString()));
                    logSignOutResponse(reply);
                });
            });
        });
}

void HelperToolClient::signOutAfterRejection(const QString &reason)
{
    // The reason is logged when the sign-out finishes, whatever its outcome.
    accounts().signOut([reason](bool, const std::optional<KCError> &, const KCUserAccountManager::Reply &reply) {
        KC_APP_LOG(reason);
        logSignOutResponse(reply);
    });
}

void HelperToolClient::signedOutNotificationActivated()
{
    accounts().signOut([](bool, const std::optional<KCError> &, const KCUserAccountManager::Reply &reply) {
        logSignOutResponse(reply);
    });
}

// ---- The daemon's call-backs ----

void HelperToolClient::portMappingStatusChanged(const QVariantMap &status)
{
    KC_APP_LOG(QStringLiteral("portMappingStatusChanged"));
    helperToolStatusChanged(status);
    sendClientVersionInfoToHelperToolIfNeeded();
}

void HelperToolClient::kovraIdError(const QString &account, const KCError &error)
{
    const auto current = accounts().lastKovraID();
    // Errors for any other account are ignored. The incoming name is lower-cased before comparing,
    // so "User@x" matches a stored "user@x", but a stored mixed-case ID matches nothing.
    if (!current || *current != account.toLower())
        return;
    KC_APP_LOG(QStringLiteral("kovraIdError: %1").arg(error.localizedDescription()));
    switch (error.code) {
    case KCExternalServiceStatusWrongPassword:
        signOutAfterRejection(QStringLiteral("Signing out %1 because of invalid credentials.").arg(account));
        // Only the wrong-password case shows the notification; its click comes back through
        // signedOutNotificationActivated.
        if (_env.showSignedOutNotification) {
            _env.showSignedOutNotification(KCAccountErrors::localized("NOTIFICATION_KC_ERROR"),
                                           KCAccountErrors::localized("NOTIFICATION_SIGN_IN_INFO_TEXT"));
        }
        return;
    case KCExternalServiceStatusComputerUnregistered:
        signOutAfterRejection(QStringLiteral("Signing out %1 because the computer was unregistered.").arg(account));
        return;
    default:
        // Other errors retry the hand-over. The call is queued, so it runs after this call-back
        // returns, and the pending-flag check drops it if a hand-over is already under way.
        if (accounts().isSignedIn()) {
            const QString signedIn = *current;
            const QString password = accounts().password().value_or(QString());
            QMetaObject::invokeMethod(this, [this, signedIn, password] { signInWithHelperTool(signedIn, password); },
                                      Qt::QueuedConnection);
        }
    }
}

void HelperToolClient::updateError(const KCError &error, const QVariantMap &response)
{
    // An empty response logs as "N/A".
    KC_APP_LOG(QStringLiteral("Update error: %1\nResponse: %2")
                   .arg(error.localizedDescription(), response.isEmpty() ? QStringLiteral("N/A") : describe(response)));
}

void HelperToolClient::logServiceEvent(const QString &message)
{
    KC_APP_LOG(QStringLiteral("Service message: %1").arg(message));
}
