#include "KCCtlStatusText.h"

#include "KCDaemonVocabulary.h"

#include <QHostAddress>

#include <algorithm>
#include <utility>

namespace {

// Shared wording for an address or router that cannot be described.
const QString Unknown = QStringLiteral("unknown");

QVariantMap settingsOf(const QVariantMap &status)
{
    return status.value(KCDaemonStatusSettings).toMap();
}

// The manual-mode entry holds a number that is compared with the Automatic enumerator. A missing
// or non-numeric value converts to 0 and is compared like any other number.
bool isAutomatic(const QVariantMap &settings)
{
    return settings.value(KCDaemonSettingsManualMode).toLongLong() == qint64(KCPortMappingMode::Automatic);
}

// Both must hold: the mapping code must not be the no-accounts code, and the accounts map must
// have an entry. When this is false, lines() and summary() leave out every per-account row.
bool hasAccounts(const QVariantMap &status)
{
    return status.value(KCDaemonStatusPortMapping).toString() != KCDaemonStatusNoAccounts
        && !status.value(KCDaemonStatusAccounts).toMap().isEmpty();
}

// The account that speaks for the machine: the first one the daemon maps a port for.
QString firstAccount(const QVariantMap &status)
{
    const QVariantMap accounts = status.value(KCDaemonStatusAccounts).toMap();
    const QVariantMap ports = status.value(KCDaemonStatusMappedPorts).toMap();
    // QVariantMap iterates in ascending key order. So the first account with a port wins: accounts
    // {a, b} with a port only for b gives b.
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        if (ports.contains(it.key()))
            return it.key();
    }
    // With no mapped port at all, the lowest-keyed account is used. An empty accounts map gives an
    // empty name, whose lookups in the port and address maps then yield 0 and an empty string.
    return accounts.isEmpty() ? QString() : accounts.firstKey();
}

QString externalAddress(const QVariantMap &status)
{
    const QString address = status.value(KCDaemonStatusExternalIPAddress).toString();
    return address == QStringLiteral("0.0.0.0") ? QString() : address;
}

QString addressWithPort(const QString &address, qint64 port)
{
    // Without an address: a positive port gives "unknown (port 40123)" and no port gives plain
    // unknown. An address with a port of zero or less says no port is mapped yet.
    if (address.isEmpty())
        return port > 0 ? QStringLiteral("unknown (port %1)").arg(port) : Unknown;
    if (port <= 0)
        return QStringLiteral("%1 (no port mapped yet)").arg(address);
    // A colon marks an IPv6 address, which is bracketed so the port separator stays unambiguous:
    // address A with port 22 becomes [A]:22.
    const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString onOff(const QVariant &value)
{
    return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
}

QString service(const QVariantMap &settings)
{
    // Only the local port of the chosen service is shown; the other service's port setting is
    // ignored here.
    if (settings.value(KCDaemonSettingsUseSSH).toBool())
        return QStringLiteral("secure shell (local port %1)").arg(settings.value(KCDaemonSettingsLocalSshPort).toLongLong());
    return QStringLiteral("screen sharing (local port %1)").arg(settings.value(KCDaemonSettingsLocalVncPort).toLongLong());
}

QString mode(const QVariantMap &settings)
{
    return isAutomatic(settings) ? QStringLiteral("automatic (the daemon forwards the port on the router)")
                                 : QStringLiteral("manual (the port is forwarded on the router by hand)");
}

using Rows = QList<std::pair<QString, QString>>;

// "Label: value" lines with the labels right-aligned; a row without a label continues the one
// before.
QStringList aligned(const Rows &rows)
{
    // The width is that of the longest label. The colon adds one character, hence the padding to
    // width + 1.
    qsizetype width = 0;
    for (const auto &[label, value] : rows)
        width = std::max(width, label.size());
    QStringList result;
    for (const auto &[label, value] : rows) {
        // An empty label pads to blanks only, so a continuation row lines up under the values
        // above. With labels "Mode" and "" (width 4), the rows are "Mode: x" and six spaces
        // followed by y.
        const QString head = label.isEmpty() ? QString() : label + QLatin1Char(':');
        result.append(head.rightJustified(width + 1) + QLatin1Char(' ') + value);
    }
    return result;
}

} // namespace

