/*
 * Picks the desktop's sharing-settings command from the session's environment variables and starts
 * it through the launcher, remembering the process it gets back. When there is no command, no
 * installed program or a failed start, it calls the fallback instead. closeSystemPreferences()
 * later terminates only the processes recorded here.
 */
#include "FKSystemSettings.h"

#include "KCLog.h"

#include <QtGlobal>

FKSystemSettings::Desktop FKSystemSettings::Desktop::current()
{
    return {qEnvironmentVariable("XDG_CURRENT_DESKTOP"), qEnvironmentVariable("KDE_SESSION_VERSION")};
}

FKSystemSettings::FKSystemSettings(FKApplicationLauncher &launcher, std::function<void()> fallback, const Desktop &desktop)
    : m_launcher(launcher)
    , m_fallback(std::move(fallback))
    , m_desktop(desktop)
{
}

std::optional<QStringList> FKSystemSettings::sharingSettingsCommand(const Desktop &desktop)
{
    const QStringList names = desktop.currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Each name of the colon-separated list is compared without case, so "ubuntu:GNOME" and
    // "gnome" both select GNOME.
    const auto runs = [&](const char *name) { return names.contains(QLatin1String(name), Qt::CaseInsensitive); };
    if (runs("GNOME"))
        return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("sharing")};
    bool ok = false;
    // The call to toInt() sets ok before && reads it. An empty or non-numeric version gives ok
    // false, and "5" fails the comparison, so both end with no command.
    if (runs("KDE") && desktop.kdeSessionVersion.toInt(&ok) >= 6 && ok)
        return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_krdpserver")};
    return std::nullopt;
}

bool FKSystemSettings::openSharingSettings()
{
    const auto command = sharingSettingsCommand(m_desktop);
    if (!command) {
        qCInfo(lcKC).noquote() << QStringLiteral("no sharing settings known for the desktop \"%1\"; opening the guide instead")
                                      .arg(m_desktop.currentDesktop);
    } else if (!m_launcher.isAvailable(command->first())) {
        qCInfo(lcKC).noquote() << QStringLiteral("%1 is not installed; opening the guide instead").arg(command->first());
    } else if (const auto launched = m_launcher.launch(command->first(), command->mid(1))) {
        m_launched.append(*launched);
        return true;
    }
    // This line is reached by all three failure branches, including a launch that returned
    // nothing.
    if (m_fallback)
        m_fallback();
    return false;
}

void FKSystemSettings::closeSystemPreferences()
{
    for (const int launched : std::as_const(m_launched))
        m_launcher.terminate(launched);
    // Clearing the list means a second call terminates nothing.
    m_launched.clear();
}
