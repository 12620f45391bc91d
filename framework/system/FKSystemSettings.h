#pragma once

#include "FKApplicationLauncher.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The desktop's own settings for screen sharing and remote login, opened for the user and closed
// again when the application is done with them.
//
// GNOME: "gnome-control-center sharing". KDE Plasma 6: the remote desktop module of
// "systemsettings" (Plasma 5 has none). Any other desktop, or the program missing: the fallback,
// which the application gives (its user-guide page on the subject).
class FKSystemSettings {
public:
    struct Desktop {
        QString currentDesktop;     // $XDG_CURRENT_DESKTOP, a ":"-separated list such as "ubuntu:GNOME"
        QString kdeSessionVersion;  // $KDE_SESSION_VERSION
        static Desktop current();
    };

    // The launcher is not owned and must outlive this object.
    FKSystemSettings(FKApplicationLauncher &launcher, std::function<void()> fallback,
                     const Desktop &desktop = Desktop::current());

    // Opens the sharing settings, or calls the fallback. True when a settings program started.
    bool openSharingSettings();
    // Closes the settings programs that openSharingSettings() started, if they still run. A
    // settings program that was already open when we asked (GNOME's hands the request to it and
    // quits at once) is the user's and stays open.
    void closeSystemPreferences();

    // The program and arguments for the desktop, none when it has no sharing settings we know.
    static std::optional<QStringList> sharingSettingsCommand(const Desktop &desktop);

private:
    FKApplicationLauncher &m_launcher;
    std::function<void()> m_fallback;
    Desktop m_desktop;
    QList<int> m_launched;
};
