#pragma once

#include "FKExport.h"

class KCDefaultsStore;
class QWidget;

// Whether the application's windows appear in the desktop's taskbar (or dock, or window list):
// regular, as any application's, or accessory, where the application lives in the tray alone and
// its windows stay out of the taskbar.
//
// An accessory window is a tool window (Qt::Tool). Under X11, Qt marks a tool window without a
// parent as transient for the application's group, and taskbars leave transient windows out;
// Wayland has no such hint, and there the compositor alone decides what its panels list.
//
// The policy applies to the top-level windows that exist when it is set (shown ones are shown
// again at the same place), and to windows created later once they are passed to apply() before
// they are first shown. Dialogs, popups and the application's own tool windows are left as they are.
class FK_EXPORT FKTaskbarPolicy {
public:
    enum class Policy { Regular, Accessory };

    FKTaskbarPolicy() = delete;

    static Policy policy();
    static void setPolicy(Policy policy);
    // Gives one window the current policy.
    static void apply(QWidget *window);

    // Applies the application's stored preference (FKSystemInformation::shoudDockIconBeHidden) and,
    // when that hides the application, brings its active window back to the front. The flag is not
    // consulted: the stored preference decides.
    static void hideDockIcon(bool flag, const KCDefaultsStore &standardDefaults);
};
