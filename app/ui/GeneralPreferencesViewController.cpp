/*
 * Drives the General preferences tab from three sources. The daemon client supplies secure
 * connection and keeping awake, the standard defaults and the shell's callbacks handle the tray
 * and taskbar options, and the account manager handles two-factor authentication. Daemon values
 * are copied into the _daemon mirrors and the boxes at construction, and again when the
 * asynchronous fetch succeeds. sendChangedSettings then pushes only values that differ from those
 * mirrors, when the program hides the tab. Remote login is probed one request at a time: at
 * construction, after the fetch, and whenever the application becomes active.
 */
#include "GeneralPreferencesViewController.h"

#include "HelperToolClient.h"
#include "KCDefaultsStore.h"
#include "KCGuideStyle.h"
#include "KCLocalServices.h"
#include "KCNotificationCenter.h"
#include "KCPasswordPrompt.h"
#include "KCUserAccountManager.h"
#include "KCWidgetAlertPresenter.h"
#include "ui_GeneralPreferencesViewController.h"

#include <QGuiApplication>
#include <QShowEvent>

#include <algorithm>

namespace {

const QString UseSecureConnectionKey = QStringLiteral("useSecureConnection");
const QString HideAppInMenuBarKey = QStringLiteral("hideAppInMenuBar");
const QString HideInDockKey = QStringLiteral("hideInDock");
// Resolved against the environment's help base: a base path ending in /help/ gives
// /help/preferences, while a base path without the trailing slash has its last segment replaced.
const QString HelpTopic = QStringLiteral("preferences");

// A boolean of the standard defaults; the shell registers the defaults at launch, the fallback
// answers before it did.
bool boolDefault(const KCDefaultsStore &defaults, const QString &key, bool fallback)
{
    // Only a value KCValue counts as a number decides: 2 gives true, 0 gives false, and anything
    // else gives the fallback.
    const QVariant value = defaults.objectForKey(key);
    return KCValue::isNumber(value) ? KCValue::integerValue(value) != 0 : fallback;
}

} // namespace

GeneralPreferencesViewController::GeneralPreferencesViewController(const KCGuideEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::GeneralPreferencesViewController>())
    , _env(environment)
    , _alerts(std::make_unique<KCWidgetAlertPresenter>(this))
{
    _ui->setupUi(this);
    KCGuideStyle::makeSecondary(_ui->useSecureConnectionHint);
    KCGuideStyle::makeSecondary(_ui->showMenuHint);
    _ui->helpLink->setURL(_env.helpBase.resolved(QUrl(HelpTopic)));
    _ui->helpLink->setUrlOpener(_env.openUrl);

    // The daemon client's copy of the daemon's settings, until the fetch below brings them afresh.
    loadFromDaemonClient();
    // Before the defaults are registered, the tray icon counts as shown and the taskbar entry as
    // hidden.
    _ui->hideInTrayBox->setChecked(boolDefault(standardDefaults(), HideAppInMenuBarKey, false));
    _ui->hideInTaskbarBox->setChecked(boolDefault(standardDefaults(), HideInDockKey, true));
    // Without the shell's operation the control would do nothing.
    _ui->hideInTrayBox->setVisible(bool(_env.shell.showStatusBarItem));
    _ui->hideInTaskbarBox->setVisible(bool(_env.shell.hideDockIcon));
    _ui->showMenuButton->setVisible(bool(_env.shell.showMenu));
    _ui->showMenuHint->setVisible(bool(_env.shell.showMenu));

    // The setters change the boxes under a QSignalBlocker, so setting a box from code does not
    // call them back through toggled.
    connect(_ui->useSecureConnectionBox, &QCheckBox::toggled, this, &GeneralPreferencesViewController::setUseSecureConnection);
    connect(_ui->preventSleepBox, &QCheckBox::toggled, this, &GeneralPreferencesViewController::setPreventComputerFromSleeping);
    connect(_ui->remoteLoginButton, &QPushButton::clicked, this, &GeneralPreferencesViewController::enableRemoteLogin);
    connect(_ui->hideInTrayBox, &QCheckBox::toggled, this, &GeneralPreferencesViewController::hideInMenuBarChanged);
    connect(_ui->hideInTaskbarBox, &QCheckBox::toggled, this, &GeneralPreferencesViewController::hideInDockChanged);
    connect(_ui->showMenuButton, &QPushButton::clicked, this, &GeneralPreferencesViewController::showMenu);
    // clicked fires only for the user's clicks, not for setChecked, so reverting the box in
    // setUse2FA never starts another password prompt.
    connect(_ui->twoFactorBox, &QCheckBox::clicked, this, [this](bool checked) {
        _use2FA = checked;
        twoFAOptionChanged();
    });
    connect(&_env.center, &KCNotificationCenter::userAccountManagerSettingsChanged, this, &GeneralPreferencesViewController::refreshSignedIn);
    // Remote login can only be switched on outside the application, so its state is probed again
    // each time the user returns to it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            checkRemoteLogin();
    });

    refreshSignedIn();
    standardDefaults().setObject(_useSecureConnection, UseSecureConnectionKey);
    // The QPointer drops answers that arrive after the page was destroyed. On success the fetched
    // values replace both the mirrors and the boxes. settingsLoaded is emitted on failure too.
    _env.helper.fetchSettings([page = QPointer<GeneralPreferencesViewController>(this)](bool success) {
        if (!page)
            return;
        if (success) {
            page->loadFromDaemonClient();
            page->checkRemoteLogin();
        } else {
            page->_env.helper.log(QStringLiteral("ERROR: Couldn't update settings in the preferences window!"));
        }
        Q_EMIT page->settingsLoaded(success);
    });
    // This probe normally runs first, so the one after the fetch is skipped while it is still
    // open.
    checkRemoteLogin();
}

