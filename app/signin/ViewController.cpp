/*
 * E-mail and password sign-in form. The fields' text is mirrored into _email and _password, which
 * alone decide whether the sign-in button is enabled, and signIn sends them to the account client.
 * The reply leads to one of three ends: an error line, a window-modal code sheet when the service
 * sent a verification code, or closing the window. Before closing, two-factor is offered once if
 * the defaults hold no record of asking. _isWorking blocks a second sign-in while a request runs,
 * and the sheet's own end closes it without counting as a cancel.
 */
#include "ViewController.h"

#include "AppKitVerificationCodeView.h"
#include "FKLinkLabel.h"
#include "FKString.h"
#include "KCAppLog.h"
#include "KCDefaultsStore.h"
#include "KCProgressSpinner.h"
#include "KCSignInErrorText.h"
#include "KCSignInStyle.h"
#include "KCUserAccountManager.h"
#include "KCWidgetAlertPresenter.h"
#include "VerificationCodeViewController.h"
#include "ui_ViewController.h"

#include <QDialog>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

ViewController::ViewController(KCSignInContext context, QWidget *parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::ViewController>())
    , _context(std::move(context))
{
    _ui->setupUi(this);
    KCSignInStyle::scaleFont(_ui->headingLabel, 1.15, true);
    KCSignInStyle::makeError(_ui->errorMessage, palette());

    const struct {
        FKLinkLabel *link;
        QUrl page;
        void (ViewController::*action)();
    } links[] = {{_ui->createKovraID, _context.createAccountPage, &ViewController::createKovraID},
                 {_ui->resetPassword, _context.resetPasswordPage, &ViewController::resetPassword}};
    for (const auto &entry : links) {
        // A page this machine does not know is not offered. The link has no URL of its own: its
        // action opens the page, then closes the window.
        entry.link->setVisible(entry.page.isValid() && !entry.page.isEmpty());
        connect(entry.link, &FKLinkLabel::clicked, this, entry.action);
    }

    for (QLineEdit *field : {_ui->email, _ui->password}) {
        // Each field's lambda passes the field itself, so controlTextDidChange knows which value
        // to store.
        connect(field, &QLineEdit::textChanged, this, [this, field] { controlTextDidChange(field); });
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // Return signs in only under the same rule as the button: both fields filled and no
            // request running.
            if (_ui->signInButton->isEnabled())
                signIn();
        });
    }
    connect(_ui->signInButton, &QPushButton::clicked, this, &ViewController::signIn);
    connect(_ui->cancelButton, &QPushButton::clicked, this, &ViewController::cancel);
    // Filled in before the button update, so the button starts disabled because the password is
    // still empty.
    fillInLastAccount();
    updateSignInButton();
}

ViewController::~ViewController() = default;

KCProgressSpinner *ViewController::progressIndicator() const
{
    return _ui->progressIndicator;
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows the application makes reset the form; spontaneous shows from the window system
    // leave it as it was.
    if (event->spontaneous())
        return;
    // Each showing starts from the last account and no error; the password stays as it was.
    fillInLastAccount();
    setErrorMessage(std::nullopt);
    (_ui->email->text().isEmpty() ? _ui->email : _ui->password)->setFocus(Qt::OtherFocusReason);
}

void ViewController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        KCSignInStyle::makeError(_ui->errorMessage, palette());
        // The links take the new link colour only when told to draw themselves again, and only
        // once their own palette has changed, after this window's.
        QPointer<ViewController> self(this);
        // Queued so the links are reset after their own palette change has been delivered.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (!self)
                    return;
                for (FKLinkLabel *link : {self->_ui->createKovraID, self->_ui->resetPassword})
                    link->setColor(QColor());
            },
            Qt::QueuedConnection);
    }
}

void ViewController::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape cancels; with any modifier the key goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ViewController::fillInLastAccount()
{
    const auto last = _context.accounts.lastKovraID();
    // An Apple or Google account's identifier is no e-mail address: the field starts empty then.
    _email = last && FKString::isValidEmailAddress(*last) ? last : std::nullopt;
    _ui->email->setText(_email.value_or(QString()));
}

void ViewController::controlTextDidChange(QObject *field)
{
    // Stored only when the text differs. A field cleared to empty stores an empty string, not
    // nullopt.
    if (field == _ui->password && _ui->password->text() != _password.value_or(QString()))
        _password = _ui->password->text();
    else if (field == _ui->email && _ui->email->text() != _email.value_or(QString()))
        _email = _ui->email->text();
    updateSignInButton();
}

void ViewController::updateSignInButton()
{
    // The e-mail is trimmed, so "  " counts as empty. The password is not, so a single space
    // counts as filled.
    const bool complete = !_email.value_or(QString()).trimmed().isEmpty() && !_password.value_or(QString()).isEmpty();
    _ui->signInButton->setEnabled(complete && !_isWorking);
}

void ViewController::setErrorMessage(const std::optional<QString> &message)
{
    _errorMessage = message;
    _ui->errorMessage->setText(message.value_or(QString()));
    _ui->errorMessage->setVisible(message.has_value());
}

