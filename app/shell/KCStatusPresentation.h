#pragma once

#include <QString>

// How each PortMappingStatus shows: its English description for the log, the tray icon, the
// status light and text of the status entries, and the help that fits it.
namespace KCStatusPresentation {

// The tray icons, names in the hicolor theme.
inline constexpr char MenubarIcon[] = "kc-menubar";
inline constexpr char MenubarDisabledIcon[] = "kc-menubar-disabled";
inline constexpr char MenubarErrorIcon[] = "kc-menubar-error";
// Followed by the frame number, 1 to WorkingFrames.
inline constexpr char MenubarWorkingIconPrefix[] = "kc-menubar-working-";
inline constexpr int WorkingFrames = 4;

// The status lights.
enum class Light { Available, PartiallyAvailable, Unavailable, None };
QString lightIconName(Light light);

// The log's description: "Success", "Double NAT", ..., "Unknown Status: 25".
QString statusDescription(qint64 status);

// What the tray icon does for a status (signed in).
struct TrayIcon {
    enum class Kind { Named, Animate, Unchanged } kind = Kind::Named;
    QString name;
};
// manualMode: the daemon maps in manual mode (status 11 then keeps the neutral icon).
TrayIcon trayIcon(qint64 status, bool manualMode);

// One row of the status entries' table.
enum class Help { None, MoreInfo, Fix };
struct Row {
    const char *textKey;
    Light light;
    Help help;
};
Row row(qint64 status, bool signedIn);

// What help for the current status opens: a help topic page, the screen-sharing window, or
// nothing.
struct HelpTarget {
    enum class Kind { Nothing, EnableScreenSharing, Topic } kind = Kind::Nothing;
    QString topic;
};
HelpTarget helpTarget(qint64 status);

} // namespace KCStatusPresentation
