/*
 * Turns account-service status codes and sign-in kinds into sentences for a terminal.
 * signInFailure builds a failure with the failed exit status in every case except one: a missing
 * daemon identifier, which gets Unreachable and a hint to start the daemon's unit. accountStatus
 * and authTypeDescription give the short phrases used by kovractl account. Codes without their own
 * case fall to a default that names the number where there is one.
 */
#include "KCCtlAccountWords.h"

#include "KCAccountTypes.h"
#include "KCBuildInfo.h"

namespace KCCtlAccountWords {

KCCtlFailure signInFailure(qint64 status, const std::optional<KCError> &error, const QString &service)
{
    // Rejected credentials and a wrong password give the same message.
    switch (status) {
    case KCExternalServiceStatusCredentialsRejected:
    case KCExternalServiceStatusWrongPassword:
        return KCCtlFailure::failed(QStringLiteral("Wrong e-mail or password."));
    case KCExternalServiceStatusNotVerified:
        return KCCtlFailure::failed(QStringLiteral("This account is not verified yet: open the link in the e-mail we sent, then sign in again."));
    case KCExternalServiceStatusCodeInvalid:
        return KCCtlFailure::failed(QStringLiteral("The verification code is not valid."));
    case KCExternalServiceStatusCodeExpired:
        return KCCtlFailure::failed(QStringLiteral("The verification code has expired."));
    case KCExternalServiceStatusCodeResendFailed:
        return KCCtlFailure::failed(QStringLiteral("The account service could not send a new code; try again later."));
    case KCExternalServiceStatusNoReply:
        // Only this error domain and code pair becomes Unreachable. Any other NoReply is a plain
        // failure, with ": " and the error's description appended when there is an error. For
        // example, it reads "The sign-in could not be started." when there is none.
        if (error && error->domain == KCAccountErrorDomain && error->code == KCAccountErrorMissingDaemonUUID) {
            return {KCCtlExitStatus::Unreachable,
                    QStringLiteral("The daemon cannot be reached, so this computer cannot be named to the account service; "
                                   "start it: systemctl start %1")
                        .arg(KCDaemonLabel)};
        }
        return KCCtlFailure::failed(QStringLiteral("The sign-in could not be started%1.")
                                        .arg(error ? QStringLiteral(": ") + error->localizedDescription() : QString()));
    case KCExternalServiceStatusNone:
        // The service string is inserted as given by the caller.
        return KCCtlFailure::failed(QStringLiteral("The account service at %1 could not be reached or gave no usable answer; "
                                                   "check the network and [Service] BaseURL in the configuration.")
                                        .arg(service));
    default:
        // For example, status 42 with no error gives "The account service refused: an unexpected
        // answer (status 42)."
        return KCCtlFailure::failed(QStringLiteral("The account service refused: %1 (status %2).")
                                        .arg(error ? error->localizedDescription() : QStringLiteral("an unexpected answer"),
                                             QString::number(status)));
    }
}

QString accountStatus(qint64 status)
{
    switch (status) {
    case KCExternalServiceStatusAuthenticated:
        return QStringLiteral("signed in");
    case KCExternalServiceStatusCredentialsRejected:
    case KCExternalServiceStatusWrongPassword:
        return QStringLiteral("wrong e-mail or password: sign in again");
    case KCExternalServiceStatusNotSignedIn:
        return QStringLiteral("not signed in");
    case KCExternalServiceStatusNotVerified:
        return QStringLiteral("not verified yet: open the link in the e-mail we sent");
    case KCExternalServiceStatusComputerUnregistered:
        return QStringLiteral("this computer was removed from the account");
    // NoReply and None read the same here, although signInFailure tells them apart.
    case KCExternalServiceStatusNoReply:
    case KCExternalServiceStatusNone:
        return QStringLiteral("the account service gave no answer");
    default:
        return QStringLiteral("an unexpected answer (status %1)").arg(status);
    }
}

QString authTypeDescription(qint64 authType)
{
    switch (authType) {
    case KCAuthTypeKovraID:
        return QStringLiteral("e-mail and password");
    case KCAuthTypeApple:
        return QStringLiteral("Sign in with Apple");
    case KCAuthTypeGoogle:
        return QStringLiteral("Google");
    // Any value without a case, including a negative one, reads as "unknown".
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace KCCtlAccountWords