GeneralPreferencesViewController::~GeneralPreferencesViewController() = default;

KCDefaultsStore &GeneralPreferencesViewController::standardDefaults() const
{
    return _env.accounts.store().standardDefaults();
}

void GeneralPreferencesViewController::loadFromDaemonClient()
{
    // The mirrors are set before the boxes, so sendChangedSettings finds no difference until the
    // user changes a box.
    _daemonUseSecureConnection = _env.helper.useSecureConnection();
    _daemonPreventComputerFromSleeping = _env.helper.preventComputerFromSleeping();
    setUseSecureConnection(_daemonUseSecureConnection);
    setPreventComputerFromSleeping(_daemonPreventComputerFromSleeping);
}

void GeneralPreferencesViewController::setUseSecureConnection(bool use)
{
    _useSecureConnection = use;
    // The defaults change at once, but the daemon learns of it only when the tab is hidden.
    standardDefaults().setObject(use, UseSecureConnectionKey);
    const QSignalBlocker blocker(_ui->useSecureConnectionBox);
    _ui->useSecureConnectionBox->setChecked(use);
}

void GeneralPreferencesViewController::setPreventComputerFromSleeping(bool prevent)
{
    _preventComputerFromSleeping = prevent;
    const QSignalBlocker blocker(_ui->preventSleepBox);
    _ui->preventSleepBox->setChecked(prevent);
}

void GeneralPreferencesViewController::checkRemoteLogin()
{
    // A request made while a probe is open is dropped, not queued, and its result is taken from
    // the open probe's answer.
    if (_checkingRemoteLogin)
        return;
    _checkingRemoteLogin = true;
    _env.services.probe(this, [this](bool, bool remoteLogin) {
        _checkingRemoteLogin = false;
        setRemoteLoginEnabled(remoteLogin);
        Q_EMIT remoteLoginChecked(remoteLogin);
    });
}

void GeneralPreferencesViewController::setRemoteLoginEnabled(bool enabled)
{
    _isRemoteLoginEnabled = enabled;
    // Any answer, or a successful enableRemoteLogin, moves the label from "checking" to a result
    // for good.
    _remoteLoginKnown = true;
    refresh();
}

