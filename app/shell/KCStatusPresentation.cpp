/*
 * Maps the daemon's numeric port-mapping status to what the shell shows, using stateless
 * functions. They give a description for the log, the tray icon choice, the status row's text key,
 * light and help kind, and the target of that help. Each function switches on the
 * PortMappingStatus constants. Values outside the known cases fall to defaults that each function
 * chooses separately, so one unknown status can read differently in the log, the icon and the
 * menu.
 */
#include "KCStatusPresentation.h"

#include "PortMappingStatus.h"

#include <array>

namespace KCStatusPresentation {

QString lightIconName(Light light)
{
    switch (light) {
    case Light::Available: return QStringLiteral("kc-status-available");
    case Light::PartiallyAvailable: return QStringLiteral("kc-status-partially-available");
    case Light::Unavailable: return QStringLiteral("kc-status-unavailable");
    case Light::None: break;
    }
    // Light::None, and any value outside the enum, end here.
    return QStringLiteral("kc-status-none");
}

QString statusDescription(qint64 status)
{
    // Indexed by status value, so the order must follow the status numbering; index 4 reads
    // "Success" and index 11 reads "No Public IP Address". A new status needs its text at its
    // number and a larger array size.
    static const std::array<const char *, 18> descriptions{
        "Not Set", "No Kovra Sharing Service", "Not Signed In", "Working", "Success", "Failure",
        "Unavailable", "Disabled on Router", "Double NAT", "System Error", "Manual Configuration",
        "No Public IP Address", "Shared IP Address", "Timeout", "Service not running", "Unknown Error",
        "Automatic Network Setup Unavailable", "NAT Traversal",
    };
    // Negative or too-large values get their number instead of a text: 25 gives "Unknown Status:
    // 25".
    if (status >= 0 && status < qint64(descriptions.size()))
        return QString::fromLatin1(descriptions[size_t(status)]);
    return QStringLiteral("Unknown Status: %1").arg(status);
}

TrayIcon trayIcon(qint64 status, bool manualMode)
{
    using Kind = TrayIcon::Kind;
    switch (status) {
    case PortMappingStatusNotSet:
    case PortMappingStatusNotSignedIn:
        return {Kind::Named, QString::fromLatin1(MenubarDisabledIcon)};
    case PortMappingStatusWorking:
        // Animate carries no name; the name stays empty.
        return {Kind::Animate, {}};
    case PortMappingStatusSuccess:
    case PortMappingStatusManualConfiguration:
        return {Kind::Named, QString::fromLatin1(MenubarIcon)};
    case PortMappingStatusNoPublicIPAddress:
        // In manual mode, status 11 leaves the icon as it is instead of showing the error icon.
        if (manualMode)
            return {Kind::Unchanged, {}};
        return {Kind::Named, QString::fromLatin1(MenubarErrorIcon)};
    default:
        break;
    }
    // Values above the last known status animate like Working: 25 animates, while 13, which has no
    // case of its own, gets the error icon.
    if (status > PortMappingStatusNATTraversal)
        return {Kind::Animate, {}};
    // 1, 5 to 9, 12 to 17, and negative values, which the daemon never sends.
    return {Kind::Named, QString::fromLatin1(MenubarErrorIcon)};
}

Row row(qint64 status, bool signedIn)
{
    // Status 0 has no case here, so it reads like any unknown value, by signedIn below.
    // UPnPUnavailable and SystemError share the text key MENU_STATUS_UNAVAILABLE.
    switch (status) {
    case PortMappingStatusSharingServiceOff: return {QT_TRID_NOOP("MENU_STATUS_NO_SCREEN_SHARING_SERVICE"), Light::Unavailable, Help::Fix};
    case PortMappingStatusNotSignedIn: return {QT_TRID_NOOP("MENU_NOT_SIGNED_IN"), Light::None, Help::None};
    case PortMappingStatusWorking: return {QT_TRID_NOOP("MENU_STATUS_INITIALIZING"), Light::PartiallyAvailable, Help::None};
    case PortMappingStatusSuccess: return {QT_TRID_NOOP("MENU_STATUS_SUCCESS"), Light::Available, Help::None};
    case PortMappingStatusFailed: return {QT_TRID_NOOP("MENU_STATUS_FAILED"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusUPnPUnavailable: return {QT_TRID_NOOP("MENU_STATUS_UNAVAILABLE"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusUPnPDisabledOnRouter: return {QT_TRID_NOOP("MENU_STATUS_DISABLED"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusDoubleNAT: return {QT_TRID_NOOP("MENU_STATUS_DOUBLE_NAT"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusSystemError: return {QT_TRID_NOOP("MENU_STATUS_UNAVAILABLE"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusManualConfiguration: return {QT_TRID_NOOP("MENU_STATUS_MANUAL_SETTINGS"), Light::Available, Help::None};
    case PortMappingStatusNoPublicIPAddress: return {QT_TRID_NOOP("MENU_STATUS_NO_IP_ADDRESS"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusSharedIPAddress: return {QT_TRID_NOOP("MENU_SHARED_IP_ADDRESS"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusTimeout: return {QT_TRID_NOOP("MENU_STATUS_TIMEOUT"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusServiceNotRunning: return {QT_TRID_NOOP("MENU_STATUS_SERVICE_NOT_RUNNING"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusUnknownError: return {QT_TRID_NOOP("MENU_STATUS_UNKNOWN_ERROR"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusNoRouter: return {QT_TRID_NOOP("MENU_STATUS_NO_ROUTER"), Light::Unavailable, Help::MoreInfo};
    case PortMappingStatusNATTraversal: return {QT_TRID_NOOP("MENU_STATUS_NAT_TRAVERSAL"), Light::Unavailable, Help::MoreInfo};
    default: break;
    }
    // So while signed in, 0 or a value beyond the table reads as initializing with the half light.
    // While signed out, it reads as not signed in, with no light and no help.
    if (signedIn)
        return {QT_TRID_NOOP("MENU_STATUS_INITIALIZING"), Light::PartiallyAvailable, Help::None};
    return {QT_TRID_NOOP("MENU_NOT_SIGNED_IN"), Light::None, Help::None};
}

HelpTarget helpTarget(qint64 status)
{
    using Kind = HelpTarget::Kind;
    // Each status whose row offers help has a target here: Fix leads to the screen-sharing window
    // and MoreInfo to a topic. Every other value returns the default, Nothing with an empty topic.
    switch (status) {
    case PortMappingStatusSharingServiceOff:
        return {Kind::EnableScreenSharing, {}};
    case PortMappingStatusFailed:
    case PortMappingStatusUPnPUnavailable:
    case PortMappingStatusUPnPDisabledOnRouter:
    case PortMappingStatusTimeout:
    case PortMappingStatusServiceNotRunning:
    case PortMappingStatusUnknownError:
    case PortMappingStatusNoRouter:
    case PortMappingStatusNATTraversal:
        // Eight statuses share this one general topic.
        return {Kind::Topic, QStringLiteral("port-mapping-issues")};
    case PortMappingStatusDoubleNAT: return {Kind::Topic, QStringLiteral("double-nat")};
    case PortMappingStatusSystemError: return {Kind::Topic, QStringLiteral("other-issues")};
    case PortMappingStatusNoPublicIPAddress: return {Kind::Topic, QStringLiteral("ip-address-issues")};
    case PortMappingStatusSharedIPAddress: return {Kind::Topic, QStringLiteral("shared-address")};
    default: return {};
    }
}

} // namespace KCStatusPresentation
