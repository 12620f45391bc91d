#pragma once

#include "EditingTextField.h"

// A password field with the same editing shortcuts; its text is never cut or copied.
class EditingSecureTextField final : public EditingTextField {
    Q_OBJECT
public:
    explicit EditingSecureTextField(QWidget *parent = nullptr);
};
