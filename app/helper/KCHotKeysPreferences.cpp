/*
 * Puts a desktop shortcut source and a keyboard layout behind one report, read afresh on each
 * request. A watcher on the desktop's files forwards its change signal as preferencesChanged.
 * createForSession picks the source and watched files of the running session.
 */
#include "KCHotKeysPreferences.h"

#include "KCSessionDesktop.h"
#include "KCXkbKeyboardLayout.h"

// _report is built from *_source and *_layout, which is possible because both are declared before
// it.
KCHotKeysPreferences::KCHotKeysPreferences(std::unique_ptr<KCDesktopShortcutSource> source,
                                           std::unique_ptr<KCKeyboardLayout> layout, const QStringList &watchedFiles,
                                           const QString &osVersion, QObject *parent)
    : QObject(parent)
    , _source(std::move(source))
    , _layout(std::move(layout))
    , _report(*_source, *_layout, osVersion)
    , _watcher(watchedFiles)
{
    connect(&_watcher, &KCDesktopShortcutWatcher::changed, this, &KCHotKeysPreferences::preferencesChanged);
}

KCHotKeysPreferences::~KCHotKeysPreferences() = default;

std::unique_ptr<KCHotKeysPreferences> KCHotKeysPreferences::createForSession(const QString &osVersion)
{
    KCSessionDesktop::Shortcuts desktop = KCSessionDesktop::shortcutsOfThisSession();
    return std::make_unique<KCHotKeysPreferences>(std::move(desktop.source), std::make_unique<KCXkbKeyboardLayout>(),
                                                  desktop.watchedFiles, osVersion);
}
