#pragma once

#include <QString>

#include <optional>

// Text rules of the account client that need no state.
namespace KCAccountText {

// Trimmed of white space and line ends, lower-cased.
QString sanitizeEmail(const QString &email);

// A host-name candidate as the service takes it: trimmed; trailing dots dropped; ".local"
// appended when no dot is left; then one final dot. None when nothing usable remains.
std::optional<QString> normalizedHostnameFromCandidate(const QString &candidate);
// The first candidate that normalises to something, else "Mac.local.".
QString localHostnameWithCandidates(const QStringList &candidates);

// Numeric comparison of dotted versions: -1, 0 or 1. A missing component counts as 0, a present
// one as its leading integer (0 when it has none): "1.10" > "1.9", "1.0" == "1", "2.0b1" == "2.0".
int compareVersion(const QString &version, const QString &other);

// 0 an ordinary IPv4 address, 1 a shared address (100.64.0.0/10), 2 not an IPv4 address.
enum class KCAddressType { Ordinary = 0, Shared = 1, NotIPv4 = 2 };
KCAddressType addressTypeForIPAddress(const QString &address);
bool isSharedAddress(const QString &address);

// Lower-case hexadecimal, two digits a byte, no separators.
QString hexString(const QByteArray &bytes);

} // namespace KCAccountText
