#include "EditingTextField.h"

#include "KCEditingShortcuts.h"

#include <QKeyEvent>

EditingTextField::EditingTextField(QWidget *parent)
    : QLineEdit(parent)
{
}

// The shortcut override comes before any shortcut of the window or the application: accepting it
// makes the key reach keyPressEvent() instead.
bool EditingTextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && KCEditingShortcuts::isEditingShortcut(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void EditingTextField::keyPressEvent(QKeyEvent *event)
{
    if (!KCEditingShortcuts::perform(this, event))
        QLineEdit::keyPressEvent(event);
}
