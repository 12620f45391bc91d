/*
 * Signs the current account out of the account service and reports what the daemon did. start
 * reads the signed-in account from the session's account manager, connects the daemon's
 * sign-out-finished signal to report, and calls signOut or signOutAllDevices. signedOut then
 * either reports at once or waits for that signal. report is where every successful path finishes,
 * choosing the message and the exit status.
 */
#include "KCCtlSignOutCommand.h"

#include "HelperToolClient.h"
#include "KCBuildInfo.h"
#include "KCCtlAccountSession.h"
#include "KCUserAccountManager.h"

#include <QJsonObject>

KCCtlSignOutCommand::KCCtlSignOutCommand(KCCtlContext context, KCCtlAccountSession &session, bool allDevices)
    : KCCtlCommand(context)
    , _session(session)
    , _allDevices(allDevices)
{
}

void KCCtlSignOutCommand::start()
{
    _session.start([this] {
        KCUserAccountManager &accounts = _session.accounts();
        // A missing ID becomes an empty string, which counts as not signed in.
        const QString account = accounts.lastKovraID().value_or(QString());
        // Not being signed in is not an error: it reports signedIn false and exits with Success.
        if (account.isEmpty() || !accounts.isSignedIn()) {
            if (_context.json)
                _context.output.json({{QStringLiteral("signedIn"), false}});
            else
                _context.output.line(QStringLiteral("Not signed in."));
            finish(KCCtlExitStatus::Success);
            return;
        }
        // Connected before the sign-out call, so the daemon's answer that may follow is caught and
        // passed to report.
        QObject::connect(&_session.daemon(), &HelperToolClient::helperToolSignOutFinished, &_session,
                         [this](bool released, const QString &released_account) { report(released_account, released); });
        // The account is captured now, because the account manager may no longer report it once
        // signed out. answered is true only when the reply holds a value.
        auto done = [this, account](bool success, const std::optional<KCError> &error, const KCUserAccountManager::Reply &reply) {
            signedOut(account, success, error, reply.has_value());
        };
        if (_allDevices)
            accounts.signOutAllDevices(done);
        else
            accounts.signOut(done);
    });
}

void KCCtlSignOutCommand::signedOut(const QString &account, bool success, const std::optional<KCError> &error, bool answered)
{
    if (!success) {
        // The error's description is added in parentheses only when one is given. For example, the
        // message reads "did not sign x out (reason); you are still signed in".
        fail(KCCtlFailure::failed(QStringLiteral("The account service did not sign %1 out%2; you are still signed in. Try again later.")
                                      .arg(account, error ? QStringLiteral(" (") + error->localizedDescription() + QLatin1Char(')') : QString())));
        return;
    }
    // Signing out of every device leaves the daemon's copy of the account where it is: the daemon
    // learns from the service that this computer was signed out.
    if (_allDevices || !answered)
        report(account, false);
    // Otherwise the daemon is being asked to let the account go; its answer finishes the command.
}

void KCCtlSignOutCommand::report(const QString &account, bool daemonReleased)
{
    // In JSON mode every reported case exits with Success, and daemonReleased carries whether the
    // daemon let the account go.
    if (_context.json) {
        _context.output.json({{QStringLiteral("account"), account},
                              {QStringLiteral("signedIn"), false},
                              {QStringLiteral("allDevices"), _allDevices},
                              {QStringLiteral("daemonReleased"), daemonReleased}});
    } else if (_allDevices) {
        _context.output.line(QStringLiteral("Signed %1 out of every device. The daemon stops once the account service tells it; "
                                            "to stop it now: kovractl remove-account %1")
                                 .arg(account));
    } else if (daemonReleased) {
        _context.output.line(QStringLiteral("Signed out as %1; the daemon let the account go and removed its router mapping.").arg(account));
    } else {
        // This is the single-device sign-out the daemon did not confirm. The account is signed out
        // at the service, but the exit status is Failed so that the remove-account step is not
        // overlooked.
        _context.output.line(QStringLiteral("Signed out as %1, but the daemon could not be told; remove it there with: kovractl remove-account %1")
                                 .arg(account));
        finish(KCCtlExitStatus::Failed);
        return;
    }
    finish(KCCtlExitStatus::Success);
}
