/*
 * Drives a sign-in from the terminal in two forms, email with password or Sign in with Apple. Both
 * first start the account session and connect the daemon's sign-in-finished signal to handedOver,
 * which is the only place a successful run finishes. Email sign-in may loop through askForCode,
 * codeChecked and sendNewCode until a verification code is accepted or fails. The Apple path
 * prints a start address, reads back the pasted callback, validates it, and signs in with the
 * identifier it yields. The lines from the user are read through _reader, and prompts and notices
 * go to output.error.
 */
#include "KCCtlSignInCommand.h"

#include "HelperToolClient.h"
#include "KCAccountText.h"
#include "KCAccountTypes.h"
#include "KCBuildInfo.h"
#include "KCCtlAccountSession.h"
#include "KCCtlAccountWords.h"
#include "KCHTTPUtils.h"
#include "KCSignInErrorText.h"
#include "KCSignInWithApple.h"
#include "KCUserAccountManager.h"

#include <QJsonObject>

KCCtlSignInCommand::KCCtlSignInCommand(KCCtlContext context, KCCtlAccountSession &session, QString email, QString password)
    : KCCtlCommand(context)
    , _session(session)
    , _email(std::move(email))
    , _password(std::move(password))
{
}

KCCtlSignInCommand::KCCtlSignInCommand(KCCtlContext context, KCCtlAccountSession &session, AppleSignIn apple)
    : KCCtlCommand(context)
    , _session(session)
    , _apple(std::move(apple))
{
}

KCCtlSignInCommand::~KCCtlSignInCommand() = default;

void KCCtlSignInCommand::connectHandOver()
{
    // The connections use _session as their context object, so they are tied to the session's
    // lifetime. The daemon's answer arrives through this signal, not through the sign-in
    // callbacks.
    QObject::connect(&_session.daemon(), &HelperToolClient::helperToolSignInFinished, &_session,
                     [this](bool success, const QString &account) { handedOver(success, account); });
    // A password that could not be stored is only a warning. The sign-in still goes on.
    QObject::connect(&_session.accounts(), &KCUserAccountManager::passwordNotRemembered, &_session,
                     [this](const QString &, const QString &reason) {
                         _context.output.error(QStringLiteral("Warning: the password could not be kept in %1 (%2); "
                                                              "you will have to sign in again after the daemon is restarted.")
                                                   .arg(_session.keychainDescription(), reason));
                     });
}

void KCCtlSignInCommand::start()
{
    // The Apple form is selected by the constructor that sets _apple. The email form leaves it
    // empty.
    if (_apple) {
        startWithApple();
        return;
    }
    // The hand-over is connected inside the session-start callback and before signIn, so that the
    // daemon's answer that follows the sign-in cannot be missed.
    _session.start([this] {
        connectHandOver();
        _session.accounts().signIn(_email, _password,
                                   [this](bool success, qint64 status, const std::optional<KCError> &error, const KCUserAccountManager::Reply &) {
                                       signedIn(success, status, error);
                                   });
    });
}

void KCCtlSignInCommand::startWithApple()
{
    // The Apple helper lives in a member because later callbacks (validateSignIn) use it after
    // this method returns.
    _appleSignIn = std::make_unique<KCSignInWithApple>(KCSignInWithApple::Environment{_apple->serviceOrigin, {}});
    const QUrl start = _appleSignIn->startURL();
    // This check happens before the session is started, so a service without an Apple page fails
    // without any further work.
    if (start.isEmpty()) {
        fail(KCCtlFailure::failed(QStringLiteral("The account service's address (%1) has no Sign in with Apple page.").arg(_apple->serviceOrigin.toString())));
        return;
    }
    _session.start([this, start] {
        connectHandOver();
        // The callback is awaited from the moment the address is shown.
        _appleSignIn->expectCallback();
        _context.output.error(QStringLiteral("Open this address in a web browser, on this computer or any other, and sign in with Apple:\n\n"
                                             "    %1\n\n"
                                             "The browser ends on an address that begins with %2://auth/apple (it may say it cannot open it).\n"
                                             "Copy that whole address from the browser's address bar and paste it here.")
                                  .arg(start.toString(), KCSignInWithApple::CallbackScheme));
        // The pasted line is handled asynchronously in appleCallbackRead.
        _reader.readLine(QStringLiteral("Address: "), [this](const std::optional<QString> &line) { appleCallbackRead(line); });
    });
}

