#pragma once

#include <QString>

#include <optional>

// The public address a user gives for manual port mapping: a public IPv4 or IPv6 address or a
// host name, nothing else. No address at all is valid (the daemon then uses the public address
// it finds).
namespace KCCustomAddress {

enum class Verdict { Valid, Malformed, Private };

// What the user typed, as the address to check: surrounding blanks dropped, an empty text is no
// address, and a URL ("https://203.0.113.5:8443/path") stands for its host, percent-encoded
// ("203.0.113.5"; no address when it names no host). Only a text with "://" after its scheme
// counts as a URL: "example.org:5900" is a host with a port, which is not an address.
std::optional<QString> reducedToHost(const QString &typed);

// Well formed: four dot-separated numbers of up to three digits ("999.1.1.1" passes, as the
// daemon and the account service have always taken it), an IPv6 address without a zone, or a
// host name that is nothing but a host (no port, path, user or query).
bool isWellFormed(const QString &address);
// In 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16, also written as an IPv4-mapped IPv6 address.
bool isPrivate(const QString &address);
Verdict validate(const std::optional<QString> &address);

} // namespace KCCustomAddress
