#pragma once

#include "KCKeyCombination.h"

#include <QList>
#include <QMap>

// The desktop's own actions whose shortcuts are asked for.
enum class KCDesktopAction {
    Overview,            // every window at a glance
    ApplicationLauncher, // the grid or menu of applications
    WorkspaceLeft,       // the workspace on the left
    WorkspaceRight,      // the workspace on the right
    Search,              // the desktop's search
    PreviousInputSource, // back to the keyboard layout used before
    NextInputSource,     // on to the next keyboard layout
};

enum class KCScreenCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// What pushing the pointer into a screen corner does.
enum class KCCornerAction {
    Overview,
    ApplicationWindows, // the windows of the application in front
    ShowDesktop,
    ApplicationLauncher,
    Search,
    ActivityManager,
    LockScreen,
};

struct KCHotCorner {
    KCScreenCorner corner;
    KCCornerAction action;

    friend bool operator==(const KCHotCorner &, const KCHotCorner &) = default;
};

struct KCDesktopShortcuts {
    // Each action's shortcuts in the desktop's order, first the one it shows first. Actions
    // without a shortcut that can be pressed are left out.
    QMap<KCDesktopAction, QList<KCKeyCombination>> shortcuts;
    // At most one action per corner; corners that do nothing are left out.
    QList<KCHotCorner> hotCorners;
};

// Where the desktop keeps its shortcuts and hot corners.
class KCDesktopShortcutSource {
public:
    virtual ~KCDesktopShortcutSource() = default;

    // Reads them afresh; whatever cannot be read is left out.
    virtual KCDesktopShortcuts read() const = 0;
};
