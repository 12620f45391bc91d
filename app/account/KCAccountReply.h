#pragma once

#include <QVariantMap>

#include <optional>

// Reading the account service's JSON replies the way the service's own clients always have:
// numbers may come as numbers or as text.
namespace KCAccountReply {

// A number, or a text that begins with one; 0 otherwise.
qint64 integerValue(const QVariant &value);
// true, a non-zero number, or a text starting with y, t or a non-zero digit.
bool boolValue(const QVariant &value);
// The reply's statusCode; a missing reply reads as 0.
qint64 status(const std::optional<QVariantMap> &reply);
bool wants2fa(const QVariantMap &reply);

} // namespace KCAccountReply