void ViewController::setWorking(bool working)
{
    _isWorking = working;
    if (working)
        _ui->progressIndicator->startAnimation();
    else
        _ui->progressIndicator->stopAnimation();
    _ui->email->setReadOnly(working);
    _ui->password->setReadOnly(working);
    updateSignInButton();
}

void ViewController::signIn()
{
    // Guards against Return or a click arriving while a request is already running.
    if (_isWorking || !_ui->signInButton->isEnabled())
        return;
    setErrorMessage(std::nullopt);
    setWorking(true);
    // The trimmed e-mail is sent, and the password exactly as typed.
    const QString email = _email.value_or(QString()).trimmed();
    const QString password = _password.value_or(QString());
    QPointer<ViewController> self(this);
    _context.accounts.signIn(email, password,
                             [self, email, password](bool success, qint64 status, const std::optional<KCError> &error,
                                                     const KCUserAccountManager::Reply &reply) {
                                 // If the window is gone, the reply is only logged.
                                 if (self)
                                     self->signInFinished(success, status, error, reply, email, password);
                                 else
                                     KC_APP_LOG(QStringLiteral("Sign in response: %1")
                                                    .arg(KCSignInErrorText::printed(reply.value_or(QVariantMap{{QStringLiteral("Error"), QStringLiteral("No response")}}))));
                             });
}

void ViewController::signInFinished(bool success, qint64 status, const std::optional<KCError> &error, const std::optional<QVariantMap> &reply,
                                    const QString &email, const QString &password)
{
    // Checked in order: failure shows the error, or hides the line when there is none. A sent code
    // opens the sheet. An earlier two-factor prompt closes the window. Otherwise two-factor is
    // offered.
    if (!success)
        setErrorMessage(error ? std::optional<QString>(error->localizedDescription()) : std::nullopt);
    else if (status == KCExternalServiceStatusCodeSent)
        showVerificationSheet(email, password);
    else if (_context.accounts.store().standardDefaults().objectForKey(AskedToEnable2FAKey).toBool())
        closeWindow();
    else
        offerTwoFactor();
    // The sheet is opened without blocking, so the form is back to idle while the sheet is up.
    setWorking(false);
    KC_APP_LOG(QStringLiteral("Sign in response: %1")
                   .arg(KCSignInErrorText::printed(reply.value_or(QVariantMap{{QStringLiteral("Error"), QStringLiteral("No response")}}))));
}

void ViewController::offerTwoFactor()
{
    // Recorded before the alert shows, so the offer is made only once even if the window goes away
    // before the user answers.
    _context.accounts.store().standardDefaults().setObject(true, AskedToEnable2FAKey);
    QPointer<ViewController> self(this);
    KCWidgetAlertPresenter(this).present(
        {KCAlertPresenter::Style::Critical, qtTrId("STR_ENABLE_2FA_ALERT_TITLE"), qtTrId("STR_ENABLE_2FA_ALERT_TEXT"),
         {qtTrId("STR_ENABLE_2FA_BUTTON"), qtTrId("STR_NO_BUTTON")}},
        [self](int button) {
            if (!self)
                return;
            // Button 0 is the enable button; any other answer just closes.
            if (button != 0) {
                self->closeWindow();
                return;
            }
            // The service's own message about the change is the account client's to show.
            self->_context.accounts.update2FAPreference(true, [self](bool, const std::optional<KCError> &) {
                if (self)
                    self->closeWindow();
            });
        });
}

void ViewController::showVerificationSheet(const QString &email, const QString &password)
{
    // The dialog deletes itself when closed and blocks only this window.
    auto *sheet = new QDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(qtTrId("STR_2FA_SHEET_TITLE"));
    auto *controller = new VerificationCodeViewController(_context.accounts, _context.createSupportRequest, sheet);
    controller->email = email;
    controller->password = password;
    QPointer<ViewController> self(this);
    // Shared by success, failure and cancel: each closes the sheet and then the sign-in window.
    const auto endSheet = [self] {
        if (!self)
            return;
        if (self->_sheet) {
            // Ending the sheet is no cancel: the dialog goes without rejecting.
            self->_sheet->disconnect(self);
            self->_sheet->close();
        }
        self->closeWindow();
    };
    controller->onSuccess = endSheet;
    controller->onFailure = endSheet;
    controller->onCancel = endSheet;
    // Closing the sheet by its window's button, or Escape outside the code view, gives up too.
    connect(sheet, &QDialog::rejected, this, [controller] {
        if (controller->verificationCodeView())
            controller->verificationCodeView()->didTapCancel();
    });
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller);
    // Made now so that adjustSize sizes the sheet to the code view.
    controller->loadViewIfNeeded();
    sheet->adjustSize();
    _sheet = sheet;
    sheet->open();
}

void ViewController::createKovraID()
{
    // openURL may be empty; the window closes in any case.
    if (_context.openURL)
        _context.openURL(_context.createAccountPage);
    closeWindow();
}

void ViewController::resetPassword()
{
    if (_context.openURL)
        _context.openURL(_context.resetPasswordPage);
    closeWindow();
}

void ViewController::cancel()
{
    closeWindow();
}

void ViewController::closeWindow()
{
    // Closes the top-level window that holds this form, whether it is a dialog or a window of its
    // own.
    window()->close();
}
