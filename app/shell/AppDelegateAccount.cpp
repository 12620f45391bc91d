// The account and the computer: the checks with the account service, sign-in and sign-out, the
// first use, the repair offer, help for the current status and the Sign in with Apple callback.
#include "AppDelegate.h"

#include "FKTaskbarPolicy.h"
#include "FKWelcomeGuideWindowController.h"
#include "HelperToolClient.h"
#include "KCAccountTypes.h"
#include "KCAlertPresenter.h"
#include "KCAppLog.h"
#include "KCDefaultsStore.h"
#include "KCDesktopNotifications.h"
#include "KCError.h"
#include "KCNetworkReachability.h"
#include "KCNotificationCenter.h"
#include "KCSignInConfirmation.h"
#include "KCStatusMenu.h"
#include "KCStatusPresentation.h"
#include "KCTimerSource.h"
#include "KCTrayIcon.h"
#include "KCUserAccountManager.h"
#include "PortMappingStatus.h"

#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace {

// Delay before asking the account service again after a failed status request; fetchKovraIdStatus
// starts _kovraIdRetry with it.
constexpr std::chrono::seconds AccountCheckRetry{60};
// Period of the repeating computer check, 7200 seconds or two hours.
constexpr std::chrono::seconds ComputerCheckInterval{7200};
// How long the sign-in confirmation stays up: the popover's timer and the desktop note both use
// it, the note as 5000 milliseconds.
constexpr std::chrono::seconds SignInConfirmationTime{5};

// Renders a map as compact one-line JSON for the log, so nested maps and lists stay on a single
// log line.
QString describe(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

} // namespace

// ---- The checks ----

void AppDelegate::fetchKovraIdStatus()
{
    // Reachability may be null, and then the check runs anyway; only a known-unreachable network
    // skips it.
    if (reachability && !reachability->isReachable()) {
        KC_APP_LOG(QStringLiteral("Network is unreachable"));
        return;
    }
    // With no account there is nothing to check, so local state is cleared through a sign-out
    // whose reply still goes through signOutCompletion, keeping the icon and views in step.
    if (!isSignedIn()) {
        KC_APP_LOG(QStringLiteral("Signing out. Reason: fetchKovraIdStatus not signed in"));
        _env.accounts.signOut([this](bool, const std::optional<KCError> &, const KCUserAccountManager::Reply &reply) {
            signOutCompletion(reply);
        });
        return;
    }
    // The reply can arrive after this delegate is gone; the guarded pointer turns the callback
    // into a no-op instead of touching a deleted object.
    QPointer<AppDelegate> self(this);
    _env.accounts.fetchKovraIdStatus([self](qint64 status, const std::optional<KCError> &error) {
        if (!self)
            return;
        // Rejected credentials, a wrong password or not signed in mean the service no longer
        // accepts this account, so the app signs out; None and Authenticated need nothing.
        switch (status) {
        case KCExternalServiceStatusCredentialsRejected:
        case KCExternalServiceStatusWrongPassword:
        case KCExternalServiceStatusNotSignedIn:
            self->_env.accounts.signOut([self](bool, const std::optional<KCError> &, const KCUserAccountManager::Reply &reply) {
                if (self)
                    self->signOutCompletion(reply);
            });
            break;
        case KCExternalServiceStatusNone:
        case KCExternalServiceStatusAuthenticated:
            break;
        default:
            KC_APP_LOG(QStringLiteral("fetchKovraIdStatus unexpected status: %1").arg(status));
            // Only a failure of the request itself is worth asking again about.
            if (error && (error->domain == KCJSONErrorDomain || error->domain == KCURLErrorDomain)) {
                KC_APP_LOG(QStringLiteral("fetchKovraIdStatus error: %1").arg(error->localizedDescription()));
                // Exactly one further check is scheduled per failed request; an unexpected status
                // with no error, or with an error from another domain, is only logged.
                self->_kovraIdRetry->start(AccountCheckRetry);
            }
        }
        // Emitted for every status while the delegate exists, including the sign-out cases, where
        // the sign-out may still be under way.
        Q_EMIT self->accountCheckFinished(status);
    });
}