namespace KCCtlStatusText {

bool isSharedAddress(const QString &address)
{
    // QHostAddress parses an empty or malformed string as a null address whose protocol is not
    // IPv4. Such input, like any IPv6 address, is never reported as shared.
    const QHostAddress parsed(address);
    return parsed.protocol() == QHostAddress::IPv4Protocol
        && parsed.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")));
}

QString portMapping(const QVariantMap &status)
{
    const QString code = status.value(KCDaemonStatusPortMapping).toString();
    // The no-accounts code is checked before any address test, so a machine without accounts never
    // shows the shared-address verdict.
    if (code == KCDaemonStatusNoAccounts)
        return QStringLiteral("Not signed in: the daemon holds no account; add one with: kovractl add-account NAME");
    const QString address = externalAddress(status);
    // A shared address outweighs every mapping code, success included.
    if (isSharedAddress(address)) {
        return QStringLiteral("Shared IP address: the public address %1 is shared with other customers of the Internet provider, "
                              "so this machine cannot be reached from outside")
            .arg(address);
    }
    // The mode matters only for the missing-public-IP code, whose wording differs between
    // automatic and manual mode.
    const bool automatic = isAutomatic(settingsOf(status));
    // The table is built once, on the first call. Lookup scans it in order, and codes not listed
    // fall through to the generic wording at the end.
    static const QList<std::pair<QString, QString>> words{
        {KCDaemonStatusPortMappingInitializing, QStringLiteral("Working: waiting for the router's first answer")},
        {KCDaemonStatusPortMappingSuccessful, QStringLiteral("Success: the port is mapped")},
        {KCDaemonStatusPortMappingFailed, QStringLiteral("Failed: the router answered but mapped no port")},
        {KCDaemonStatusPortMappingAlreadyRegistered, QStringLiteral("Already registered: the router holds this mapping for another machine")},
        {KCDaemonStatusPortMappingUnavailable,
         QStringLiteral("UPnP not available: the router offers no port mapping (NAT-PMP, PCP or UPnP); forward the port by hand and use "
                        "manual mode")},
        {KCDaemonStatusPortMappingDisabledOnRouter,
         QStringLiteral("UPnP disabled on router: turn on UPnP or NAT-PMP in the router's settings")},
        {KCDaemonStatusPortMappingDoubleNAT,
         QStringLiteral("Double NAT: this machine sits behind two routers; forward the port on both by hand and use manual mode")},
        {KCDaemonStatusNATTraversal, QStringLiteral("NAT traversal error")},
        {KCDaemonStatusNoRouter, QStringLiteral("No router found: this machine has no default gateway")},
        {KCDaemonStatusPortMappingTimeout, QStringLiteral("Timed out: the router did not answer in time")},
        {KCDaemonStatusPortMappingServiceNotRunning, QStringLiteral("Service not running: the port-mapping service is not running")},
        {KCDaemonStatusPortMappingUnknownError, QStringLiteral("Unknown error")},
        {KCDaemonStatusPortMappingSystemError, QStringLiteral("System error")},
        {KCDaemonStatusPortMappingUsingManualSetting, QStringLiteral("Using manual configuration")},
    };
    if (code == KCDaemonStatusPortMappingMissingPublicIP) {
        return automatic ? QStringLiteral("No public IP address: the port is mapped but the router reports no public address")
                         : QStringLiteral("Using manual configuration: no public address is known yet");
    }
    const auto found = std::find_if(words.cbegin(), words.cend(), [&](const auto &entry) { return entry.first == code; });
    if (found != words.cend())
        return found->second;
    // A missing code converts to an empty string and reads "Not set". Any other unlisted code is
    // echoed: code X gives "Unknown status X".
    return code.isEmpty() ? QStringLiteral("Not set") : QStringLiteral("Unknown status %1").arg(code);
}

QString account(const QString &code)
{
    // Codes not in this table are returned unchanged, so an account status without wording still
    // shows as its raw code.
    static const QList<std::pair<QString, QString>> words{
        {KCDaemonStatusAccountDaemonInitializing, QStringLiteral("starting")},
        {KCDaemonStatusAccountUpdating, QStringLiteral("updating")},
        {KCDaemonStatusAccountUpdated, QStringLiteral("updated")},
        {KCDaemonStatusAccountPasswordMismatch, QStringLiteral("password refused; remove the account and add it again with the right password")},
        {KCDaemonStatusAccountUnverified, QStringLiteral("not verified; confirm the account from the e-mail the account service sent")},
        {KCDaemonStatusAccountUnregistered, QStringLiteral("computer unregistered; add the account again")},
        {KCDaemonStatusAccountNotFound, QStringLiteral("not found by the account service")},
        {KCDaemonStatusAccountSigningOut, QStringLiteral("signing out")},
    };
    const auto found = std::find_if(words.cbegin(), words.cend(), [&](const auto &entry) { return entry.first == code; });
    return found != words.cend() ? found->second : code;
}

// Names other than the three known ones are passed through as given.
QString backend(const QString &name)
{
    if (name == QStringLiteral("natpmp-pcp"))
        return QStringLiteral("NAT-PMP/PCP");
    if (name == QStringLiteral("miniupnpc"))
        return QStringLiteral("UPnP IGD");
    if (name == KCDaemonMappingBackendManual)
        return QStringLiteral("manual");
    return name;
}

QString router(const QString &routerInfo)
{
    // The text is split on commas into maker, location and hardware address. QStringList::value
    // makes a missing part read as empty, and a part reading N/A also counts as empty.
    const QStringList parts = routerInfo.split(QLatin1Char(','));
    const auto part = [&](qsizetype index) {
        const QString text = parts.value(index).trimmed();
        return text == QStringLiteral("N/A") ? QString() : text;
    };
    const QString maker = part(0);
    QStringList where;
    if (!part(1).isEmpty())
        where.append(part(1));
    if (!part(2).isEmpty())
        where.append(QStringLiteral("hardware address %1").arg(part(2)));
    // Worked cases: "M,N/A,H" gives "M (hardware address H)"; ",X," gives "X"; an empty string
    // gives unknown.
    if (maker.isEmpty() && where.isEmpty())
        return Unknown;
    if (where.isEmpty())
        return maker;
    return maker.isEmpty() ? where.join(QStringLiteral(", ")) : QStringLiteral("%1 (%2)").arg(maker, where.join(QStringLiteral(", ")));
}

QString publicAddress(const QVariantMap &status)
{
    const QVariantMap settings = settingsOf(status);
    const QString first = firstAccount(status);
    // The port comes from the first account's entry. Without one it converts to 0, and
    // addressWithPort() then says no port is mapped yet.
    const qint64 port = status.value(KCDaemonStatusMappedPorts).toMap().value(first).toLongLong();
    QString address = externalAddress(status);
    // In manual mode, a non-empty custom address for the same first account replaces the
    // router-reported one. In automatic mode, custom addresses are ignored.
    if (!isAutomatic(settings)) {
        const QString custom = status.value(KCDaemonStatusCustomAddresses).toMap().value(first).toString();
        if (!custom.isEmpty())
            address = custom;
    }
    return addressWithPort(address, port);
}

QStringList lines(const QVariantMap &status, const QString &accountService)
{
    const QVariantMap settings = settingsOf(status);
    // The port-mapping row always comes first. The address, backend and account rows follow only
    // when hasAccounts() holds, and the settings rows always end the block.
    Rows rows{{QStringLiteral("Port mapping"), portMapping(status)}};
    if (hasAccounts(status)) {
        rows.append({QStringLiteral("Public address"), publicAddress(status)});
        const QString first = firstAccount(status);
        const QVariantMap backends = status.value(KCDaemonStatusMappingBackends).toMap();
        const QVariantMap ports = status.value(KCDaemonStatusMappedPorts).toMap();
        // The backend row is left out when the first account has no backend entry.
        if (backends.contains(first))
            rows.append({QStringLiteral("Mapping backend"), backend(backends.value(first).toString())});
        const QVariantMap accounts = status.value(KCDaemonStatusAccounts).toMap();
        QString label = QStringLiteral("Accounts");
        for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
            QString text = QStringLiteral("%1: %2").arg(it.key(), account(it.value().toString()));
            // Another account's port usually goes the same way as the first's; say so when not.
            if (ports.value(it.key()) != ports.value(first))
                text += QStringLiteral(", public port %1").arg(ports.value(it.key()).toLongLong());
            // A backend suffix is added only when this account has its own backend entry and it
            // differs from the first account's.
            if (backends.contains(it.key()) && backends.value(it.key()) != backends.value(first))
                text += QStringLiteral(", %1").arg(backend(backends.value(it.key()).toString()));
            rows.append({label, text});
            // Clearing the label after the first account turns every later account into a
            // continuation row under "Accounts".
            label.clear();
        }
    }
    rows.append({QStringLiteral("Router"), router(settings.value(KCDaemonSettingsRouterInfo).toString())});
    rows.append({QStringLiteral("Mode"), mode(settings)});
    rows.append({QStringLiteral("Service"), service(settings)});
    rows.append({QStringLiteral("Prevent sleep"), onOff(settings.value(KCDaemonSettingsPreventSleep))});
    // An empty account service adds no row at all, rather than a row with an empty value.
    if (!accountService.isEmpty())
        rows.append({QStringLiteral("Account service"), accountService});
    rows.append({QStringLiteral("Machine ID"), status.value(KCDaemonSettingsUUID).toString()});
    return aligned(rows);
}

