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

    // None until the sheet has appeared.
    AppKitVerificationCodeView *verificationCodeView() const { return _verificationCodeView; }

    QSize sizeHint() const override { return {400, 200}; }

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
