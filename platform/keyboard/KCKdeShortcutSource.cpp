/*
 * Reads KDE Plasma's desktop shortcuts and hot corners from two configuration files in one folder,
 * parsing both afresh on each read() call and keeping nothing but the folder path. For each
 * desktop action, read() walks that action's candidate entries in kglobalshortcutsrc in table
 * order and settles on the first one present. It then hands kwinrc to hotCorners(), which takes
 * the [ElectricBorders] actions first and the effects' border entries after them. A corner keeps
 * the first action that claims it. files() names the same two paths so that a watcher can follow
 * them.
 */
#include "KCKdeShortcutSource.h"

#include "KCAccelerator.h"
#include "KCKdeConfigFile.h"

#include <QDir>

namespace {

const QString shortcutsFile = QStringLiteral("kglobalshortcutsrc");
const QString windowManagerFile = QStringLiteral("kwinrc");

struct ShortcutEntry {
    const char *group;
    const char *key;
};

struct ActionEntries {
    KCDesktopAction action;
    // The places the action has had across Plasma releases, newest first; the first one the file
    // has is the action's, even when it holds no shortcut.
    QList<ShortcutEntry> entries;
};

// The group "services][org.kde.krunner.desktop" is how KCKdeConfigFile names the nested group
// "[services][org.kde.krunner.desktop]". Each row is looked up on its own, so the order of rows
// does not matter; only the order of entries within a row does.
const QList<ActionEntries> actionEntries = {
    {KCDesktopAction::Overview, {{"kwin", "Overview"}, {"kwin", "ExposeAll"}}},
    {KCDesktopAction::ApplicationLauncher, {{"plasmashell", "activate application launcher"}}},
    {KCDesktopAction::WorkspaceLeft, {{"kwin", "Switch One Desktop to the Left"}}},
    {KCDesktopAction::WorkspaceRight, {{"kwin", "Switch One Desktop to the Right"}}},
    {KCDesktopAction::Search,
     {{"services][org.kde.krunner.desktop", "_launch"}, {"org.kde.krunner.desktop", "_launch"}, {"krunner", "run command"}}},
    {KCDesktopAction::PreviousInputSource, {{"KDE Keyboard Layout Switcher", "Switch to Last-Used Keyboard Layout"}}},
    {KCDesktopAction::NextInputSource, {{"KDE Keyboard Layout Switcher", "Switch to Next Keyboard Layout"}}},
};

// The shortcuts of an entry. Entries of components are "active,default,description" lists and
// those of services the active shortcuts alone; either way the first item holds the active ones,
// separated by tabs.
QList<KCKeyCombination> activeShortcuts(const QStringList &entry)
{
    QList<KCKeyCombination> combinations;
    if (entry.isEmpty())
        return combinations;
    // For an entry "Meta+W\tCtrl+F9,Meta+W,Overview", list() yields "Meta+W\tCtrl+F9" as its first
    // item, and splitting that on tabs gives two sequences to convert.
    for (const QString &sequence : entry.front().split(QLatin1Char('\t'))) {
        // Sequences that KCAccelerator::fromQt cannot turn into a combination are dropped, so an
        // entry where none converts gives an empty list.
        if (const auto combination = KCAccelerator::fromQt(sequence))
            combinations.append(*combination);
    }
    return combinations;
}

const std::pair<const char *, KCScreenCorner> cornerKeys[] = {
    {"TopLeft", KCScreenCorner::TopLeft},
    {"TopRight", KCScreenCorner::TopRight},
    {"BottomLeft", KCScreenCorner::BottomLeft},
    {"BottomRight", KCScreenCorner::BottomRight},
};

const std::pair<const char *, KCCornerAction> borderActions[] = {
    {"ShowDesktop", KCCornerAction::ShowDesktop},
    {"LockScreen", KCCornerAction::LockScreen},
    {"KRunner", KCCornerAction::Search},
    {"ActivityManager", KCCornerAction::ActivityManager},
    {"ApplicationLauncher", KCCornerAction::ApplicationLauncher},
};

struct EffectBorder {
    const char *effect; // the plug-in's name: "Effect-<name>" group, "<name>Enabled" switch
    const char *key;
    KCCornerAction action;
};

const EffectBorder effectBorders[] = {
    {"overview", "BorderActivate", KCCornerAction::Overview},
    {"windowview", "BorderActivateAll", KCCornerAction::Overview},
    {"windowview", "BorderActivate", KCCornerAction::Overview},
    {"windowview", "BorderActivateClass", KCCornerAction::ApplicationWindows},
    {"windowview", "BorderActivateClassCurrentDesktop", KCCornerAction::ApplicationWindows},
    {"presentwindows", "BorderActivateAll", KCCornerAction::Overview},
    {"presentwindows", "BorderActivate", KCCornerAction::Overview},
    {"presentwindows", "BorderActivateClass", KCCornerAction::ApplicationWindows},
    {"desktopgrid", "BorderActivate", KCCornerAction::Overview},
};

// KWin numbers the screen's edges and corners clockwise from the top edge; edges and 9, "none",
// are no corner, nor is text that is no number (read as 0, the top edge).
std::optional<KCScreenCorner> cornerNumbered(const QString &text)
{
    // Surrounding spaces do not matter: " 3" trims to 3 and gives BottomRight.
    switch (text.trimmed().toInt()) {
    case 1:
        return KCScreenCorner::TopRight;
    case 3:
        return KCScreenCorner::BottomRight;
    case 5:
        return KCScreenCorner::BottomLeft;
    case 7:
        return KCScreenCorner::TopLeft;
    default:
        return std::nullopt;
    }
}

// Effects' groups were named in mixed case ("Effect-PresentWindows") before they were named after
// the plug-in ("Effect-windowview").
QString effectGroup(const KCKdeConfigFile &kwinrc, const QString &effect)
{
    const QString wanted = QLatin1String("Effect-") + effect;
    // The search ignores case, so an older "Effect-PresentWindows" group is found for
    // "presentwindows". When no group matches, the lower-case name comes back; it names no group,
    // so the lookups that follow find nothing.
    for (const QString &group : kwinrc.groups()) {
        if (group.compare(wanted, Qt::CaseInsensitive) == 0)
            return group;
    }
    return wanted;
}

// The first action to claim a corner keeps it. Because of this, [ElectricBorders] outranks any
// effect, and earlier rows of effectBorders outrank later ones.
void addCorner(QList<KCHotCorner> &corners, KCScreenCorner corner, KCCornerAction action)
{
    for (const KCHotCorner &taken : std::as_const(corners)) {
        if (taken.corner == corner)
            return;
    }
    corners.append({corner, action});
}

QList<KCHotCorner> hotCorners(const KCKdeConfigFile &kwinrc)
{
    QList<KCHotCorner> corners;
    for (const auto &[key, corner] : cornerKeys) {
        const auto value = kwinrc.string(QStringLiteral("ElectricBorders"), QLatin1String(key));
        if (!value)
            continue;
        for (const auto &[name, action] : borderActions) {
            // Names are matched regardless of case. A value naming no action in borderActions adds
            // nothing for that corner.
            if (value->compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                addCorner(corners, corner, action);
        }
    }
    for (const EffectBorder &border : effectBorders) {
        const QString effect = QLatin1String(border.effect);
        const auto enabled = kwinrc.string(QStringLiteral("Plugins"), effect + QLatin1String("Enabled"));
        // A missing "<name>Enabled" switch counts as on; only an explicit "false", in any case,
        // skips the effect.
        if (enabled && enabled->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            continue;
        const auto numbers = kwinrc.list(effectGroup(kwinrc, effect), QLatin1String(border.key));
        if (!numbers)
            continue;
        // A value "1,7" splits into "1" and "7", which give TopRight and TopLeft. Items naming an
        // edge, or "none", are skipped.
        for (const QString &number : *numbers) {
            if (const auto corner = cornerNumbered(number))
                addCorner(corners, *corner, border.action);
        }
    }
    return corners;
}

} // namespace

KCKdeShortcutSource::KCKdeShortcutSource(const QString &configFolder)
    : m_configFolder(configFolder)
{
}

// These are the same two paths that read() opens, so watching them covers every input of read().
QStringList KCKdeShortcutSource::files(const QString &configFolder)
{
    const QDir folder(configFolder);
    return {folder.filePath(shortcutsFile), folder.filePath(windowManagerFile)};
}

KCDesktopShortcuts KCKdeShortcutSource::read() const
{
    const QDir folder(m_configFolder);
    const KCKdeConfigFile shortcuts = KCKdeConfigFile::read(folder.filePath(shortcutsFile));
    KCDesktopShortcuts result;
    for (const ActionEntries &action : actionEntries) {
        // The loop breaks at the first place the file has, even when that entry holds no usable
        // shortcut. Older places are then never tried, and the action is left out of
        // result.shortcuts.
        for (const ShortcutEntry &place : action.entries) {
            const auto entry = shortcuts.list(QLatin1String(place.group), QLatin1String(place.key));
            if (!entry)
                continue;
            if (const QList<KCKeyCombination> combinations = activeShortcuts(*entry); !combinations.isEmpty())
                result.shortcuts.insert(action.action, combinations);
            break;
        }
    }
    // An unreadable or oversized kwinrc parses as empty and yields no corners.
    result.hotCorners = hotCorners(KCKdeConfigFile::read(folder.filePath(windowManagerFile)));
    return result;
}
