/*
 * Maps each sign-in error to a translation key and builds KCError values from it. make puts the
 * translated text in as the description and the raw key under KCErrorKeyKey, and adds the details
 * as the failure reason only when they are not empty. isCancelled is what KCGoogleSignIn::finish
 * uses to keep cancellations out of the log.
 */
#include "KCGoogleSignInError.h"

#include "KCAccountErrors.h"

#include <QCoreApplication>

namespace KCGoogleSignInErrors {

const char *descriptionKey(KCGoogleSignInError error)
{
    // There is no default label, so Unknown and any value outside the enumeration fall through to
    // the generic key below.
    switch (error) {
    case KCGoogleSignInError::Cancelled:
        return "STR_GOOGLE_ERR_CANCELLED";
    case KCGoogleSignInError::NotConfigured:
        return "STR_GOOGLE_ERR_NOT_CONFIGURED";
    case KCGoogleSignInError::Listener:
        return "STR_GOOGLE_ERR_LISTENER";
    case KCGoogleSignInError::Browser:
        return "STR_GOOGLE_ERR_BROWSER";
    case KCGoogleSignInError::StateMismatch:
        return "STR_GOOGLE_ERR_STATE";
    case KCGoogleSignInError::Refused:
        return "STR_GOOGLE_ERR_REFUSED";
    case KCGoogleSignInError::NoCode:
        return "STR_GOOGLE_ERR_NO_CODE";
    case KCGoogleSignInError::Token:
        return "STR_GOOGLE_ERR_TOKEN";
    case KCGoogleSignInError::UserInfo:
        return "STR_GOOGLE_ERR_USER_INFO";
    case KCGoogleSignInError::TimedOut:
        return "STR_GOOGLE_ERR_TIMED_OUT";
    case KCGoogleSignInError::Network:
        return "STR_GOOGLE_ERR_NETWORK";
    case KCGoogleSignInError::Unknown:
        break;
    }
    return "STR_UNKNOWN_ERROR";
}

KCError make(KCGoogleSignInError error, const QString &details)
{
    const char *key = descriptionKey(error);
    QVariantMap userInfo{{KCErrorDescriptionKey, qtTrId(key)}, {KCAccountErrors::KCErrorKeyKey, QString::fromLatin1(key)}};
    if (!details.isEmpty())
        userInfo.insert(KCErrorFailureReasonKey, details);
    // The code is the enumerator's value, so TimedOut gives -18 in the Google sign-in domain.
    return KCError{KCGoogleSignInErrorDomain, static_cast<qint64>(error), userInfo};
}

bool isCancelled(const KCError &error)
{
    // Both the domain and the code must match: a code of -5 from another domain is not a
    // cancellation.
    return error.domain == KCGoogleSignInErrorDomain && error.code == static_cast<qint64>(KCGoogleSignInError::Cancelled);
}

} // namespace KCGoogleSignInErrors
