/*
 * Translates port-mapping statuses two ways. One way is into fixed English log text; the other is
 * from the daemon's status strings into the application's numeric status, through a lookup table
 * plus one case that depends on the mode.
 */
#include "PortMappingStatus.h"

#include "KCDaemonVocabulary.h"

#include <QHash>

// Each enumerator from 0 to 12 has its own text.
QString PortMappingStatusLogText(qint64 status)
{
    switch (status) {
    case PortMappingStatusNotSet:
        return QStringLiteral("Not set");
    case PortMappingStatusSharingServiceOff:
        return QStringLiteral("Screen Sharing not enabled");
    case PortMappingStatusNotSignedIn:
        return QStringLiteral("Not signed in");
    case PortMappingStatusWorking:
        return QStringLiteral("Working");
    case PortMappingStatusSuccess:
        return QStringLiteral("Success");
    case PortMappingStatusFailed:
        return QStringLiteral("Failed");
    case PortMappingStatusUPnPUnavailable:
        return QStringLiteral("UPnP not available");
    case PortMappingStatusUPnPDisabledOnRouter:
        return QStringLiteral("UPnP disabled on router");
    case PortMappingStatusDoubleNAT:
        return QStringLiteral("Double NAT");
    case PortMappingStatusSystemError:
        return QStringLiteral("System error");
    case PortMappingStatusManualConfiguration:
        return QStringLiteral("Using manual configuration");
    case PortMappingStatusNoPublicIPAddress:
        return QStringLiteral("No public IP address");
    case PortMappingStatusSharedIPAddress:
        return QStringLiteral("Shared IP address");
    // Covers 13 to 17 and any number outside the enum.
    default:
        return QStringLiteral("N/A");
    }
}

qint64 PortMappingStatusForDaemonStatus(const QString &daemonStatus, qint64 portMappingMode)
{
    // A function-local static: built once on the first call and shared by every later call.
    static const QHash<QString, qint64> table{
        {KCDaemonStatusPortMappingSuccessful, PortMappingStatusSuccess},
        {KCDaemonStatusPortMappingFailed, PortMappingStatusFailed},
        {KCDaemonStatusPortMappingUnavailable, PortMappingStatusUPnPUnavailable},
        {KCDaemonStatusPortMappingDisabledOnRouter, PortMappingStatusUPnPDisabledOnRouter},
        {KCDaemonStatusPortMappingTimeout, PortMappingStatusTimeout},
        {KCDaemonStatusPortMappingServiceNotRunning, PortMappingStatusServiceNotRunning},
        {KCDaemonStatusPortMappingUnknownError, PortMappingStatusUnknownError},
        {KCDaemonStatusPortMappingDoubleNAT, PortMappingStatusDoubleNAT},
        {KCDaemonStatusPortMappingInitializing, PortMappingStatusWorking},
        {KCDaemonStatusPortMappingSystemError, PortMappingStatusSystemError},
        {KCDaemonStatusPortMappingUsingManualSetting, PortMappingStatusManualConfiguration},
        {KCDaemonStatusNoRouter, PortMappingStatusNoRouter},
        {KCDaemonStatusNATTraversal, PortMappingStatusNATTraversal},
    };
    // The one status whose mapping depends on the mode: mode 2 gives 11, while mode 1 or any other
    // value gives 10.
    if (daemonStatus == KCDaemonStatusPortMappingMissingPublicIP)
        return portMappingMode == 2 ? PortMappingStatusNoPublicIPAddress : PortMappingStatusManualConfiguration;
    // An unknown or empty string gives 0 (NotSet). Neither path ever returns 1, 2 or 12.
    return table.value(daemonStatus, PortMappingStatusNotSet);
}
