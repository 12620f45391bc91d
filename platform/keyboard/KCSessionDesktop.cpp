/*
 * Works out the session's desktop from XDG_CURRENT_DESKTOP, then pairs that desktop with a
 * shortcut source and the files whose changes should trigger a fresh read.
 */
#include "KCSessionDesktop.h"

#include "KCGioGSettings.h"
#include "KCGnomeShortcutSource.h"
#include "KCKdeShortcutSource.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// A desktop whose shortcuts are not read has none to report.
class KCNoDesktopShortcuts final : public KCDesktopShortcutSource {
public:
    KCDesktopShortcuts read() const override { return {}; }
};

} // namespace

KCSessionDesktop::Kind KCSessionDesktop::kindFromCurrentDesktop(const QString &currentDesktop)
{
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The first recognised name in list order wins. "ubuntu:GNOME" gives Gnome, "KDE:GNOME" gives
    // Kde, and an empty or unknown list gives Other.
    for (const QString &name : names) {
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return Kind::Gnome;
        if (name.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return Kind::Kde;
    }
    return Kind::Other;
}

KCSessionDesktop::Shortcuts KCSessionDesktop::shortcutsFor(Kind kind, const QString &configFolder)
{
    switch (kind) {
    case Kind::Gnome:
        // GNOME's shortcuts are read through GSettings, while the file watched for them is dconf's
        // "user" database under the configuration folder.
        return {std::make_unique<KCGnomeShortcutSource>(std::make_unique<KCGioGSettings>()),
                {QDir(configFolder).filePath(QStringLiteral("dconf/user"))}};
    case Kind::Kde:
        return {std::make_unique<KCKdeShortcutSource>(configFolder), KCKdeShortcutSource::files(configFolder)};
    case Kind::Other:
        break;
    }
    // Any other desktop gets a source that always reports nothing, and no files to watch.
    return {std::make_unique<KCNoDesktopShortcuts>(), {}};
}

KCSessionDesktop::Shortcuts KCSessionDesktop::shortcutsOfThisSession()
{
    return shortcutsFor(kindFromCurrentDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
                        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}