void AppDelegate::fetchComputerStatus()
{
    if (reachability && !reachability->isReachable()) {
        KC_APP_LOG(QStringLiteral("Network is unreachable"));
        return;
    }
    // Unlike fetchKovraIdStatus, a signed-out state just ends here without triggering a sign-out.
    if (!isSignedIn())
        return;
    QPointer<AppDelegate> self(this);
    _env.accounts.getComputerInfo([self](bool success, const KCUserAccountManager::Reply &reply, const std::optional<KCError> &error) {
        if (!self)
            return;
        // A missing reply or missing key gives an invalid QVariant, which fails the numeric test
        // below and is logged as an invalid response.
        const QVariant code = reply ? reply->value(QStringLiteral("statusCode")) : QVariant();
        // Any numeric type a JSON decoder can produce counts, so a code arriving as the double 4.0
        // is read as 4 by toLongLong; Bool is included too, so true reads as 1, while a string
        // such as "4" does not count.
        const bool numeric = code.typeId() == QMetaType::LongLong || code.typeId() == QMetaType::Int || code.typeId() == QMetaType::Double
            || code.typeId() == QMetaType::ULongLong || code.typeId() == QMetaType::UInt || code.typeId() == QMetaType::Bool;
        // The error wins only when the call also reports failure; an error alongside success still
        // falls through to the status code.
        if (error && !success) {
            KC_APP_LOG(QStringLiteral("fetchComputerStatus error: %1").arg(error->localizedDescription()));
        } else if (numeric) {
            const qint64 status = code.toLongLong();
            KC_APP_LOG(QStringLiteral("fetchComputerStatus: %1.").arg(status));
            // Only the unregistered status signs out; every other number is just logged.
            if (status == KCExternalServiceStatusComputerUnregistered) {
                KC_APP_LOG(QStringLiteral("Will sign out because computer was unregistered."));
                self->_env.accounts.signOut([self](bool, const std::optional<KCError> &, const KCUserAccountManager::Reply &signOutReply) {
                    if (self)
                        self->signOutCompletion(signOutReply);
                });
            }
        } else {
            KC_APP_LOG(QStringLiteral("fetchComputerStatus: Invalid response."));
        }
        // Emitted after each of the three branches while the delegate exists, errors included.
        Q_EMIT self->computerCheckFinished();
    });
}

void AppDelegate::setComputerInfoTimer(bool start)
{
    // Starting only when idle keeps repeated starts from pushing the next check further back.
    if (!start)
        computerInfoTimer->stop();
    else if (!computerInfoTimer->isActive())
        computerInfoTimer->start(ComputerCheckInterval);
}

// ---- Sign-out and sign-in ----

void AppDelegate::signOutCompletion(const std::optional<QVariantMap> &response)
{
    // The disabled icon is set whatever the reply says, and views are redrawn from isSignedIn
    // rather than from the reply, so a failed sign-out still shows the actual state.
    setStatusItemImage(QString::fromLatin1(KCStatusPresentation::MenubarDisabledIcon));
    refreshStatusViews(isSignedIn());
    // A missing reply is logged as an object with the key Error and the text No response, instead
    // of an empty line.
    KC_APP_LOG(QStringLiteral("Sign out response: %1").arg(describe(response.value_or(QVariantMap{{QStringLiteral("Error"), QStringLiteral("No response")}}))));
    Q_EMIT signOutFinished();
}

void AppDelegate::signOut()
{
    // Goes through the same signOutCompletion as the automatic sign-outs, but only while the
    // delegate still exists.
    _env.accounts.signOut([self = QPointer<AppDelegate>(this)](bool, const std::optional<KCError> &, const KCUserAccountManager::Reply &reply) {
        if (self)
            self->signOutCompletion(reply);
    });
}

void AppDelegate::userAccountManagerSettingsChanged(const QVariantMap &userInfo)
{
    // Queued onto this object's thread, so the work runs later in its event loop whichever thread
    // sent the notification.
    QMetaObject::invokeMethod(this, [this, userInfo] {
        const bool now = isSignedIn();
        // wasSignedIn holds the state seen at the previous notification; before false and now true
        // shows the confirmation, while true and true, a settings change of an account already
        // signed in, does not.
        const bool before = wasSignedIn;
        wasSignedIn = now;
        std::fprintf(stdout, "userAccountManagerSettingsChanged: %s\n", describe(userInfo).toUtf8().constData());
        std::fflush(stdout);
        scheduleStatusUpdate();
        // Both sign-in windows are closed and forgotten on every settings change, so signIn and
        // openSignInWithEmailWindow build fresh ones next time.
        for (QPointer<QWidget> *window : {&signInWindowController, &signInEmailWindowController}) {
            if (*window)
                (*window)->close();
            *window = nullptr;
        }
        if (now && !before)
            showSignInConfirmation();
    }, Qt::QueuedConnection);
}

