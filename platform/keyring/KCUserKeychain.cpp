/*
 * Maps each keychain outcome to its log code and its default text, and builds the success and
 * failure results every keychain returns.
 */
#include "KCUserKeychain.h"

int KCUserKeychainResult::code() const
{
    // Other, and any value outside the enum, reach InternalComponent after the switch.
    switch (error) {
    case KCUserKeychainError::None:
        return KCUserKeychainCode::Success;
    case KCUserKeychainError::NotFound:
        return KCUserKeychainCode::ItemNotFound;
    case KCUserKeychainError::AccessDenied:
        return KCUserKeychainCode::AuthFailed;
    case KCUserKeychainError::NoBackend:
        return KCUserKeychainCode::NotAvailable;
    case KCUserKeychainError::Other:
        break;
    }
    return KCUserKeychainCode::InternalComponent;
}

KCUserKeychainResult KCUserKeychainResult::success(std::optional<QString> password)
{
    KCUserKeychainResult result;
    result.message = defaultMessage(KCUserKeychainError::None);
    // Writes and deletes pass no password, which leaves the optional empty.
    result.password = std::move(password);
    return result;
}

KCUserKeychainResult KCUserKeychainResult::failure(KCUserKeychainError error, const QString &message)
{
    KCUserKeychainResult result;
    result.error = error;
    // Example: failure(NotFound) carries "The specified item could not be found in the keychain.",
    // while failure(NotFound, "gone") keeps "gone".
    result.message = message.isEmpty() ? defaultMessage(error) : message;
    return result;
}

QString KCUserKeychainResult::defaultMessage(KCUserKeychainError error)
{
    switch (error) {
    case KCUserKeychainError::None:
        return QStringLiteral("No error.");
    case KCUserKeychainError::NotFound:
        return QStringLiteral("The specified item could not be found in the keychain.");
    case KCUserKeychainError::AccessDenied:
        return QStringLiteral("The keyring is locked or refused access.");
    case KCUserKeychainError::NoBackend:
        return QStringLiteral("No keychain is available.");
    case KCUserKeychainError::Other:
        break;
    }
    return QStringLiteral("The keychain failed.");
}
