#pragma once

#include <QString>

// How the account was signed in; stored in the shared defaults under KCAuthType.
enum KCAuthType : qint64 {
    KCAuthTypeNone = 0,
    KCAuthTypeKovraID = 1,
    KCAuthTypeApple = 2,
    KCAuthTypeGoogle = 3,
};

// The statusCode of the account service's replies, and the application's own 99.
enum KCExternalServiceStatus : qint64 {
    KCExternalServiceStatusNone = 0,
    KCExternalServiceStatusCredentialsRejected = 19,
    KCExternalServiceStatusWrongPassword = 20,
    KCExternalServiceStatusAuthenticated = 21,
    KCExternalServiceStatusNotSignedIn = 22,
    KCExternalServiceStatusNotVerified = 25,
    KCExternalServiceStatusComputerUnregistered = 29,
    KCExternalServiceStatusCodeSent = 42,
    KCExternalServiceStatusCodeInvalid = 43,
    KCExternalServiceStatusCodeResendFailed = 44,
    KCExternalServiceStatusCodeExpired = 45,
    KCExternalServiceStatusTwoFactorChanged = 46,
    KCExternalServiceStatusNoReply = 99,
};

// The application's errors: the service's status code, or one of the local codes below.
inline const QString KCAccountErrorDomain = QStringLiteral("com.fendrel.kovra.connect");
inline constexpr qint64 KCAccountErrorInvalidAccount = -543;
inline constexpr qint64 KCAccountErrorNotADictionary = -544;
inline constexpr qint64 KCAccountErrorMissingServerIdentity = -545;
inline constexpr qint64 KCAccountErrorMissingDaemonUUID = -546;

// Keys of the shared defaults ("com.fendrel.KovraConnect.Shared").
inline const QString KCCurrentKovraIDKey = QStringLiteral("KCCurrentKovraID");
inline const QString KCKovraIDUnverifiedKey = QStringLiteral("KCKovraIDUnverified");
inline const QString KCAuthTypeKey = QStringLiteral("KCAuthType");

// The user-info keys of the account-changed notification.
inline const QString KCSignedInKey = QStringLiteral("signedIn");
inline const QString KCDefaultsKey = QStringLiteral("defaults");

// The keychain service of the user's account password.
inline const QString KCUserKeychainService = QStringLiteral("com.fendrel.kovra.connect.mac");
// The defaults domains of the application, files in $XDG_CONFIG_HOME/kovra-connect/.
inline const QString KCSharedDefaultsDomain = QStringLiteral("com.fendrel.KovraConnect.Shared");
inline const QString KCApplicationDefaultsDomain = QStringLiteral("com.fendrel.Kovra-Connect");

// The name a partner kind goes by in log lines and the signed-in texts.
QString KCAuthTypeName(qint64 authType);
