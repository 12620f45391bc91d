/*
 * Reports the signed-in account for kovractl account. start() waits for the session to be ready
 * and answers at once when no account is signed in. Otherwise it asks the account service for the
 * account status, and from that callback asks for this computer's record, so report() always
 * receives both answers together. report() writes them as one JSON object or as aligned text
 * lines. Each path ends with finish(Success): a failed request shows up in the output, not in the
 * exit status.
 */
#include "KCCtlAccountCommand.h"

#include "KCAccountTypes.h"
#include "KCCtlAccountSession.h"
#include "KCCtlAccountWords.h"
#include "KCCtlJson.h"
#include "KCUserAccountManager.h"

#include <QJsonObject>

namespace {

// With no reply, the text is "unknown" followed by the error's description, or by "no answer" when
// there is no error. A reply whose statusCode equals KCExternalServiceStatusComputerUnregistered
// reads as removed, and any other reply reads as registered.
QString computerStatus(const std::optional<QVariantMap> &computer, const std::optional<KCError> &error)
{
    if (!computer)
        return QStringLiteral("unknown (%1)").arg(error ? error->localizedDescription() : QStringLiteral("no answer"));
    const qint64 status = computer->value(QStringLiteral("statusCode")).toLongLong();
    if (status == KCExternalServiceStatusComputerUnregistered)
        return QStringLiteral("removed from the account");
    return QStringLiteral("registered");
}

} // namespace

KCCtlAccountCommand::KCCtlAccountCommand(KCCtlContext context, KCCtlAccountSession &session)
    : KCCtlCommand(context)
    , _session(session)
{
}

void KCCtlAccountCommand::start()
{
    // Runs only once the session has chosen its keychain and loaded the stored account, so
    // isSignedIn() sees the stored account.
    _session.start([this] {
        KCUserAccountManager &accounts = _session.accounts();
        if (!accounts.isSignedIn()) {
            if (_context.json)
                _context.output.json({{QStringLiteral("signedIn"), false}});
            else
                _context.output.line(QStringLiteral("Not signed in. Sign in with: kovractl sign-in EMAIL"));
            finish(KCCtlExitStatus::Success);
            return;
        }
        // The fetch's error is dropped, because the status itself (for example NoReply or None)
        // carries the failure and report() puts it into words.
        accounts.fetchKovraIdStatus([this](qint64 status, const std::optional<KCError> &) {
            // The success flag is ignored: report() goes by whether the reply holds a map.
            _session.accounts().getComputerInfo([this, status](bool, const KCUserAccountManager::Reply &reply, const std::optional<KCError> &error) {
                report(status, reply, error);
            });
        });
    });
}

void KCCtlAccountCommand::report(qint64 accountStatus, const std::optional<QVariantMap> &computer, const std::optional<KCError> &computerError)
{
    KCUserAccountManager &accounts = _session.accounts();
    const QString account = accounts.lastKovraID().value_or(QString());
    const qint64 authType = accounts.authType();
    // The two-factor preference is shown only when the service confirmed the account as
    // authenticated. Otherwise the JSON has no twoFactor key and the text says "unknown".
    const bool knowsTwoFactor = accountStatus == KCExternalServiceStatusAuthenticated;
    if (_context.json) {
        QJsonObject object{
            {QStringLiteral("signedIn"), true},
            {QStringLiteral("account"), account},
            {QStringLiteral("authType"), KCAuthTypeName(authType)},
            {QStringLiteral("verified"), accounts.isVerified()},
            {QStringLiteral("accountStatus"), accountStatus},
            {QStringLiteral("keychain"), _session.keychainDescription()},
        };
        if (knowsTwoFactor)
            object.insert(QStringLiteral("twoFactor"), accounts.wants2fa());
        // Without a reply the computer key is left out, and the JSON carries no error for it.
        if (computer)
            object.insert(QStringLiteral("computer"), KCCtlJson::fromMap(*computer));
        _context.output.json(object);
        finish(KCCtlExitStatus::Success);
        return;
    }
    QStringList lines{
        QStringLiteral("Account:     %1").arg(account),
        QStringLiteral("Signed in:   with %1").arg(KCCtlAccountWords::authTypeDescription(authType)),
        QStringLiteral("Verified:    %1").arg(accounts.isVerified() ? QStringLiteral("yes") : QStringLiteral("no")),
        QStringLiteral("Two-factor:  %1").arg(knowsTwoFactor ? (accounts.wants2fa() ? QStringLiteral("on") : QStringLiteral("off"))
                                                             : QStringLiteral("unknown")),
        QStringLiteral("Service:     %1").arg(KCCtlAccountWords::accountStatus(accountStatus)),
        QStringLiteral("Computer:    %1").arg(computerStatus(computer, computerError)),
        QStringLiteral("Password in: %1").arg(_session.keychainDescription()),
    };
    // Lines are joined with newlines and one more is appended, so the output ends with a line
    // break.
    _context.output.text(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    finish(KCCtlExitStatus::Success);
}
