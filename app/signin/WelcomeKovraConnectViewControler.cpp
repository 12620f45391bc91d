/*
 * Sign-in page of the welcome guide, offering three ways in: Apple, Google and e-mail. Apple and
 * Google work through the context's sign-in services, and any failure lands in the error label.
 * E-mail only asks the notification center to open the e-mail window. Whether someone is signed in
 * is read from the account manager whenever the page is shown or the account settings change.
 * setIsSignedIn then refreshes the status line and asks the page controller to re-evaluate
 * navigation, which is held back until a sign-in succeeds.
 */
#include "WelcomeKovraConnectViewControler.h"

#include "FKWelcomeGuidePageController.h"
#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCGoogleSignIn.h"
#include "KCNotificationCenter.h"
#include "KCSignInErrorText.h"
#include "KCSignInImages.h"
#include "KCSignInStyle.h"
#include "KCSignInWithApple.h"
#include "KCUserAccountManager.h"
#include "ui_WelcomeKovraConnectViewControler.h"

#include <QPointer>
#include <QShowEvent>

namespace {

// Used both as each button's icon size and as the size the icons are rendered at in applyStyle, so
// the two always match.
constexpr QSize ButtonImageSize(18, 18);

} // namespace

WelcomeKovraConnectViewControler::WelcomeKovraConnectViewControler(KCSignInContext context, QWidget *parent)
    : FKWelcomeGuideViewController(parent)
    , _ui(std::make_unique<Ui::WelcomeKovraConnectViewControler>())
    , _context(std::move(context))
{
    _ui->setupUi(this);
    // The Google button is hidden when the Google service reports itself unavailable; the loop
    // below still sizes it.
    _ui->googleButton->setVisible(_context.google.isAvailable());
    for (QPushButton *button : {_ui->appleButton, _ui->googleButton, _ui->emailButton}) {
        button->setIconSize(ButtonImageSize);
        button->setMinimumHeight(32);
        // With auto-default off, a focused button does not become the one that Return presses.
        button->setAutoDefault(false);
    }
    KCSignInStyle::scaleFont(_ui->titleLabel, 1.5, true);
    KCSignInStyle::scaleFont(_ui->signedInStatus, 1.0, true);
    // Icons and label colours are derived from the current palette, so they are applied here and
    // again on every palette or style change.
    applyStyle();
    connect(_ui->appleButton, &QPushButton::clicked, this, &WelcomeKovraConnectViewControler::signInWithApple);
    connect(_ui->googleButton, &QPushButton::clicked, this, &WelcomeKovraConnectViewControler::signInWithGoogle);
    connect(_ui->emailButton, &QPushButton::clicked, this, &WelcomeKovraConnectViewControler::signInWithEmail);
    // Any change to the account settings may mean a sign-in finished or ended, so the signed-in
    // state is read again.
    connect(&_context.center, &KCNotificationCenter::userAccountManagerSettingsChanged, this,
            &WelcomeKovraConnectViewControler::userAccountManagerSettingsChanged);
    // Only an explicit boolean false counts as a failure; a missing or non-boolean "success"
    // leaves the error label as it is.
    connect(&_context.center, &KCNotificationCenter::signInWithAppleFinished, this, [this](const QVariantMap &userInfo) {
        const QVariant success = userInfo.value(QStringLiteral("success"));
        if (success.typeId() == QMetaType::Bool && !success.toBool())
            setErrorMessage(userInfo.value(QStringLiteral("errorMessage")).toString());
    });
}

WelcomeKovraConnectViewControler::~WelcomeKovraConnectViewControler() = default;

void WelcomeKovraConnectViewControler::applyStyle()
{
    // The pixmap is rendered at the widget's device pixel ratio so the 64×64 logo stays sharp on
    // high-density screens.
    _ui->iconLabel->setPixmap(KCSignInImages::pixmap(QStringLiteral("icon_128"), QSize(64, 64), palette(), devicePixelRatioF()));
    _ui->appleButton->setIcon(KCSignInImages::icon(QStringLiteral("apple-icon"), ButtonImageSize, palette()));
    _ui->googleButton->setIcon(KCSignInImages::icon(QStringLiteral("google-icon"), ButtonImageSize, palette()));
    _ui->emailButton->setIcon(KCSignInImages::icon(QStringLiteral("mail"), ButtonImageSize, palette()));
    KCSignInStyle::makeSecondary(_ui->textLabel, palette());
    KCSignInStyle::makeError(_ui->errorLabel, palette());
}

