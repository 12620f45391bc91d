#pragma once

#include <QLineEdit>

// A text field with the desktop's standard editing shortcuts, which it keeps to itself even where a
// window or the application binds the same keys.
class EditingTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit EditingTextField(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
