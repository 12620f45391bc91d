#pragma once

#include <QDialog>

class EditingSecureTextField;
class QAbstractButton;

// Asks for the account's password before its two-factor setting changes: the reason, the account
// it is for, a password field, OK and Cancel. Window-modal on its parent and shown with open(), so
// the event loop keeps running; it deletes itself once answered.
class KCPasswordPrompt final : public QDialog {
    Q_OBJECT
public:
    explicit KCPasswordPrompt(const QString &account, QWidget *parent = nullptr);

    EditingSecureTextField *passwordField() const { return _password; }
    QString password() const;
    QAbstractButton *okButton() const { return _ok; }
    QAbstractButton *cancelButton() const { return _cancel; }

private:
    EditingSecureTextField *_password;
    QAbstractButton *_ok;
    QAbstractButton *_cancel;
};
