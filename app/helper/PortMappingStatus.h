#pragma once

#include <QString>

// The application's own status, read by the tray, its status entries, the welcome guide and the
// help actions.
enum PortMappingStatus : qint64 {
    PortMappingStatusNotSet = 0,
    PortMappingStatusSharingServiceOff = 1,
    PortMappingStatusNotSignedIn = 2,
    PortMappingStatusWorking = 3,
    PortMappingStatusSuccess = 4,
    PortMappingStatusFailed = 5,
    PortMappingStatusUPnPUnavailable = 6,
    PortMappingStatusUPnPDisabledOnRouter = 7,
    PortMappingStatusDoubleNAT = 8,
    PortMappingStatusSystemError = 9,
    PortMappingStatusManualConfiguration = 10,
    PortMappingStatusNoPublicIPAddress = 11,
    PortMappingStatusSharedIPAddress = 12,
    PortMappingStatusTimeout = 13,
    PortMappingStatusServiceNotRunning = 14,
    PortMappingStatusUnknownError = 15,
    PortMappingStatusNoRouter = 16,
    PortMappingStatusNATTraversal = 17,
};

// The status's text in the log ("Success", "Double NAT", "N/A" for 13 to 17).
QString PortMappingStatusLogText(qint64 status);

// The application's status for the daemon's port-mapping status string, in the given
// port-mapping mode (1 manual, 2 automatic); 0 for anything it does not know.
qint64 PortMappingStatusForDaemonStatus(const QString &daemonStatus, qint64 portMappingMode);
