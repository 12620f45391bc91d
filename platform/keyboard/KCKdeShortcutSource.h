#pragma once

#include "KCDesktopShortcutSource.h"

#include <QString>

// KDE Plasma's shortcuts and screen corners, from the files in the user's configuration folder.
// Shortcuts come from "kglobalshortcutsrc": KWin's "Overview" (Present Windows of every desktop,
// "ExposeAll", where there is no overview), the Plasma shell's "activate application launcher",
// KWin's "Switch One Desktop to the Left" and "... to the Right", KRunner's launch entry for the
// search, and the keyboard layout switcher's "Switch to Last-Used Keyboard Layout" and "Switch to
// Next Keyboard Layout". Corners come from "kwinrc": the actions of [ElectricBorders] and the
// effects whose "BorderActivate" entries name a corner, unless [Plugins] turned the effect off.
// Only what the files say is reported: Plasma's built-in defaults are not in them and differ
// between releases.
class KCKdeShortcutSource final : public KCDesktopShortcutSource {
public:
    explicit KCKdeShortcutSource(const QString &configFolder);

    KCDesktopShortcuts read() const override;

    // The files read, for watching them.
    static QStringList files(const QString &configFolder);

private:
    QString m_configFolder;
};
