#pragma once

#include "KCDesktopShortcutSource.h"

#include <QStringList>

#include <memory>

// The desktop the user's session runs, as far as its shortcuts go.
namespace KCSessionDesktop {

enum class Kind {
    Other, // one whose shortcuts are not read: nothing is reported for it
    Gnome,
    Kde,
};

// From XDG_CURRENT_DESKTOP, a ":"-separated list of names ("ubuntu:GNOME"), read regardless of
// case.
Kind kindFromCurrentDesktop(const QString &currentDesktop);

struct Shortcuts {
    std::unique_ptr<KCDesktopShortcutSource> source;
    // The files that change when the shortcuts do: GNOME's settings database (dconf's "user" file)
    // or KDE's configuration files.
    QStringList watchedFiles;
};

// The source of the desktop's shortcuts; configFolder is the user's configuration folder
// ($XDG_CONFIG_HOME).
Shortcuts shortcutsFor(Kind kind, const QString &configFolder);

// The same for this session, from its environment.
Shortcuts shortcutsOfThisSession();

} // namespace KCSessionDesktop
