/*
 * Hosts the two-factor code view in a margin-free layout and routes its actions to the account
 * client. A code is checked with verifySignIn, a new code is requested with
 * resendVerificationCode, cancel signs out, and support calls the shell's request. The code view
 * is built once by loadViewIfNeeded, at the latest on first show, from the email set beforehand.
 * email and password are read anew at each request. Outcomes reach the presenter through
 * onSuccess, onFailure and onCancel, any of which may be empty.
 */
#include "VerificationCodeViewController.h"

#include "AppKitVerificationCodeView.h"
#include "KCAppLog.h"
#include "KCUserAccountManager.h"
#include "KCWidgetAlertPresenter.h"

#include <QVBoxLayout>

VerificationCodeViewController::VerificationCodeViewController(KCUserAccountManager &accounts, std::function<void()> createSupportRequest,
                                                               QWidget *parent)
    : QWidget(parent)
    , _accounts(accounts)
    , _createSupportRequest(std::move(createSupportRequest))
{
    // The layout is installed here so that viewDidLoad can reach it through layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

VerificationCodeViewController::~VerificationCodeViewController() = default;

void VerificationCodeViewController::showEvent(QShowEvent *event)
{
    // Called before the base showEvent so the code view exists by the time the sheet appears.
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void VerificationCodeViewController::loadViewIfNeeded()
{
    // _verificationCodeView is a QPointer, so it reads null again if the code view is deleted, and
    // the next call builds a new one.
    if (!_verificationCodeView)
        viewDidLoad();
}

void VerificationCodeViewController::viewDidLoad()
{
    // The code view's callbacks check this QPointer because they may run after the controller is
    // gone. validate then still answers completion(false) so the code view gets an answer.
    QPointer<VerificationCodeViewController> self(this);
    std::function<void()> contact;
    // contact stays empty without a support request, and the code view gets it empty.
    if (_createSupportRequest)
        contact = [this] { contactSupport(); };
    _verificationCodeView = new AppKitVerificationCodeView(
        email,
        [self](const QString &code, std::function<void(bool)> completion) {
            if (!self) {
                completion(false);
                return;
            }
            self->validate(code, std::move(completion));
        },
        [self] {
            if (self)
                self->resend();
        },
        contact,
        [self] {
            if (self)
                self->cancel();
        },
        this);
    layout()->addWidget(_verificationCodeView);
}

void VerificationCodeViewController::validate(const QString &code, std::function<void(bool)> completion)
{
    QPointer<VerificationCodeViewController> self(this);
    _accounts.verifySignIn(email, password, code,
                           [self, completion = std::move(completion)](bool success, qint64, const std::optional<KCError> &error,
                                                                      const KCUserAccountManager::Reply &) {
                               // The code view's completion runs first, even when the controller
                               // is gone, so the view always learns the result.
                               completion(success);
                               if (!self)
                                   return;
                               // Success calls onSuccess. An error is only logged and the sheet
                               // stays open for another try. A failure with no error calls
                               // onFailure.
                               if (success) {
                                   if (self->onSuccess)
                                       self->onSuccess();
                               } else if (error) {
                                   // A wrong or expired code: the view shakes, and the user tries again.
                                   KC_APP_LOG(QStringLiteral("Verify verification code failed with error: %1").arg(error->localizedDescription()));
                               } else if (self->onFailure) {
                                   self->onFailure();
                               }
                           });
}

void VerificationCodeViewController::resend()
{
    QPointer<VerificationCodeViewController> self(this);
    _accounts.resendVerificationCode(email, password,
                                     [self](bool, qint64, const std::optional<KCError> &error, const KCUserAccountManager::Reply &) {
                                         // A successful resend shows nothing; only an error is
                                         // logged and shown.
                                         if (!error)
                                             return;
                                         KC_APP_LOG(QStringLiteral("Resend verification code failed with error: %1").arg(error->localizedDescription()));
                                         if (!self)
                                             return;
                                         // The warning is parented to the controller's window.
                                         // After OK, onFailure ends the sheet.
                                         KCWidgetAlertPresenter(self->window())
                                             .present({KCAlertPresenter::Style::Warning, qtTrId("STR_OPERATION_FAILED"), error->localizedDescription(),
                                                       {qtTrId("STR_OK_BUTTON")}},
                                                      [self](int) {
                                                          if (self && self->onFailure)
                                                              self->onFailure();
                                                      });
                                     });
}

void VerificationCodeViewController::contactSupport()
{
    // The support request is made first, then onFailure ends the sheet.
    _createSupportRequest();
    if (onFailure)
        onFailure();
}

void VerificationCodeViewController::cancel()
{
    // A half-finished two-factor sign-in leaves nothing signed in.
    _accounts.signOut({});
    if (onCancel)
        onCancel();
}
