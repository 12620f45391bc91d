#pragma once

#include "KCError.h"

#include <QString>

// How a sign-in with Google ended when it gave no user identifier.
enum class KCGoogleSignInError : qint64 {
    Unknown = -1,
    // The user turned the sign-in down at Google, gave it up, or started another: nothing to show.
    Cancelled = -5,
    NotConfigured = -10,
    Listener = -11,
    Browser = -12,
    StateMismatch = -13,
    Refused = -14,
    NoCode = -15,
    Token = -16,
    UserInfo = -17,
    TimedOut = -18,
    Network = -19,
};

inline const QString KCGoogleSignInErrorDomain = QStringLiteral("com.fendrel.kovra.connect.GoogleSignIn");

namespace KCGoogleSignInErrors {

const char *descriptionKey(KCGoogleSignInError error);
// The error with the key's text as its description and the details (for the log) as its failure
// reason.
KCError make(KCGoogleSignInError error, const QString &details = {});
bool isCancelled(const KCError &error);

} // namespace KCGoogleSignInErrors
