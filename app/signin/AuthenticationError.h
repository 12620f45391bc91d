#pragma once

#include "KCError.h"

#include <QString>

#include <optional>

// Why a Sign in with Apple callback was not accepted. Each case has its localisation key, whose
// text is the error's description.
enum class AuthenticationError {
    badURL,
    forbidden,
    noConnection,
    unknownError,
    invalidData,
};

inline const QString KCAuthenticationErrorDomain = QStringLiteral("com.fendrel.kovra.connect.AuthenticationError");

namespace AuthenticationErrors {

const char *descriptionKey(AuthenticationError error);
// The error as the rest of the application carries errors: this domain, the case as the code,
// the key's text as the description and, when given, what went wrong in detail as the failure
// reason (for the log; never shown as the description).
KCError make(AuthenticationError error, const QString &details = {});
// The case of an error made by make(); none for any other error.
std::optional<AuthenticationError> caseOf(const KCError &error);

} // namespace AuthenticationErrors
