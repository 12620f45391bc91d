/*
 * Recognises the desktop's editing shortcuts and carries them out directly on a QLineEdit.
 * isEditingShortcut() only classifies the key. perform() runs the matching QLineEdit operation and
 * accepts the event, or it returns false so the field's normal key handling gets the key.
 */
#include "KCEditingShortcuts.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace KCEditingShortcuts {

namespace {

bool revealsText(const QLineEdit *field)
{
    // Any echo mode other than Normal hides the text, so the field is treated as secret.
    return field->echoMode() == QLineEdit::Normal;
}

} // namespace

bool isEditingShortcut(const QKeyEvent *event)
{
    for (const auto key : {QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
                           QKeySequence::SelectAll}) {
        if (event->matches(key))
            return true;
    }
    return false;
}

bool perform(QLineEdit *field, QKeyEvent *event)
{
    const bool editable = !field->isReadOnly();
    const bool cut = event->matches(QKeySequence::Cut);
    // This is checked before the cases below, so a hiding field swallows cut and copy even while
    // text is selected.
    if ((cut || event->matches(QKeySequence::Copy)) && !revealsText(field)) {
        // A password is never copied; nor is it deleted by a cut that cannot copy it.
        event->accept();
        return true;
    }
    if (cut) {
        if (!editable || !field->hasSelectedText())
            return false;
        field->cut();
    } else if (event->matches(QKeySequence::Copy)) {
        if (!field->hasSelectedText())
            return false;
        field->copy();
    } else if (event->matches(QKeySequence::Paste)) {
        if (!editable)
            return false;
        field->paste();
    } else if (event->matches(QKeySequence::Undo)) {
        if (!editable || !field->isUndoAvailable())
            return false;
        field->undo();
    } else if (event->matches(QKeySequence::Redo)) {
        if (!editable || !field->isRedoAvailable())
            return false;
        field->redo();
    } else if (event->matches(QKeySequence::SelectAll)) {
        // Select all is taken in a read-only field too, and also when there is no text.
        field->selectAll();
    } else {
        return false;
    }
    event->accept();
    return true;
}

} // namespace KCEditingShortcuts
