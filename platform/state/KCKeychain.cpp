/*
 * Turns a keychain status code into the text logs show: a fixed sentence for each named code, and
 * "OSStatus" followed by the number for any other code.
 */
#include "KCKeychain.h"

QString KCKeychain::messageForStatus(KCKeychainStatus status)
{
    switch (status) {
    case KCKeychainStatusCode::Success:
        return QStringLiteral("No error.");
    case KCKeychainStatusCode::IOError:
        return QStringLiteral("I/O error.");
    case KCKeychainStatusCode::NotAvailable:
        return QStringLiteral("No keychain is available.");
    case KCKeychainStatusCode::InvalidKeychain:
        return QStringLiteral("The specified keychain is not a valid keychain file.");
    case KCKeychainStatusCode::DuplicateItem:
        return QStringLiteral("The specified item already exists in the keychain.");
    case KCKeychainStatusCode::ItemNotFound:
        return QStringLiteral("The specified item could not be found in the keychain.");
    // A code with no named constant, such as -1, becomes "OSStatus -1", so the number still
    // reaches the log.
    default:
        return QStringLiteral("OSStatus %1").arg(status);
    }
}
