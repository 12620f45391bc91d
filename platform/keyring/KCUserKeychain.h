#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// How an operation on the user's keychain ended.
enum class KCUserKeychainError {
    None,
    // No password is stored for the account.
    NotFound,
    // The keyring is locked (its unlock prompt was refused, or no prompt could be shown) or
    // refused the request.
    AccessDenied,
    // No keyring at all: no session bus, or no Secret Service on it.
    NoBackend,
    // Anything else: the keyring failed, the credential file could not be written.
    Other,
};

// The numbers log lines show for each outcome, "(%d)", the same as the system keychain's.
namespace KCUserKeychainCode {
inline constexpr int Success = 0;
inline constexpr int ItemNotFound = -25300;
inline constexpr int AuthFailed = -25293;    // AccessDenied
inline constexpr int NotAvailable = -25291;  // NoBackend
inline constexpr int InternalComponent = -2070; // Other
} // namespace KCUserKeychainCode

struct KCUserKeychainResult {
    KCUserKeychainError error = KCUserKeychainError::None;
    // Readable text for logs and warnings; never contains the password.
    QString message;
    // The password, for a read that succeeded.
    std::optional<QString> password;

    bool ok() const { return error == KCUserKeychainError::None; }
    // The number of KCUserKeychainCode for the error.
    int code() const;

    static KCUserKeychainResult success(std::optional<QString> password = std::nullopt);
    // A failure with the error's usual text when message is empty.
    static KCUserKeychainResult failure(KCUserKeychainError error, const QString &message = {});
    static QString defaultMessage(KCUserKeychainError error);
};

// The passwords of one service in the user's keychain, one per account. Every operation answers
// later, on the thread the keychain lives on (the main thread), exactly once, never from inside
// the call and without blocking it. A keychain that is destroyed drops the answers still due.
//
// Deleting a password that is not stored succeeds: the gone item is what the caller wants, and
// the Secret Service does not tell the two cases apart.
class KCUserKeychain : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const KCUserKeychainResult &)>;

    explicit KCUserKeychain(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    virtual void readPassword(const QString &account, Completion done) = 0;
    // Stores the password, replacing one already stored for the account.
    virtual void writePassword(const QString &account, const QString &password, Completion done) = 0;
    virtual void deletePassword(const QString &account, Completion done) = 0;

    // Where the passwords are kept, for logs and the command line: "Secret Service",
    // "file ~/.config/kovra-connect/credentials.json", "memory".
    virtual QString backendName() const = 0;
};