void AppDelegate::showSignInConfirmation()
{
    // No confirmation without a visible tray item or without a stored account ID.
    if (!statusItemShown() || !_env.accounts.lastKovraID())
        return;
    const QString text = qtTrId("MENU_SIGNED_IN_AS").arg(signedInName());
    const QRect where = _statusItem->geometry();
    // An invalid rectangle means the tray cannot say where its icon is, so no popover can be
    // placed beside it.
    if (where.isValid()) {
        // Any earlier popover and its timer are removed first, so at most one is shown and an old
        // timeout cannot close the new one early.
        dismissSignInConfirmationPopover();
        auto *popover = new KCSignInConfirmationView(text);
        // A click closes the popover before its time is up.
        connect(popover, &KCSignInConfirmationView::clicked, this, &AppDelegate::dismissSignInConfirmationPopover);
        signInConfirmationPopover_ = popover;
        popover->showAt(where);
        signInConfirmationTimer->start(SignInConfirmationTime);
        return;
    }
    // The tray does not say where its icon is (a StatusNotifierItem host): the desktop shows the
    // note instead, for the same five seconds.
    if (_env.notifications)
        _env.notifications->notify(text, QString(), int(std::chrono::milliseconds(SignInConfirmationTime).count()), {},
                                   QStringLiteral("signed-in"));
}

void AppDelegate::dismissSignInConfirmationPopover()
{
    // The timer is stopped first so a pending timeout does nothing further for a popover that is
    // already gone; a null pointer skips the close.
    signInConfirmationTimer->stop();
    if (signInConfirmationPopover_)
        signInConfirmationPopover_->close();
    signInConfirmationPopover_ = nullptr;
}

void AppDelegate::signIn()
{
    // The window factory is optional; without it sign-in does nothing. The controller is built
    // once and reused until it is closed or cleared by a settings change.
    if (!_env.windows.signInWindow)
        return;
    if (!signInWindowController)
        signInWindowController = _env.windows.signInWindow();
    if (signInWindowController)
        showWindow(signInWindowController, true);
}

void AppDelegate::openSignInWithEmailWindow()
{
    // Same pattern as signIn, for the email sign-in window.
    if (!_env.windows.emailSignInWindow)
        return;
    if (!signInEmailWindowController)
        signInEmailWindowController = _env.windows.emailSignInWindow();
    if (signInEmailWindowController)
        showWindow(signInEmailWindowController, true);
}

// ---- First use and the welcome guide ----

FKWelcomeGuideWindowController *AppDelegate::welcomeGuideController()
{
    // Built on first request and kept; stays null when this build has no guide factory.
    if (!welcomeGuideController_ && _env.windows.welcomeGuide)
        welcomeGuideController_ = _env.windows.welcomeGuide();
    return welcomeGuideController_;
}

void AppDelegate::helperToolInstalled()
{
    const QString shownKey = QString::fromLatin1(WelcomeGuideShownKey);
    // Without a welcome guide in this build the checks run at once, and the guide is still
    // owed: the flag stays unset until it has been shown.
    if (_env.standardDefaults.objectForKey(shownKey).toBool() || !_env.windows.welcomeGuide) {
        fetchKovraIdStatus();
        fetchComputerStatus();
        return;
    }
    // The flag is set before the guide appears, so later calls skip it even if the guide is closed
    // early; uninstall resets it to false.
    _env.standardDefaults.setObject(true, shownKey);
    // The dock icon is shown while the guide is up; welcomeGuideFinished restores the stored
    // HideInDockKey preference.
    hideDockIcon(false);
    showWelcomeGuide();
}

