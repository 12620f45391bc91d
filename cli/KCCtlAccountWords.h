#pragma once

#include "KCCtlFailure.h"
#include "KCError.h"

#include <QString>

#include <optional>

// The account service's answers as a person at a terminal reads them: what happened and what to
// do, never a bare status number.
namespace KCCtlAccountWords {

// Why a sign-in, a code check or a resend failed, with the exit status that goes with it.
KCCtlFailure signInFailure(qint64 status, const std::optional<KCError> &error, const QString &service);
// The account check's answer in words ("signed in", "wrong e-mail or password", ...).
QString accountStatus(qint64 status);
// "e-mail and password", "Sign in with Apple", "Google".
QString authTypeDescription(qint64 authType);

} // namespace KCCtlAccountWords
