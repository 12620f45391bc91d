/*
 * Sign-in window widget that starts an Apple or Google sign-in in the browser, or hands over to
 * the e-mail window, and closes itself once a sign-in reports success. Apple's result arrives only
 * through the notification center's signInWithAppleFinished. Google's comes through the completion
 * given to the Google client, followed by a partner sign-in on the account client. _googleAttempt
 * and _googleRunning tie each Google completion to the latest attempt. setErrorMessage and
 * setWaitingForBrowser keep the error line and the browser note in step.
 */
#include "SignInView.h"

#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCDefaultsStore.h"
#include "KCGoogleSignIn.h"
#include "KCNotificationCenter.h"
#include "KCSignInErrorText.h"
#include "KCSignInImages.h"
#include "KCSignInStyle.h"
#include "KCSignInWithApple.h"
#include "KCUserAccountManager.h"
#include "ui_SignInView.h"

#include <QCloseEvent>
#include <QPointer>

namespace {

constexpr QSize ButtonImageSize(18, 18);

} // namespace

SignInView::SignInView(KCSignInContext context, QWidget *parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::SignInView>())
    , _context(std::move(context))
{
    _ui->setupUi(this);
    // The Google button is hidden when the Google client reports itself unavailable. Its slot
    // stays connected.
    _ui->googleButton->setVisible(_context.google.isAvailable());
    for (QPushButton *button : {_ui->appleButton, _ui->googleButton, _ui->emailButton}) {
        button->setIconSize(ButtonImageSize);
        button->setMinimumHeight(32);
        // With auto-default off, none of the three buttons is pressed by Return when the view sits
        // in a dialog.
        button->setAutoDefault(false);
    }
    KCSignInStyle::scaleFont(_ui->titleLabel, 1.6, true);
    KCSignInStyle::scaleFont(_ui->subtitleLabel, 1.0, true);
    KCSignInStyle::scaleFont(_ui->noteLabel, 0.9, false);
    // Runs after the font scaling, and again from changeEvent whenever the palette or style
    // changes.
    applyStyle();

    connect(_ui->appleButton, &QPushButton::clicked, this, &SignInView::signInWithApple);
    connect(_ui->googleButton, &QPushButton::clicked, this, &SignInView::signInWithGoogle);
    connect(_ui->emailButton, &QPushButton::clicked, this, &SignInView::signInWithEmail);
    // Both notifications are connected with this view as context, so they stop reaching it once it
    // is destroyed.
    connect(&_context.center, &KCNotificationCenter::userAccountManagerSettingsChanged, this, &SignInView::settingsChanged);
    connect(&_context.center, &KCNotificationCenter::signInWithAppleFinished, this, &SignInView::appleSignInFinished);
}

SignInView::~SignInView() = default;

void SignInView::applyStyle()
{
    // Images are rebuilt from the current palette and device pixel ratio, so they follow light and
    // dark palettes.
    _ui->iconLabel->setPixmap(KCSignInImages::pixmap(QStringLiteral("icon_128"), QSize(100, 100), palette(), devicePixelRatioF()));
    const struct {
        QPushButton *button;
        const char *image;
    } images[] = {{_ui->appleButton, "apple-icon"}, {_ui->googleButton, "google-icon"}, {_ui->emailButton, "mail"}};
    for (const auto &entry : images)
        entry.button->setIcon(KCSignInImages::icon(QString::fromLatin1(entry.image), ButtonImageSize, palette()));
    KCSignInStyle::makeSecondary(_ui->subtitleLabel, palette());
    KCSignInStyle::makeSecondary(_ui->noteLabel, palette());
    KCSignInStyle::makeSecondary(_ui->browserLabel, palette());
    KCSignInStyle::makeError(_ui->errorLabel, palette());
}

void SignInView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyStyle();
}

void SignInView::closeEvent(QCloseEvent *event)
{
    // A Google sign-in this window started ends with it; the listener closes.
    if (_googleRunning)
        _context.google.cancel();
    QWidget::closeEvent(event);
}

void SignInView::setErrorMessage(const std::optional<QString> &message)
{
    _errorMessage = message;
    _ui->errorLabel->setText(message.value_or(QString()));
    _ui->errorLabel->setVisible(message.has_value());
    // Showing an error always hides the browser note, so the two are never shown together by this
    // path.
    if (message)
        setWaitingForBrowser(false);
}

void SignInView::setWaitingForBrowser(bool waiting)
{
    _ui->browserLabel->setVisible(waiting);
}

void SignInView::dismiss()
{
    window()->close();
}

