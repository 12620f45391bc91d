/*
 * Changes the account's two-factor preference inside an account session. Once the session has
 * started, start() checks sign-in, wires handlers for a sign-out the service may request, then
 * asks the account manager for the change. changed() prints the resulting setting and defers
 * success to a queued call, which does nothing if a sign-out began meanwhile. In that case, the
 * daemon's sign-out-finished signal ends the command instead. Every handler uses the session as
 * its context object, so it is disconnected when the session is destroyed.
 */
#include "KCCtlTwoFactorCommand.h"

#include "HelperToolClient.h"
#include "KCCtlAccountSession.h"
#include "KCUserAccountManager.h"

#include <QJsonObject>
#include <QPointer>

KCCtlTwoFactorCommand::KCCtlTwoFactorCommand(KCCtlContext context, KCCtlAccountSession &session, bool wanted)
    : KCCtlCommand(context)
    , _session(session)
    , _wanted(wanted)
{
}

void KCCtlTwoFactorCommand::start()
{
    _session.start([this] {
        KCUserAccountManager &accounts = _session.accounts();
        if (!accounts.isSignedIn()) {
            fail(KCCtlFailure::failed(QStringLiteral("Not signed in; sign in first: kovractl sign-in EMAIL")));
            return;
        }
        // After the service's message, a change that needs a new sign-in signs the account out; the
        // command ends once the daemon has let the account go.
        QObject::connect(&accounts, &KCUserAccountManager::signingOutAfterTwoFactorChange, &_session,
                         [this] { _signingOut = true; });
        QObject::connect(&accounts, &KCUserAccountManager::signedOutAfterTwoFactorChange, &_session, [this](bool success) {
            if (!success)
                fail(KCCtlFailure::failed(QStringLiteral("The account service asked for a new sign-in, but signing out failed; "
                                                         "sign out with: kovractl sign-out")));
        });
        // The daemon's result arguments are ignored: any finished sign-out ends the command with
        // success.
        QObject::connect(&_session.daemon(), &HelperToolClient::helperToolSignOutFinished, &_session, [this](bool, const QString &) {
            _context.output.line(QStringLiteral("Signed out: sign in again with kovractl sign-in, which will now ask for a code."));
            finish(KCCtlExitStatus::Success);
        });
        // The outcome arrives in changed(); nothing else in start() ends the command on the
        // success path.
        accounts.update2FAPreference(_wanted, [this](bool success, const std::optional<KCError> &error) { changed(success, error); });
    });
}

void KCCtlTwoFactorCommand::changed(bool success, const std::optional<KCError> &error)
{
    if (!success) {
        fail(KCCtlFailure::failed(QStringLiteral("Two-factor authentication was not changed: %1")
                                      .arg(error ? error->localizedDescription() : QStringLiteral("no answer"))));
        return;
    }
    // The preference is read back from the manager rather than echoing the requested value, so the
    // output shows what the manager now holds.
    const bool now = _session.accounts().wants2fa();
    if (_context.json)
        _context.output.json({{QStringLiteral("twoFactor"), now}});
    else
        _context.output.line(QStringLiteral("Two-factor authentication is %1.").arg(now ? QStringLiteral("on") : QStringLiteral("off")));
    // The service's message, and any sign-out it asks for, follow the answer on this same turn.
    QPointer<KCCtlAccountSession> session(&_session);
    QMetaObject::invokeMethod(
        &_session,
        [this, session] {
            if (session && !_signingOut)
                finish(KCCtlExitStatus::Success);
        },
        Qt::QueuedConnection);
}
