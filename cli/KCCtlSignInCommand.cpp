#include "KCCtlSignInCommand.h"

#include "HelperToolClient.h"
#include "KCAccountText.h"
#include "KCAccountTypes.h"
#include "KCBuildInfo.h"
#include "KCCtlAccountSession.h"
#include "KCCtlAccountWords.h"
#include "KCHTTPUtils.h"
#include "KCUserAccountManager.h"

#include <QJsonObject>

KCCtlSignInCommand::KCCtlSignInCommand(KCCtlContext context, KCCtlAccountSession &session, QString email, QString password)
    : KCCtlCommand(context)
    , _session(session)
    , _email(std::move(email))
    , _password(std::move(password))
{
}

void KCCtlSignInCommand::start()
{
    _session.start([this] {
        QObject::connect(&_session.daemon(), &HelperToolClient::helperToolSignInFinished, &_session,
                         [this](bool success, const QString &account) { handedOver(success, account); });
        QObject::connect(&_session.accounts(), &KCUserAccountManager::passwordNotRemembered, &_session,
                         [this](const QString &, const QString &reason) {
                             _context.output.error(QStringLiteral("Warning: the password could not be kept in %1 (%2); "
                                                                  "you will have to sign in again after the daemon is restarted.")
                                                       .arg(_session.keychainDescription(), reason));
                         });
        _session.accounts().signIn(_email, _password,
                                   [this](bool success, qint64 status, const std::optional<KCError> &error, const KCUserAccountManager::Reply &) {
                                       signedIn(success, status, error);
                                   });
    });
}

void KCCtlSignInCommand::signedIn(bool success, qint64 status, const std::optional<KCError> &error)
{
    if (!success) {
        fail(KCCtlAccountWords::signInFailure(status, error, KCHTTPUtils::accountServiceBaseURL()));
        return;
    }
    if (status == KCExternalServiceStatusCodeSent) {
        _context.output.error(QStringLiteral("A verification code was sent to %1.").arg(KCAccountText::sanitizeEmail(_email)));
        askForCode();
        return;
    }
    // Signed in: the account-changed notification has already started the hand-over to the
    // daemon, whose end finishes the command.
}

void KCCtlSignInCommand::askForCode()
{
    _reader.readLine(QStringLiteral("Verification code (press Enter to get a new one): "), [this](const std::optional<QString> &line) {
        if (!line) {
            fail(KCCtlFailure::failed(QStringLiteral("No verification code was given; the sign-in was not finished.")));
            return;
        }
        const QString code = line->trimmed();
        if (code.isEmpty()) {
            sendNewCode(QStringLiteral("A new code was sent to %1."));
            return;
        }
        _session.accounts().verifySignIn(_email, _password, code,
                                         [this](bool success, qint64 status, const std::optional<KCError> &error, const KCUserAccountManager::Reply &) {
                                             codeChecked(success, status, error);
                                         });
    });
}

void KCCtlSignInCommand::codeChecked(bool success, qint64 status, const std::optional<KCError> &error)
{
    if (success)
        return;
    if (status == KCExternalServiceStatusCodeInvalid) {
        _context.output.error(QStringLiteral("That code is not valid; try again."));
        askForCode();
        return;
    }
    if (status == KCExternalServiceStatusCodeExpired) {
        sendNewCode(QStringLiteral("The code has expired: a new one was sent to %1."));
        return;
    }
    fail(KCCtlAccountWords::signInFailure(status, error, KCHTTPUtils::accountServiceBaseURL()));
}

void KCCtlSignInCommand::sendNewCode(const QString &announcement)
{
    _session.accounts().resendVerificationCode(
        _email, _password,
        [this, announcement](bool success, qint64 status, const std::optional<KCError> &error, const KCUserAccountManager::Reply &) {
            if (!success || error) {
                fail(KCCtlAccountWords::signInFailure(status, error, KCHTTPUtils::accountServiceBaseURL()));
                return;
            }
            _context.output.error(announcement.arg(KCAccountText::sanitizeEmail(_email)));
            askForCode();
        });
}

void KCCtlSignInCommand::handedOver(bool success, const QString &account)
{
    const qint64 authType = _session.accounts().authType();
    if (!success) {
        fail({KCCtlExitStatus::Unreachable,
              QStringLiteral("Signed in as %1, but the daemon did not take the account; start it (systemctl start %2), "
                             "then sign in again.")
                  .arg(account, KCDaemonLabel)});
        return;
    }
    if (_context.json) {
        _context.output.json({{QStringLiteral("account"), account},
                              {QStringLiteral("signedIn"), true},
                              {QStringLiteral("authType"), KCAuthTypeName(authType)},
                              {QStringLiteral("keychain"), _session.keychainDescription()}});
    } else {
        if (_session.keychainIsFile())
            _context.output.error(_session.keychainNotice());
        _context.output.line(QStringLiteral("Signed in as %1. The daemon now keeps this computer reachable; follow it with: kovractl watch")
                                 .arg(account));
    }
    finish(KCCtlExitStatus::Success);
}
