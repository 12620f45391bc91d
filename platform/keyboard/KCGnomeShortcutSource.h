#pragma once

#include "KCDesktopShortcutSource.h"
#include "KCGSettings.h"

#include <memory>

// GNOME's shortcuts and its hot corner, from the shell's and the window manager's settings:
// "toggle-overview" (the overview, where the search is too), "toggle-application-view",
// "switch-to-workspace-left" and "-right", "switch-input-source-backward" and
// "switch-input-source"; "enable-hot-corners" is the overview in the top-left corner. Keys an
// older or newer GNOME does not have are left out.
class KCGnomeShortcutSource final : public KCDesktopShortcutSource {
public:
    explicit KCGnomeShortcutSource(std::unique_ptr<KCGSettings> settings);

    KCDesktopShortcuts read() const override;

private:
    std::unique_ptr<KCGSettings> m_settings;
};
