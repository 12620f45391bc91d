#pragma once

#include "KCKeyCombination.h"

#include <QString>

#include <optional>

// Reading the shortcut texts desktops store into key combinations. A text that names a key no
// keysym has, a modifier this machine cannot hold, or no key at all gives none: the shortcut is
// one nobody can press as written.
namespace KCAccelerator {

// The accelerator syntax of GTK and the GNOME settings: modifiers in angle brackets, then a keysym
// name ("<Super>Left", "<Primary><Alt>Down", "<Shift><Super>Page_Down"). Modifier names are read
// regardless of case; "disabled" and the empty text mean no shortcut.
std::optional<KCKeyCombination> fromGtk(const QString &accelerator);

// The key-sequence syntax of Qt and KDE: modifiers and key joined by "+" ("Meta+Ctrl+Left",
// "Alt+F1", "Ctrl++"). A modifier alone ("Meta") is that key pressed by itself. Sequences of more
// than one chord ("Ctrl+X, Ctrl+C") and "none" give none.
std::optional<KCKeyCombination> fromQt(const QString &sequence);

// The keysym of a key name: an xkb keysym name, read exactly, then regardless of case; a single
// character is the keysym that types it. 0 when the name is no keysym.
quint32 keysymFromName(const QString &name);

} // namespace KCAccelerator
