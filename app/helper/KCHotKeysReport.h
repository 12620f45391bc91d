#pragma once

#include "KCDesktopShortcutSource.h"
#include "KCKeyboardLayout.h"

#include <QString>

// The report of the desktop's shortcuts and screen corners the daemon keeps as the setting
// KCDaemonSettingsHotKeys and passes on to the account service: a JSON object in X11 keysym terms.
//
// - "32", "33", "79", "81", "64", "60", "61": the shortcut of each action the service numbers so
//   (the overview, the application launcher, the workspace on the left and on the right, the
//   search, the previous and the next keyboard layout), when the desktop has one: the keysyms of
//   its modifiers (Shift_L, Control_L, Alt_L, Super_L, in that order) and then the key's keysym.
//   Of several shortcuts for one action the first that names a key is reported.
// - "originalKeys": for each reported shortcut, in the order above, the untranslated key: the key
//   code (xkb numbering) of the key that makes the keysym on the user's keyboard, 0 when no key on
//   it does. The keysym is what the desktop stores; the key code is what the keyboard sends.
// - "osVersion": "major.minor.patch" as given.
// - "hotCorners": for each screen corner with an action, "wvous-tl-corner" (tr, bl, br) → its
//   "value", the number the service knows the action by, and its "modifiers", which on Linux are
//   none.
class KCHotKeysReport {
public:
    // The source and the layout must outlive the report.
    KCHotKeysReport(const KCDesktopShortcutSource &source, const KCKeyboardLayout &layout, const QString &osVersion);

    // The report, pretty-printed; the shortcuts and corners are read afresh.
    QString getSystemInformation() const;

    // The number of the corner action as the service knows it: 2 the overview of every window,
    // 3 the application's windows, 4 the desktop, 11 the application launcher, 13 the lock screen.
    static int cornerValue(KCCornerAction action);

private:
    const KCDesktopShortcutSource &_source;
    const KCKeyboardLayout &_layout;
    QString _osVersion;
};
