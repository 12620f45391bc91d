/*
 * Maps each AuthenticationError case to its localisation key, and packs the case into a KCError or
 * recovers it from one.
 */
#include "AuthenticationError.h"

#include "KCAccountErrors.h"

#include <QCoreApplication>

namespace AuthenticationErrors {

const char *descriptionKey(AuthenticationError error)
{
    switch (error) {
    case AuthenticationError::badURL:
        return "STR_KC_ERR_INCORRECT_URL";
    case AuthenticationError::forbidden:
        return "STR_KC_ERR_OP_NOT_ALLOWED";
    case AuthenticationError::noConnection:
        return "STR_KC_ERR_NO_INTERNET";
    case AuthenticationError::unknownError:
        return "STR_UNKNOWN_ERROR";
    case AuthenticationError::invalidData:
        return "STR_KC_ERR_INVALID_DATA";
    }
    // Reached only by a value outside the enum's cases.
    return "STR_UNKNOWN_ERROR";
}

KCError make(AuthenticationError error, const QString &details)
{
    const char *key = descriptionKey(error);
    // The translated text becomes the description, and the untranslated key is kept beside it.
    QVariantMap userInfo{{KCErrorDescriptionKey, qtTrId(key)}, {KCAccountErrors::KCErrorKeyKey, QString::fromLatin1(key)}};
    if (!details.isEmpty())
        userInfo.insert(KCErrorFailureReasonKey, details);
    return KCError{KCAuthenticationErrorDomain, static_cast<qint64>(error), userInfo};
}

std::optional<AuthenticationError> caseOf(const KCError &error)
{
    // The code must fall within the enum's range, 0 to 4: code 4 gives invalidData, while code 5
    // or -1 gives none.
    if (error.domain != KCAuthenticationErrorDomain || error.code < 0 || error.code > static_cast<qint64>(AuthenticationError::invalidData))
        return std::nullopt;
    return static_cast<AuthenticationError>(error.code);
}

} // namespace AuthenticationErrors