void SignInView::signInWithApple()
{
    setErrorMessage(std::nullopt);
    // On failure the error shows and the note stays hidden. On success the note stays until
    // signInWithAppleFinished or an account change arrives.
    if (!_context.apple.start()) {
        setErrorMessage(qtTrId("STR_BROWSER_NOT_OPENED"));
        return;
    }
    setWaitingForBrowser(true);
}

void SignInView::signInWithGoogle()
{
    setErrorMessage(std::nullopt);
    // Starting again ends the attempt before, whose (cancelled) end must not touch this one.
    const quint64 attempt = ++_googleAttempt;
    _googleRunning = true;
    setWaitingForBrowser(true);
    QPointer<SignInView> self(this);
    _context.google.signIn([self, attempt](const std::optional<QString> &userID, const std::optional<KCError> &error) {
        // Logged before the guard, so failures of stale attempts and of closed windows still reach
        // the log.
        if (!userID)
            KC_APP_LOG(QStringLiteral("SIWAG: Sign in with Google error: %1").arg(KCSignInErrorText::printed(error.value_or(KCError{}))));
        if (!self || attempt != self->_googleAttempt)
            return;
        self->_googleRunning = false;
        if (!userID) {
            const KCError failure = error.value_or(KCError{});
            // A cancelled sign-in only hides the browser note; any other failure shows its
            // description.
            if (!KCGoogleSignInErrors::isCancelled(failure))
                self->setErrorMessage(failure.localizedDescription());
            else
                self->setWaitingForBrowser(false);
            return;
        }
        self->setErrorMessage(std::nullopt);
        const QString identifier = *userID;
        // Second step: the Google user identifier goes to the account client as a partner
        // identifier. The window closes in partnerSignInFinished when this succeeds.
        self->_context.accounts.signInWithPartnerIdentifier(
            identifier, KCAuthTypeGoogle,
            [self, identifier](bool success, qint64, const std::optional<KCError> &failure, const KCUserAccountManager::Reply &) {
                if (self)
                    self->partnerSignInFinished(success, failure, identifier, KCAuthTypeGoogle);
            });
    });
}

void SignInView::partnerSignInFinished(bool success, const std::optional<KCError> &error, const QString &identifier, qint64 authType)
{
    const QString name = KCAuthTypeName(authType);
    if (success) {
        KC_APP_LOG(QStringLiteral("SIWAG: Sign in with %1 success: %2").arg(name, identifier));
        dismiss();
        return;
    }
    // A failure without an error falls through to the generic ERROR_UNKNOWN text.
    if (error) {
        setErrorMessage(error->localizedDescription());
        KC_APP_LOG(QStringLiteral("SIWAG: Sign in with %1 error: %2").arg(name, KCSignInErrorText::printed(*error)));
        return;
    }
    setErrorMessage(qtTrId("ERROR_UNKNOWN"));
    KC_APP_LOG(QStringLiteral("SIWAG: Sign in with %1 error: Unknown").arg(name));
}

void SignInView::signInWithEmail()
{
    // Closes this window first, then asks the shell for the e-mail window.
    dismiss();
    _context.center.postOpenSignInWithEmailWindow();
}

void SignInView::settingsChanged(const QVariantMap &userInfo)
{
    // The auth type sits one level down: userInfo[KCDefaultsKey][KCAuthTypeKey]. Example: a value
    // of KCAuthTypeGoogle closes the window; any other type, or a value that is not an integer,
    // leaves it open.
    const QVariant authType = userInfo.value(KCDefaultsKey).toMap().value(KCAuthTypeKey);
    if (!KCValue::isInteger(authType))
        return;
    const qint64 kind = KCValue::integerValue(authType);
    if (kind == KCAuthTypeApple || kind == KCAuthTypeGoogle)
        dismiss();
}

void SignInView::appleSignInFinished(const QVariantMap &userInfo)
{
    const QVariant success = userInfo.value(QStringLiteral("success"));
    const QVariant message = userInfo.value(QStringLiteral("errorMessage"));
    // Both keys must be present with exactly these types. Otherwise the notification is only
    // logged and the window is left as it is.
    if (success.typeId() != QMetaType::Bool || message.typeId() != QMetaType::QString) {
        KC_APP_LOG(QStringLiteral("SIWAG: Incomplete notification: %1").arg(KCSignInErrorText::printed(userInfo)));
        return;
    }
    if (success.toBool()) {
        setErrorMessage(std::nullopt);
        dismiss();
        return;
    }
    // A failure shows the service's message, which also hides the browser note.
    setErrorMessage(message.toString());
}