QStringList settingsLines(const QVariantMap &settings, const QStringList &changedKeys)
{
    Rows rows;
    // Only keys named in changedKeys produce rows, so an empty list gives an empty block. The row
    // order is fixed here, whatever the order of changedKeys.
    if (changedKeys.contains(KCDaemonSettingsManualMode)) {
        QString text = mode(settings);
        if (!isAutomatic(settings)) {
            const QString address = settings.value(KCDaemonSettingsCustomAddress).toString();
            const qint64 port = settings.value(KCDaemonSettingsCustomPort).toLongLong();
            // In manual mode the custom target is appended. An empty address with port 2222 gives
            // ", public port 2222 at the address the router reports". With an address,
            // addressWithPort() formats it, including brackets for IPv6 and the no-port wording.
            text += address.isEmpty() ? QStringLiteral(", public port %1 at the address the router reports").arg(port)
                                      : QStringLiteral(", public address %1").arg(addressWithPort(address, port));
        }
        rows.append({QStringLiteral("Mode"), text});
    }
    if (changedKeys.contains(KCDaemonSettingsUseSSH))
        rows.append({QStringLiteral("Service"), service(settings)});
    if (changedKeys.contains(KCDaemonSettingsPreventSleep))
        rows.append({QStringLiteral("Prevent sleep"), onOff(settings.value(KCDaemonSettingsPreventSleep))});
    if (changedKeys.contains(KCDaemonSettingsLocalSshPort))
        rows.append({QStringLiteral("Secure shell port"), QString::number(settings.value(KCDaemonSettingsLocalSshPort).toLongLong())});
    if (changedKeys.contains(KCDaemonSettingsLocalVncPort))
        rows.append({QStringLiteral("Screen sharing port"), QString::number(settings.value(KCDaemonSettingsLocalVncPort).toLongLong())});
    return aligned(rows);
}

QString summary(const QVariantMap &status)
{
    // Gives the same verdict as the first row of lines(). Without accounts, nothing is appended to
    // it.
    QString text = portMapping(status);
    if (!hasAccounts(status))
        return text;
    text += QStringLiteral("; public address %1").arg(publicAddress(status));
    const QVariantMap accounts = status.value(KCDaemonStatusAccounts).toMap();
    QStringList described;
    // Every account is listed in key order as its name and worded status, without the port or
    // backend details that lines() adds.
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
        described.append(QStringLiteral("%1 %2").arg(it.key(), account(it.value().toString())));
    return text + QStringLiteral("; ") + described.join(QStringLiteral(", "));
}

} // namespace KCCtlStatusText
