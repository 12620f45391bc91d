#pragma once

#include "KCError.h"

#include <QString>
#include <QVariantMap>

// How the sign-in code prints errors and dictionaries in its log lines.
namespace KCSignInErrorText {

// "description (domain code: failure reason)": what the user saw, and what went wrong in detail.
QString printed(const KCError &error);
// A dictionary as compact JSON, "{}" for an empty one.
QString printed(const QVariantMap &dictionary);

} // namespace KCSignInErrorText
