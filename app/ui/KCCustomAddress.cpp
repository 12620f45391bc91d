/*
 * Turns what the user typed into a candidate address and sorts it into valid, malformed or
 * private. reducedToHost() trims blanks and reduces a scheme-prefixed URL to its host. validate()
 * then checks privacy before form, and otherwise accepts a dotted quad, a zone-free IPv6 address
 * or a bare host name.
 */
#include "KCCustomAddress.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A DNS name is at most 253 characters; anything longer is no address, and is not parsed.
constexpr qsizetype maxHostLength = 253;

std::optional<QHostAddress> ipv6Address(const QString &address)
{
    // A zone ("fe80::1%eth0") names an interface of this machine, which means nothing to a viewer
    // elsewhere.
    if (!address.contains(QLatin1Char(':')) || address.contains(QLatin1Char('%')))
        return std::nullopt;
    const QHostAddress parsed(address);
    if (parsed.protocol() != QHostAddress::IPv6Protocol || !parsed.scopeId().isEmpty())
        return std::nullopt;
    return parsed;
}

bool isHostName(const QString &address)
{
    // The text is parsed as the authority of an https URL in strict mode, so QUrl checks the host
    // syntax and splits off any port, path, user or query.
    const QUrl url(QStringLiteral("https://") + address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    // "host:5900", "host/path", "user@host" and "host?x" are URLs with more than a host.
    if (url.port() != -1 || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    // The parsed host must equal the text, ignoring case, either decoded or in its encoded form.
    // Any other change made by QUrl means the text held more than a host.
    return url.host().compare(address, Qt::CaseInsensitive) == 0 || url.host(QUrl::FullyEncoded).compare(address, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace KCCustomAddress {

std::optional<QString> reducedToHost(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression schemeAndAuthority(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // Without a scheme followed by "://", the trimmed text comes back unchanged. For example,
    // "example.org:5900" is returned as it is and fails isWellFormed() later.
    if (!schemeAndAuthority.match(text).hasMatch())
        return text;
    const QUrl url(text);
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

bool isWellFormed(const QString &address)
{
    if (address.isEmpty() || address.size() > maxHostLength)
        return false;
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));
    return dotted.match(address).hasMatch() || ipv6Address(address) || isHostName(address);
}

bool isPrivate(const QString &address)
{
    if (address.size() > maxHostLength)
        return false;
    QHostAddress parsed(address);
    if (parsed.protocol() == QHostAddress::IPv6Protocol) {
        bool mapped = false;
        const quint32 ipv4 = parsed.toIPv4Address(&mapped);
        if (!mapped)
            return false;
        parsed = QHostAddress(ipv4);
    }
    if (parsed.protocol() != QHostAddress::IPv4Protocol)
        return false;
    for (const char *range : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"}) {
        if (parsed.isInSubnet(QHostAddress::parseSubnet(QLatin1String(range))))
            return true;
    }
    return false;
}

Verdict validate(const std::optional<QString> &address)
{
    if (!address)
        return Verdict::Valid;
    if (isPrivate(*address))
        return Verdict::Private;
    return isWellFormed(*address) ? Verdict::Valid : Verdict::Malformed;
}

} // namespace KCCustomAddress