void WelcomeKovraConnectViewControler::changeEvent(QEvent *event)
{
    // The base class handles the event first; afterwards the icons and colours are rebuilt for the
    // new palette or style.
    FKWelcomeGuideViewController::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyStyle();
}

void WelcomeKovraConnectViewControler::showEvent(QShowEvent *event)
{
    FKWelcomeGuideViewController::showEvent(event);
    // A spontaneous show (the window coming back from the system) skips this; a show caused by the
    // application re-reads the account state.
    if (!event->spontaneous())
        setIsSignedIn(_context.accounts.isSignedIn());
}

void WelcomeKovraConnectViewControler::userAccountManagerSettingsChanged(const QVariantMap &)
{
    setIsSignedIn(_context.accounts.isSignedIn());
}

void WelcomeKovraConnectViewControler::setIsSignedIn(bool signedIn)
{
    // The status text needs both the signed-in flag and a remembered ID. With Apple auth it reads
    // "Apple", with Google "Google", otherwise the remembered ID itself.
    _isSignedIn = signedIn;
    const auto account = _context.accounts.lastKovraID();
    if (signedIn && account) {
        const qint64 authType = _context.accounts.authType();
        const QString name = authType == KCAuthTypeApple ? QStringLiteral("Apple") : authType == KCAuthTypeGoogle ? QStringLiteral("Google") : *account;
        _signedInStatus = qtTrId("MENU_SIGNED_IN_AS").arg(name);
        // A successful sign-in clears any error left from an earlier try.
        setErrorMessage(std::nullopt);
    } else {
        _signedInStatus.reset();
        // Signed out while an ID is still remembered: the account manager is told to sign out, so
        // a half-finished sign-in is cleared.
        if (!signedIn && account)
            _context.accounts.signOut({});
    }
    _ui->signedInStatus->setText(_signedInStatus.value_or(QString()));
    _ui->signedInStatus->setVisible(_signedInStatus.has_value());
    // The page may not belong to a guide yet, so the controller is checked before navigation is
    // updated.
    if (pageController())
        pageController()->updateNavigation();
}

void WelcomeKovraConnectViewControler::setErrorMessage(const std::optional<QString> &message)
{
    // Text and visibility follow the optional value, so std::nullopt hides the label instead of
    // showing an empty one.
    _errorMessage = message;
    _ui->errorLabel->setText(message.value_or(QString()));
    _ui->errorLabel->setVisible(message.has_value());
}

void WelcomeKovraConnectViewControler::signInWithApple()
{
    setErrorMessage(std::nullopt);
    // When start fails, no browser could be opened, and that is the only failure reported here;
    // later results arrive through signInWithAppleFinished.
    if (!_context.apple.start())
        setErrorMessage(qtTrId("STR_BROWSER_NOT_OPENED"));
}

void WelcomeKovraConnectViewControler::signInWithGoogle()
{
    setErrorMessage(std::nullopt);
    // The Google callbacks can run after this page is destroyed, and the QPointer turns null in
    // that case.
    QPointer<WelcomeKovraConnectViewControler> self(this);
    _context.google.signIn([self](const std::optional<QString> &userID, const std::optional<KCError> &error) {
        if (!userID) {
            // A failure without an error object is logged and shown as a default KCError.
            const KCError failure = error.value_or(KCError{});
            KC_APP_LOG(QStringLiteral("Sign in with Google error: %1").arg(KCSignInErrorText::printed(failure)));
            // The failure is always logged, but only shown when the page still exists and the user
            // did not cancel.
            if (self && !KCGoogleSignInErrors::isCancelled(failure))
                self->setErrorMessage(failure.localizedDescription());
            return;
        }
        if (!self)
            return;
        // The page learns the outcome from the account's settings notification; a refusal is
        // shown here as well.
        self->_context.accounts.signInWithPartnerIdentifier(
            *userID, KCAuthTypeGoogle, [self](bool success, qint64, const std::optional<KCError> &failure, const KCUserAccountManager::Reply &) {
                // Only a refusal is handled here; a missing error object falls back to the generic
                // unknown-error text.
                if (self && !success)
                    self->setErrorMessage(failure ? failure->localizedDescription() : qtTrId("ERROR_UNKNOWN"));
            });
    });
}

void WelcomeKovraConnectViewControler::signInWithEmail()
{
    // The e-mail sign-in is a separate window, opened through the notification center rather than
    // by this page.
    _context.center.postOpenSignInWithEmailWindow();
}