void AppDelegate::showWelcomeGuide()
{
    FKWelcomeGuideWindowController *guide = welcomeGuideController();
    if (!guide)
        return;
    hideDockIcon(false);
    FKTaskbarPolicy::apply(guide);
    // The completion's flag is ignored: however the guide ends, the account check runs.
    guide->showWindow([self = QPointer<AppDelegate>(this)](bool) {
        if (self)
            self->welcomeGuideFinished();
    });
}

void AppDelegate::welcomeGuideFinished()
{
    // Only the account check runs here; unlike the direct path in helperToolInstalled,
    // fetchComputerStatus is not called.
    fetchKovraIdStatus();
    hideDockIcon(_env.standardDefaults.objectForKey(QString::fromLatin1(HideInDockKey)).toBool());
}

// ---- The repair offer ----

void AppDelegate::missingDaemonUUID()
{
    // Queued onto this object's thread; the flag keeps a repeated report from stacking a second
    // alert while one is open.
    QMetaObject::invokeMethod(this, [this] {
        if (isShowingMissingDaemonUUIDAlert)
            return;
        isShowingMissingDaemonUUIDAlert = true;
        _env.alerts.present({KCAlertPresenter::Style::Warning, qtTrId("STR_UNABLE_TO_CONTACT_HELPER_TOOL"),
                             qtTrId("STR_UNABLE_TO_CONTACT_HELPER_TOOL_DETAILS"),
                             {qtTrId("FIX_ISSUE_BUTTON_TITLE"), qtTrId("STR_CANCEL_BUTTON")}},
                            [self = QPointer<AppDelegate>(this)](int button) {
                                if (!self)
                                    return;
                                // Cleared on any answer, so a later report can show the alert
                                // again.
                                self->isShowingMissingDaemonUUIDAlert = false;
                                // Index 0 is the first button, the repair action; any other index,
                                // Cancel included, ends here.
                                if (button != 0)
                                    return;
                                if (self->_env.installHelperToolIfNeeded)
                                    self->_env.installHelperToolIfNeeded();
                                else
                                    KC_APP_LOG(QStringLiteral("Daemon installation check skipped: the package manager installs and updates the daemon"));
                                // Settings are fetched again either way to see whether the daemon
                                // now reports a computer UUID; a missing or empty UUID counts as
                                // failure even when the fetch succeeds.
                                self->_env.daemon.fetchSettings([self](bool success) {
                                    if (!self)
                                        return;
                                    const auto uuid = self->_env.daemon.computerUUID();
                                    if (success && uuid && !uuid->isEmpty())
                                        KC_APP_LOG(QStringLiteral("Computer UUID retrieved after repairing the helper tool."));
                                    else
                                        KC_APP_LOG(QStringLiteral("Unable to retrieve computer UUID after attempting to repair the helper tool."));
                                });
                            });
    }, Qt::QueuedConnection);
}

// ---- Uninstall ----

void AppDelegate::uninstall()
{
    // Without an uninstaller in this build, uninstall does nothing at all.
    if (!_env.uninstallHelperTool)
        return;
    // On failure nothing else changes: the login item, the account and the welcome flag stay as
    // they were.
    if (!_env.uninstallHelperTool()) {
        _env.alerts.present({KCAlertPresenter::Style::Critical, qtTrId("UNINSTALL_FAILED"), qtTrId("UNINSTALL_FAILED_INFO"),
                             {qtTrId("STR_OK_BUTTON")}},
                            [](int) {});
        return;
    }
    registerLoginItem(false);
    KC_APP_LOG(QStringLiteral("Uninstalling..."));
    _env.accounts.signOut([self = QPointer<AppDelegate>(this)](bool, const std::optional<KCError> &, const KCUserAccountManager::Reply &reply) {
        if (!self)
            return;
        KC_APP_LOG(QStringLiteral("Sign out response (uninstall): %1")
                       .arg(describe(reply.value_or(QVariantMap{{QStringLiteral("Error"), QStringLiteral("No response")}}))));
        // Resetting the flag makes helperToolInstalled show the welcome guide again on a later
        // install.
        self->_env.standardDefaults.setObject(false, QString::fromLatin1(WelcomeGuideShownKey));
        self->_env.alerts.present({KCAlertPresenter::Style::Informational, qtTrId("SORRY_TO_SEE_YOU_GO"), qtTrId("UNINSTALL_SUCCEEDED"),
                                   {qtTrId("STR_OK_BUTTON")}},
                                  [self](int) {
                                      if (self)
                                          self->_env.terminate();
                                  });
    });
}