void KCCtlSignInCommand::appleCallbackRead(const std::optional<QString> &line)
{
    // No line at all, or a line that is only whitespace, ends the command. The user gets no second
    // chance to paste.
    if (!line || line->trimmed().isEmpty()) {
        fail(KCCtlFailure::failed(QStringLiteral("No address was given; the sign-in was not finished.")));
        return;
    }
    // Strict parsing makes a malformed paste an invalid URL, which isCallback then refuses.
    const QUrl callback(line->trimmed(), QUrl::StrictMode);
    if (!KCSignInWithApple::isCallback(callback)) {
        fail(KCCtlFailure::failed(QStringLiteral("That is not the address Sign in with Apple ends on: it begins with %1://auth/apple?")
                                     .arg(KCSignInWithApple::CallbackScheme)));
        return;
    }
    // Validation gives either an identifier or, possibly, an error. Without an identifier the
    // command fails, and without an error the reason reads "no reason given".
    _appleSignIn->validateSignIn(callback, [this](const std::optional<QString> &identifier, const std::optional<KCError> &error) {
        if (!identifier) {
            fail(KCCtlFailure::failed(QStringLiteral("The account service did not accept the sign-in: %1")
                                          .arg(error ? KCSignInErrorText::printed(*error) : QStringLiteral("no reason given"))));
            return;
        }
        _session.accounts().signInWithPartnerIdentifier(
            *identifier, KCAuthTypeApple, [this](bool success, qint64 status, const std::optional<KCError> &failure, const KCUserAccountManager::Reply &) {
                // Signed in: the hand-over to the daemon is under way and ends the command.
                if (!success)
                    fail(KCCtlAccountWords::signInFailure(status, failure, KCHTTPUtils::accountServiceBaseURL()));
            });
    });
}

// status tells apart a finished sign-in from one that still waits for a verification code.
void KCCtlSignInCommand::signedIn(bool success, qint64 status, const std::optional<KCError> &error)
{
    if (!success) {
        fail(KCCtlAccountWords::signInFailure(status, error, KCHTTPUtils::accountServiceBaseURL()));
        return;
    }
    // The address shown is passed through sanitizeEmail before it is printed.
    if (status == KCExternalServiceStatusCodeSent) {
        _context.output.error(QStringLiteral("A verification code was sent to %1.").arg(KCAccountText::sanitizeEmail(_email)));
        askForCode();
        return;
    }
    // Signed in: the account-changed notification has already started the hand-over to the
    // daemon, whose end finishes the command.
}

// Loops with codeChecked and sendNewCode until a code is accepted, the input ends, or a
// non-retryable error occurs.
void KCCtlSignInCommand::askForCode()
{
    _reader.readLine(QStringLiteral("Verification code (press Enter to get a new one): "), [this](const std::optional<QString> &line) {
        if (!line) {
            fail(KCCtlFailure::failed(QStringLiteral("No verification code was given; the sign-in was not finished.")));
            return;
        }
        const QString code = line->trimmed();
        // An empty line, even one of only spaces, asks for a new code instead of sending a code
        // for checking.
        if (code.isEmpty()) {
            sendNewCode(QStringLiteral("A new code was sent to %1."));
            return;
        }
        // The email and password are sent again together with the code.
        _session.accounts().verifySignIn(_email, _password, code,
                                         [this](bool success, qint64 status, const std::optional<KCError> &error, const KCUserAccountManager::Reply &) {
                                             codeChecked(success, status, error);
                                         });
    });
}

void KCCtlSignInCommand::codeChecked(bool success, qint64 status, const std::optional<KCError> &error)
{
    // An accepted code needs nothing more here: the daemon's hand-over signal finishes the command
    // in handedOver.
    if (success)
        return;
    // An invalid code prompts again without sending a new one. An expired code instead requests a
    // new one before prompting.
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
            // An error counts as a failure even when success is true.
            if (!success || error) {
                fail(KCCtlAccountWords::signInFailure(status, error, KCHTTPUtils::accountServiceBaseURL()));
                return;
            }
            // announcement holds one %1, which is filled with the sanitized email, as in "A new
            // code was sent to %1.".
            _context.output.error(announcement.arg(KCAccountText::sanitizeEmail(_email)));
            askForCode();
        });
}

void KCCtlSignInCommand::handedOver(bool success, const QString &account)
{
    // The auth type is read from the account manager, so it reflects email or Apple as that
    // manager recorded it.
    const qint64 authType = _session.accounts().authType();
    if (!success) {
        // This fails with the Unreachable exit status rather than Failed, because the account
        // service accepted the sign-in but the daemon did not take the account.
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
        // The file-keychain notice goes only to the text output. JSON carries the keychain
        // description instead.
        if (_session.keychainIsFile())
            _context.output.error(_session.keychainNotice());
        _context.output.line(QStringLiteral("Signed in as %1. The daemon now keeps this computer reachable; follow it with: kovractl watch")
                                 .arg(account));
    }
    finish(KCCtlExitStatus::Success);
}
