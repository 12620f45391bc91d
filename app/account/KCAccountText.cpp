#include "KCAccountText.h"

#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>

namespace {

// Trims what Foundation calls white space and newlines: Unicode spaces and line separators.
QString trimmedOfWhitespaceAndNewlines(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace())
        ++start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return text.mid(start, end - start);
}

qint64 leadingInteger(const QString &component)
{
    // The optional leading white space is stripped by trimmed() before the conversion. " 10b"
    // gives 10, "b1" gives 0, and a digit run too long for qint64 fails toLongLong and gives 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?\\d+"));
    const QRegularExpressionMatch match = leading.match(component);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = match.captured().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

namespace KCAccountText {

QString sanitizeEmail(const QString &email)
{
    return trimmedOfWhitespaceAndNewlines(email).toLower();
}

std::optional<QString> normalizedHostnameFromCandidate(const QString &candidate)
{
    QString name = trimmedOfWhitespaceAndNewlines(candidate);
    if (name.isEmpty())
        return std::nullopt;
    // For example, "host.." becomes "host" and then "host.local.", "a.b" becomes "a.b.", and "..."
    // gives none.
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        return std::nullopt;
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".local");
    return name + QLatin1Char('.');
}

QString localHostnameWithCandidates(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (const auto name = normalizedHostnameFromCandidate(candidate))
            return *name;
    }
    // Reached only when every candidate is blank or made only of dots.
    return QStringLiteral("Mac.local.");
}

int compareVersion(const QString &version, const QString &other)
{
    const QStringList mine = version.split(QLatin1Char('.'));
    const QStringList theirs = other.split(QLatin1Char('.'));
    // Compares position by position up to the longer list. For "1.10" against "1.9", 1 equals 1,
    // then 10 > 9, so the result is 1.
    const qsizetype positions = std::max(mine.size(), theirs.size());
    for (qsizetype i = 0; i < positions; ++i) {
        const qint64 a = i < mine.size() ? leadingInteger(mine.at(i)) : 0;
        const qint64 b = i < theirs.size() ? leadingInteger(theirs.at(i)) : 0;
        if (a != b)
            return a > b ? 1 : -1;
    }
    return 0;
}

KCAddressType addressTypeForIPAddress(const QString &address)
{
    in_addr parsed{};
    const QByteArray text = address.toLatin1();
    // inet_pton with AF_INET accepts only the full dotted-quad form, so "10.1" or an IPv6 address
    // counts as NotIPv4.
    if (address.isEmpty() || address.size() != text.size() || ::inet_pton(AF_INET, text.constData(), &parsed) != 1)
        return KCAddressType::NotIPv4;
    // After ntohl the first octet sits in the top byte.
    const quint32 host = ntohl(parsed.s_addr);
    const quint32 first = host >> 24;
    const quint32 second = (host >> 16) & 0xff;
    return first == 100 && (second & 0xc0) == 0x40 ? KCAddressType::Shared : KCAddressType::Ordinary;
}

bool isSharedAddress(const QString &address)
{
    return addressTypeForIPAddress(address) == KCAddressType::Shared;
}

QString hexString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace KCAccountText
