#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppKitVerificationCodeView;
class KCUserAccountManager;

// The sheet for a two-factor code: hosts the code view and connects it to the account client
// (check the code, send a new one, sign out on cancel) and to the shell's support request, and
// tells its presenter how it ended through onSuccess, onFailure and onCancel.
class VerificationCodeViewController final : public QWidget {
    Q_OBJECT
public:
    // createSupportRequest may be empty: the code view then offers no support.
    VerificationCodeViewController(KCUserAccountManager &accounts, std::function<void()> createSupportRequest, QWidget *parent = nullptr);
    ~VerificationCodeViewController() override;

    // Set before the sheet is shown: the code view is made when it first appears.
    QString email;
    QString password;
    std::function<void()> onSuccess;
    std::function<void()> onFailure;
    std::function<void()> onCancel;

    // Makes the code view now (with the e-mail address set), so the sheet can be sized to it;
    // otherwise it is made when the sheet first appears.
    void loadViewIfNeeded();
    // None until then.
    AppKitVerificationCodeView *verificationCodeView() const { return _verificationCodeView; }

    // At least 400 by 200, more when the code view needs it.
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(400, 200)); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void viewDidLoad();
    void validate(const QString &code, std::function<void(bool success)> completion);
    void resend();
    void contactSupport();
    void cancel();

    KCUserAccountManager &_accounts;
    std::function<void()> _createSupportRequest;
    QPointer<AppKitVerificationCodeView> _verificationCodeView;
};
