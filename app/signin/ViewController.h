#pragma once

#include "KCError.h"
#include "KCSignInContext.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class ViewController;
}
class KCProgressSpinner;

// The e-mail sign-in window: the e-mail address and password, Sign In (enabled only while both
// hold something and no sign-in is under way), the pages to create an account or reset the
// password, and the error of the last try. A two-factor code goes through a sheet
// (VerificationCodeViewController); a first successful sign-in offers to switch two-factor
// authentication on, once per user.
class ViewController final : public QWidget {
    Q_OBJECT
public:
    // The preference that the two-factor offer was made.
    static inline const QString AskedToEnable2FAKey = QStringLiteral("askedToEnable2FA");

    explicit ViewController(KCSignInContext context, QWidget *parent = nullptr);
    ~ViewController() override;

    std::optional<QString> email() const { return _email; }
    std::optional<QString> password() const { return _password; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    bool isWorking() const { return _isWorking; }
    KCProgressSpinner *progressIndicator() const;
    // The code sheet while it is up.
    QDialog *verificationSheet() const { return _sheet; }

public Q_SLOTS:
    void signIn();
    void createKovraID();
    void resetPassword();
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void controlTextDidChange(QObject *field);
    void fillInLastAccount();
    void setErrorMessage(const std::optional<QString> &message);
    void setWorking(bool working);
    void updateSignInButton();
    void signInFinished(bool success, qint64 status, const std::optional<KCError> &error, const std::optional<QVariantMap> &reply,
                        const QString &email, const QString &password);
    void offerTwoFactor();
    void showVerificationSheet(const QString &email, const QString &password);
    void closeWindow();

    std::unique_ptr<Ui::ViewController> _ui;
    KCSignInContext _context;
    std::optional<QString> _email;
    std::optional<QString> _password;
    std::optional<QString> _errorMessage;
    bool _isWorking = false;
    QPointer<QDialog> _sheet;
};
