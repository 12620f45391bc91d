/*
 * Builds the account client's KCError values, all in KCAccountErrorDomain. Service errors carry
 * the status code, the translated text of their key, the key itself and, when given, the account
 * under KovraIDKey. Local errors carry one of the negative local codes and a fixed description
 * that is not translated.
 */
#include "KCAccountErrors.h"

#include "KCAccountTypes.h"

#include <QCoreApplication>

namespace {

// Local errors get only a description. They have no localisation key, unlike serviceError.
KCError localError(qint64 code, const QString &description)
{
    return KCError{KCAccountErrorDomain, code, {{KCErrorDescriptionKey, description}}};
}

} // namespace

namespace KCAccountErrors {

QString localized(const char *key)
{
    return qtTrId(key);
}

KCError serviceError(qint64 status, const char *key, const std::optional<QString> &kovraID)
{
    // The raw key is stored beside its text, so the error still names its key whatever the
    // installed translation says.
    QVariantMap userInfo{{KCErrorDescriptionKey, localized(key)}, {KCErrorKeyKey, QString::fromLatin1(key)}};
    if (kovraID)
        userInfo.insert(KovraIDKey, *kovraID);
    return KCError{KCAccountErrorDomain, status, userInfo};
}

KCError invalidAccount(const std::optional<QString> &kovraID)
{
    KCError error = localError(KCAccountErrorInvalidAccount, QStringLiteral("KovraID, password or MAC address invalid"));
    if (kovraID)
        error.userInfo.insert(KovraIDKey, *kovraID);
    return error;
}

KCError notADictionary()
{
    return localError(KCAccountErrorNotADictionary, QStringLiteral("Invalid response. Expecting NSDictionary"));
}

KCError missingServerIdentity()
{
    return localError(KCAccountErrorMissingServerIdentity, QStringLiteral("Missing or invalid server identity"));
}

// Shares the code of missingServerIdentity but carries the invalid-response description, so only
// the text tells the two apart.
KCError missingServerIdentityInvalidResponse()
{
    return localError(KCAccountErrorMissingServerIdentity, QStringLiteral("Invalid response. Expecting NSDictionary"));
}

KCError missingDaemonUUID()
{
    return localError(KCAccountErrorMissingDaemonUUID, QStringLiteral("Unable to retrieve computer UUID from helper tool"));
}

} // namespace KCAccountErrors
