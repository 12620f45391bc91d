#pragma once

#include "KCError.h"

#include <QString>

#include <optional>

// The account client's errors, each carrying its localisation key (under KCErrorKeyKey) and the
// text of that key as its description.
namespace KCAccountErrors {

inline const QString KCErrorKeyKey = QStringLiteral("KCLocalizationKey");
inline const QString KovraIDKey = QStringLiteral("kovraID");

// The text of a localisation key in the installed translation.
QString localized(const char *key);

// An error of the service: its status code and one of the ERROR_ keys.
KCError serviceError(qint64 status, const char *key, const std::optional<QString> &kovraID);
// The local errors -543 to -546 with their fixed descriptions.
KCError invalidAccount(const std::optional<QString> &kovraID);
KCError notADictionary();
KCError missingServerIdentity();
KCError missingServerIdentityInvalidResponse();
KCError missingDaemonUUID();

} // namespace KCAccountErrors