void GeneralPreferencesViewController::refreshSignedIn()
{
    _isSignedIn = _env.accounts.isSignedIn();
    refresh();
}

bool GeneralPreferencesViewController::canUse2FA() const
{
    // Kinds above 4 are clamped to 4, so an authType of 7 allows two-factor, while 2 or 3 does
    // not.
    const qint64 kind = std::min<qint64>(_env.accounts.authType(), 4);
    return kind == 1 || kind == 4;
}

void GeneralPreferencesViewController::setUse2FA(bool use)
{
    _use2FA = use;
    const QSignalBlocker blocker(_ui->twoFactorBox);
    _ui->twoFactorBox->setChecked(use);
}

void GeneralPreferencesViewController::refresh()
{
    const QString icon = !_remoteLoginKnown ? QStringLiteral("caution")
                                             : (_isRemoteLoginEnabled ? QStringLiteral("enabled-small") : QStringLiteral("warning-small"));
    _ui->remoteLoginIcon->setPixmap(KCGuideStyle::pixmap(KCGuideStyle::image(icon), QSize(16, 16), this));
    _ui->remoteLoginLabel->setText(!_remoteLoginKnown ? qtTrId("REMOTE_LOGIN_CHECKING")
                                                      : (_isRemoteLoginEnabled ? qtTrId("REMOTE_LOGIN_ENABLED") : qtTrId("REMOTE_LOGIN_DISABLED")));
    // While the state is unknown the flag is still false, so the button stays visible until a
    // probe reports remote login running.
    _ui->remoteLoginButton->setVisible(!_isRemoteLoginEnabled);
    _ui->twoFactorBox->setVisible(canUse2FA());
    // The box cannot be clicked while signed out or while a change is running, so only one change
    // is under way at a time.
    _ui->twoFactorBox->setEnabled(_isSignedIn && !_changingTwoFactor);
}

void GeneralPreferencesViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows by the program, such as switching to this tab, fetch the account's two-factor
    // status. Window-system shows do not.
    if (event->spontaneous())
        return;
    refreshSignedIn();
    if (!_isSignedIn)
        return;
    // The callback ignores its arguments and reads the wish from the account manager, which the
    // fetch updates.
    _env.accounts.fetchKovraIdStatus([page = QPointer<GeneralPreferencesViewController>(this)](qint64, const std::optional<KCError> &) {
        // A change under way decides the box; the service's older answer does not.
        if (!page || page->_changingTwoFactor || page->_passwordPrompt)
            return;
        page->setUse2FA(page->_env.accounts.wants2fa());
        Q_EMIT page->twoFactorLoaded(page->_use2FA);
    });
}

void GeneralPreferencesViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Switching tabs or closing the window sends the settings. A spontaneous hide such as
    // minimizing does not.
    if (!event->spontaneous())
        sendChangedSettings();
}

void GeneralPreferencesViewController::sendChangedSettings()
{
    // The mirror is updated before sending, so a second hide without new edits sends nothing. For
    // example, daemon false and box true gives one send, after which the mirror is true.
    if (_useSecureConnection != _daemonUseSecureConnection) {
        _daemonUseSecureConnection = _useSecureConnection;
        _env.helper.setUseSecureConnection(_useSecureConnection);
    }
    if (_preventComputerFromSleeping != _daemonPreventComputerFromSleeping) {
        _daemonPreventComputerFromSleeping = _preventComputerFromSleeping;
        _env.helper.setPreventComputerFromSleeping(_preventComputerFromSleeping);
    }
}

// The daemon client opens the desktop's sharing settings and answers whether remote login runs
// now; it can only be switched on there, so the box follows when the user comes back.
void GeneralPreferencesViewController::enableRemoteLogin()
{
    // When the helper reports remote login not running yet, nothing changes here. The probe on
    // returning to the application picks up the new state.
    if (_env.helper.enableRemoteLogin())
        setRemoteLoginEnabled(true);
}

