/*
 * Turns the arguments of "kovractl set" into a settings map, or into a usage failure, without
 * contacting the daemon. parse reads the first word as the setting. "mode" goes to parseMode,
 * which takes a variable number of values. Every other setting must have exactly one value,
 * checked against the table of singles. Ports pass through parsePort, and the manual-mode address
 * passes through publicAddressProblem, whose IPv4, IPv6 and host-name checks rely on the helpers
 * above it.
 */
#include "KCCtlSettingsChange.h"

#include "KCDaemonVocabulary.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// The list of setting names shared by the messages for missing and unknown settings.
const QString Settings = QStringLiteral("service, prevent-sleep, mode, ssh-port or screen-sharing-port");

std::optional<bool> parseSwitch(const QString &text)
{
    // The match is exact and case-sensitive, so "on" is accepted but "On" or " on" is refused and
    // yields nullopt.
    static const QStringList on{QStringLiteral("on"), QStringLiteral("yes"), QStringLiteral("true"), QStringLiteral("1")};
    static const QStringList off{QStringLiteral("off"), QStringLiteral("no"), QStringLiteral("false"), QStringLiteral("0")};
    if (on.contains(text))
        return true;
    if (off.contains(text))
        return false;
    return std::nullopt;
}

// Plain decimal digits only: no sign, no spaces, no hexadecimal.
std::optional<qint64> parsePort(const QString &text)
{
    // A limit of five digits keeps toLongLong far from overflow. Leading zeros pass, so "00022"
    // becomes port 22.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 port = text.toLongLong();
    // Only the range still needs checking here: "0" and "65536" match the pattern but are refused.
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

KCCtlFailure invalidPort(const QString &setting, const QString &text)
{
    return KCCtlFailure::usage(QStringLiteral("Invalid port \"%1\" for %2: give a number from 1 to 65535.").arg(text, setting));
}

bool isIPv4Pattern(const QString &text)
{
    // Any text made only of digits and dots is treated as meant to be IPv4 and gets the strict
    // dotted check, so "1.2.3" or "999" is refused as an IPv4 address instead of being tried as a
    // host name.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return pattern.match(text).hasMatch();
}

// A host name of the DNS: dot-separated labels of letters, digits and hyphens, at least two
// labels, the last not all digits.
bool isHostName(const QString &text)
{
    // Each label has 1 to 63 characters and neither starts nor ends with a hyphen.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    // 253 characters is the limit on the total length of a DNS name.
    if (text.size() > 253)
        return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    // This refuses single labels such as "localhost". It also refuses names whose last label is
    // all digits, which the IPv4 pattern check would already have claimed.
    if (labels.size() < 2 || digitsOnly.match(labels.last()).hasMatch())
        return false;
    for (const QString &part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

std::variant<QVariantMap, KCCtlFailure> parseMode(const QStringList &values)
{
    const QString expected = QStringLiteral("give automatic, or manual [ADDRESS] PORT");
    if (values.isEmpty())
        return KCCtlFailure::usage(QStringLiteral("Missing value for mode: %1.").arg(expected));
    // "automatic" takes no further values.
    if (values.first() == QStringLiteral("automatic")) {
        if (values.size() > 1)
            return KCCtlFailure::usage(QStringLiteral("Unexpected argument \"%1\" after mode automatic.").arg(values.at(1)));
        return QVariantMap{{KCDaemonSettingsManualMode, qint64(KCPortMappingMode::Automatic)}};
    }
    if (values.first() != QStringLiteral("manual"))
        return KCCtlFailure::usage(QStringLiteral("Invalid mode \"%1\": %2.").arg(values.first(), expected));
    // "manual" takes either PORT alone or ADDRESS PORT. For example, ["manual","7000"] has size 2
    // and ["manual","host.example","7000"] has size 3.
    if (values.size() < 2 || values.size() > 3) {
        return KCCtlFailure::usage(values.size() < 2 ? QStringLiteral("Missing public port for mode manual: give [ADDRESS] PORT, the port from 1 to 65535.")
                                                     : QStringLiteral("Unexpected argument \"%1\" after mode manual ADDRESS PORT.").arg(values.at(3)));
    }
    // With only a port given, the address is empty. publicAddressProblem accepts an empty address,
    // and the empty string is what gets sent.
    const QString address = values.size() == 3 ? values.at(1) : QString();
    const QString portText = values.last();
    // The address is checked before the port, so when both are bad the address error is the one
    // reported.
    if (const QString problem = KCCtlSettingsChange::publicAddressProblem(address); !problem.isEmpty()) {
        return KCCtlFailure::usage(QStringLiteral("Invalid public address \"%1\": %2; give the public IPv4 or IPv6 address or host "
                                                  "name at which the router forwards the port.")
                                       .arg(address, problem));
    }
    const auto port = parsePort(portText);
    if (!port)
        return invalidPort(QStringLiteral("mode manual"), portText);
    return QVariantMap{
        {KCDaemonSettingsManualMode, qint64(KCPortMappingMode::Manual)},
        {KCDaemonSettingsCustomAddress, address},
        {KCDaemonSettingsCustomPort, *port},
    };
}

} // namespace

namespace KCCtlSettingsChange {

QString publicAddressProblem(const QString &address)
{
    // None: the address the router reports is used.
    if (address.isEmpty())
        return {};
    // A colon can only mean an IPv6 address here, since host names and IPv4 addresses never
    // contain one.
    if (address.contains(QLatin1Char(':'))) {
        const QHostAddress ipv6(address);
        if (ipv6.protocol() != QHostAddress::IPv6Protocol)
            return QStringLiteral("it is neither an IP address nor a host name");
        // "::" (AnyIPv6) and loopback, link-local and unique-local addresses are refused because
        // they cannot be reached from outside.
        if (ipv6.isLoopback() || ipv6.isLinkLocal() || ipv6.isUniqueLocalUnicast() || ipv6 == QHostAddress(QHostAddress::AnyIPv6))
            return QStringLiteral("it is not a public address");
        return {};
    }
    if (isIPv4Pattern(address)) {
        static const QRegularExpression dotted(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
        const QRegularExpressionMatch match = dotted.match(address);
        bool inRange = match.hasMatch();
        for (int i = 1; inRange && i <= 4; ++i)
            inRange = match.captured(i).toInt() <= 255;
        if (!inRange)
            return QStringLiteral("it is not an IPv4 address");
        const QHostAddress ipv4(address);
        const auto within = [&](const char *subnet) { return ipv4.isInSubnet(QHostAddress::parseSubnet(QLatin1String(subnet))); };
        if (within("10.0.0.0/8") || within("172.16.0.0/12") || within("192.168.0.0/16"))
            return QStringLiteral("it is a private address of the local network");
        if (ipv4.isLoopback() || ipv4.isLinkLocal() || within("0.0.0.0/8"))
            return QStringLiteral("it is not a public address");
        return {};
    }
    if (!isHostName(address))
        return QStringLiteral("it is neither an IP address nor a host name");
    return {};
}

// Returns a map with a single entry for every setting except manual mode, which returns three
// entries.
std::variant<QVariantMap, KCCtlFailure> parse(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return KCCtlFailure::usage(QStringLiteral("Missing setting: give %1.").arg(Settings));
    const QString setting = arguments.first();
    const QStringList values = arguments.mid(1);
    if (setting == QStringLiteral("mode"))
        return parseMode(values);

    // Pairs each single-value setting with the phrase used in its usage messages.
    struct Single {
        QString name;
        QString expected;
    };
    static const QList<Single> singles{
        {QStringLiteral("service"), QStringLiteral("ssh or screen-sharing")},
        {QStringLiteral("prevent-sleep"), QStringLiteral("on or off")},
        {QStringLiteral("ssh-port"), QStringLiteral("a port from 1 to 65535")},
        {QStringLiteral("screen-sharing-port"), QStringLiteral("a port from 1 to 65535")},
    };
    // The setting name is checked before its values, so an unknown setting is reported even when
    // values are missing.
    const auto single = std::find_if(singles.cbegin(), singles.cend(), [&](const Single &s) { return s.name == setting; });
    if (single == singles.cend())
        return KCCtlFailure::usage(QStringLiteral("Unknown setting \"%1\": give %2.").arg(setting, Settings));
    if (values.isEmpty())
        return KCCtlFailure::usage(QStringLiteral("Missing value for %1: give %2.").arg(setting, single->expected));
    // A second value is refused, naming that value, for example "set ssh-port 22 23".
    if (values.size() > 1)
        return KCCtlFailure::usage(QStringLiteral("Unexpected argument \"%1\": set one setting at a time.").arg(values.at(1)));
    const QString &value = values.first();

    if (setting == QStringLiteral("service")) {
        if (value == QStringLiteral("ssh"))
            return QVariantMap{{KCDaemonSettingsUseSSH, true}};
        if (value == QStringLiteral("screen-sharing"))
            return QVariantMap{{KCDaemonSettingsUseSSH, false}};
        return KCCtlFailure::usage(QStringLiteral("Invalid service \"%1\": give %2.").arg(value, single->expected));
    }
    if (setting == QStringLiteral("prevent-sleep")) {
        const auto on = parseSwitch(value);
        if (!on)
            return KCCtlFailure::usage(QStringLiteral("Invalid value \"%1\" for prevent-sleep: give %2.").arg(value, single->expected));
        return QVariantMap{{KCDaemonSettingsPreventSleep, *on}};
    }
    const auto port = parsePort(value);
    if (!port)
        return invalidPort(setting, value);
    // By this point only ssh-port and screen-sharing-port remain, because the table lookup and the
    // two branches above handled every other name.
    return QVariantMap{{setting == QStringLiteral("ssh-port") ? KCDaemonSettingsLocalSshPort : KCDaemonSettingsLocalVncPort, *port}};
}

} // namespace KCCtlSettingsChange