// ---- Help for the current status ----

void AppDelegate::showErrorInfo()
{
    // The menu is hidden first so it does not stay open over the help window or the opened page.
    _menu->menu()->hide();
    const auto target = KCStatusPresentation::helpTarget(_env.daemon.status());
    switch (target.kind) {
    case KCStatusPresentation::HelpTarget::Kind::EnableScreenSharing:
        if (!_env.windows.enableScreenSharingWindow) {
            // No window to explain it: the desktop's own sharing settings are the next best thing.
            _env.daemon.enableScreenSharing();
            return;
        }
        if (!enableScreenSharingWindowController)
            enableScreenSharingWindowController = _env.windows.enableScreenSharingWindow();
        if (enableScreenSharingWindowController)
            showWindow(enableScreenSharingWindowController, true);
        return;
    case KCStatusPresentation::HelpTarget::Kind::Topic:
        // The topic is resolved against helpBase by the usual URL rules: with a base path ending
        // in a slash the topic is appended, and without one it replaces the base's last path
        // segment.
        _env.openUrl(_env.pages.helpBase.resolved(QUrl(target.topic)));
        return;
    case KCStatusPresentation::HelpTarget::Kind::Nothing:
        return;
    }
}

// ---- URLs and remote notifications ----

void AppDelegate::openURLs(const QStringList &urls)
{
    // The stored dock preference is applied now and again after pending queued events, so it also
    // holds after whatever runs in between.
    const bool hide = _env.standardDefaults.objectForKey(QString::fromLatin1(HideInDockKey)).toBool();
    hideDockIcon(hide);
    QMetaObject::invokeMethod(this, [this, hide] { hideDockIcon(hide); }, Qt::QueuedConnection);
    // Only the first URL is considered; any others are ignored.
    if (urls.isEmpty())
        return;
    const QUrl url(urls.first());
    // Scheme, host and path must all match exactly; any other URL is dropped silently after the
    // dock update above.
    if (url.scheme() != QLatin1String("x-kovraconnect") || url.host() != QLatin1String("auth") || url.path() != QLatin1String("/apple"))
        return;
    if (!_env.windows.validateSignIn) {
        KC_APP_LOG(QStringLiteral("SIWAG: Sign in with Apple is not available in this build; the callback is ignored"));
        return;
    }
    QPointer<AppDelegate> self(this);
    _env.windows.validateSignIn(url, [self](const std::optional<QString> &identifier, const std::optional<KCError> &error) {
        if (!self)
            return;
        if (!identifier) {
            // The error may be absent on failure; it is then logged as empty text.
            KC_APP_LOG(QStringLiteral("SIWAG: Validate sign in with Apple failed: %1").arg(error ? error->localizedDescription() : QString()));
            return;
        }
        // Copied so the inner callback can log and post it after this one returns.
        const QString id = *identifier;
        self->_env.accounts.signInWithPartnerIdentifier(
            id, KCAuthTypeApple,
            [self, id](bool success, qint64, const std::optional<KCError> &signInError, const KCUserAccountManager::Reply &) {
                if (!self)
                    return;
                const QString kind = KCAuthTypeName(KCAuthTypeApple);
                if (success)
                    KC_APP_LOG(QStringLiteral("SIWAG: Sign in with %1 success: %2").arg(kind, id));
                else if (signInError)
                    KC_APP_LOG(QStringLiteral("SIWAG: Sign in with %1 error: %2").arg(kind, signInError->localizedDescription()));
                else
                    KC_APP_LOG(QStringLiteral("SIWAG: Sign in with %1 error: Unknown").arg(kind));
                // Posted whatever the outcome; errorMessage is empty on success and when no error
                // was given.
                self->_env.center.postSignInWithAppleFinished(
                    {{QStringLiteral("success"), success},
                     {QStringLiteral("errorMessage"), signInError ? signInError->localizedDescription() : QString()},
                     {QStringLiteral("identifier"), id}});
            });
    });
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString &error)
{
    // Only printed to standard output; no other state changes.
    std::fprintf(stdout, "Remote notifications: registration failed: %s\n", error.toUtf8().constData());
    std::fflush(stdout);
}
