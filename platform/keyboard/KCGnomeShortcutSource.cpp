/*
 * Turns GNOME's keybinding settings into KCDesktopShortcuts. For each table entry it reads the key
 * through the injected KCGSettings, parses every accelerator with KCAccelerator::fromGtk and keeps
 * those that parse. The hot-corner switch becomes the overview in the top-left corner.
 */
#include "KCGnomeShortcutSource.h"

#include "KCAccelerator.h"

#include <QStringList>

namespace {

const QString shellKeybindings = QStringLiteral("org.gnome.shell.keybindings");
const QString windowManagerKeybindings = QStringLiteral("org.gnome.desktop.wm.keybindings");
const QString desktopInterface = QStringLiteral("org.gnome.desktop.interface");

// The schema is a reference to one of the namespace-level strings above, which are defined earlier
// in this file and so are constructed before the table.
struct Binding {
    KCDesktopAction action;
    const QString &schema;
    const char *key;
};

// Overview and Search read the same key, so both actions receive identical shortcuts.
const Binding bindings[] = {
    {KCDesktopAction::Overview, shellKeybindings, "toggle-overview"},
    {KCDesktopAction::ApplicationLauncher, shellKeybindings, "toggle-application-view"},
    {KCDesktopAction::WorkspaceLeft, windowManagerKeybindings, "switch-to-workspace-left"},
    {KCDesktopAction::WorkspaceRight, windowManagerKeybindings, "switch-to-workspace-right"},
    // The overview is where GNOME searches: typing in it starts the search.
    {KCDesktopAction::Search, shellKeybindings, "toggle-overview"},
    {KCDesktopAction::PreviousInputSource, windowManagerKeybindings, "switch-input-source-backward"},
    {KCDesktopAction::NextInputSource, windowManagerKeybindings, "switch-input-source"},
};

// Key bindings are string lists; releases before the lists kept a single string.
QStringList accelerators(const QVariant &value)
{
    // An invalid value, from a missing schema or key, gives an empty list, so the action ends up
    // left out.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    return {};
}

} // namespace

KCGnomeShortcutSource::KCGnomeShortcutSource(std::unique_ptr<KCGSettings> settings)
    : m_settings(std::move(settings))
{
}

KCDesktopShortcuts KCGnomeShortcutSource::read() const
{
    KCDesktopShortcuts result;
    for (const Binding &binding : bindings) {
        QList<KCKeyCombination> combinations;
        // For example, ["<Super>s", "disabled"] keeps only Super+s, since fromGtk gives none for
        // "disabled".
        for (const QString &accelerator : accelerators(m_settings->value(binding.schema, QLatin1String(binding.key)))) {
            if (const auto combination = KCAccelerator::fromGtk(accelerator))
                combinations.append(*combination);
        }
        if (!combinations.isEmpty())
            result.shortcuts.insert(binding.action, combinations);
    }
    const QVariant hotCorners = m_settings->value(desktopInterface, QStringLiteral("enable-hot-corners"));
    // Only a real bool that is true adds the corner; a missing or differently typed key adds
    // nothing.
    if (hotCorners.typeId() == QMetaType::Bool && hotCorners.toBool())
        result.hotCorners.append({KCScreenCorner::TopLeft, KCCornerAction::Overview});
    return result;
}
