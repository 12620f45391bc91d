#pragma once

class QKeyEvent;
class QLineEdit;

// The desktop's standard editing shortcuts of a text field (cut, copy, paste, undo, redo, select
// all; Ctrl+X, C, V, Z, Shift+Z and A on GNOME and KDE, as the platform theme binds them), taken by
// the field itself before any shortcut of its window or of the application can claim the keys.
namespace KCEditingShortcuts {

// Whether the key is one of those shortcuts.
bool isEditingShortcut(const QKeyEvent *event);
// Performs it on the field; false when the key is no editing shortcut or the field cannot do it
// now (nothing selected to copy, nothing to undo), so the key goes on to the field's own
// handling. Cut and copy in a password field are taken and do nothing.
bool perform(QLineEdit *field, QKeyEvent *event);

} // namespace KCEditingShortcuts