void GeneralPreferencesViewController::showMenu()
{
    // The button is also hidden without the callback; this check keeps a direct call from invoking
    // an empty function.
    if (_env.shell.showMenu)
        _env.shell.showMenu(_ui->showMenuButton);
}

void GeneralPreferencesViewController::hideInMenuBarChanged(bool hide)
{
    standardDefaults().setObject(hide, HideAppInMenuBarKey);
    // The tray icon's visibility is the inverse of the hide flag.
    if (_env.shell.showStatusBarItem)
        _env.shell.showStatusBarItem(!hide);
}

void GeneralPreferencesViewController::hideInDockChanged(bool hide)
{
    standardDefaults().setObject(hide, HideInDockKey);
    if (_env.shell.hideDockIcon)
        _env.shell.hideDockIcon(hide);
}

void GeneralPreferencesViewController::twoFAOptionChanged()
{
    // Marks the change as running and disables the box before the prompt opens.
    _changingTwoFactor = true;
    refresh();
    // The prompt is filled with the last account id, or empty when there is none, and lives as a
    // child of the page.
    auto *prompt = new KCPasswordPrompt(_env.accounts.lastKovraID().value_or(QString()), this);
    _passwordPrompt = prompt;
    connect(prompt, &QDialog::finished, this, [this, prompt](int result) {
        // _use2FA already holds the new wish, so flipping it restores the box's previous state.
        if (result != QDialog::Accepted) {
            setUse2FA(!_use2FA);
            endTwoFactorChange();
            return;
        }
        const auto stored = _env.accounts.password();
        // The typed password is checked against the stored one before the service is contacted. A
        // missing stored password counts as a mismatch and leads to the retry alert.
        if (!stored || prompt->password() != *stored) {
            showTwoFactorFailure(QStringLiteral("STR_INVALID_PASSWORD"));
            return;
        }
        // The change stays running, with the box disabled, until the service answers; the QPointer
        // drops an answer that comes after the page is gone.
        _env.accounts.update2FAPreference(_use2FA, [page = QPointer<GeneralPreferencesViewController>(this)](
                                                       bool success, const std::optional<KCError> &error) {
            if (!page)
                return;
            if (success)
                page->endTwoFactorChange();
            else
                page->showTwoFactorFailure(error ? error->localizedDescription() : QStringLiteral("STR_OPERATION_FAILED"));
        });
    });
    // open() shows the prompt window-modal and returns at once; the outcome arrives only through
    // finished.
    prompt->open();
}

void GeneralPreferencesViewController::showTwoFactorFailure(const QString &text)
{
    // The text is looked up as a translation id for the alert's message.
    const QByteArray key = text.toUtf8();
    _alerts->present({KCAlertPresenter::Style::Critical, qtTrId("STR_OPERATION_FAILED"), qtTrId(key.constData()),
                      {qtTrId("STR_TRY_AGAIN_BUTTON"), qtTrId("STR_CANCEL_BUTTON")}},
                     [page = QPointer<GeneralPreferencesViewController>(this)](int button) {
                         if (!page)
                             return;
                         // Button 0 is "try again": the prompt opens again while the change stays
                         // running. Cancel reverts the box and ends the change.
                         if (button == 0) {
                             page->twoFAOptionChanged();
                             return;
                         }
                         page->setUse2FA(!page->_use2FA);
                         page->endTwoFactorChange();
                     });
}

void GeneralPreferencesViewController::endTwoFactorChange()
{
    // Re-enables the box and reports the value it now shows.
    _changingTwoFactor = false;
    refresh();
    Q_EMIT twoFactorChangeEnded(_use2FA);
}

void GeneralPreferencesViewController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        _ui->retranslateUi(this);
        // The remote-login label and icon are set in code, so refresh sets them again after the
        // form's texts were reset.
        refresh();
    }
}
