/*
 * Turns the base editing field into a password field by setting its echo mode.
 */
#include "EditingSecureTextField.h"

EditingSecureTextField::EditingSecureTextField(QWidget *parent)
    : EditingTextField(parent)
{
    setEchoMode(QLineEdit::Password);
}
