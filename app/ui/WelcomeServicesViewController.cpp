/*
 * Tracks whether a local VNC server (screen sharing) and an SSH server (remote login) listen,
 * showing each with a picture and a text. While the page is shown, the timer and application
 * activation call probe(), and its answer goes through the two setters. Each setter refreshes the
 * widgets and, only on a change, tells the helper, updates navigation or emits a signal. The
 * single button works on screen sharing first, then on remote login.
 */
#include "WelcomeServicesViewController.h"

#include "FKWelcomeGuidePageController.h"
#include "HelperToolClient.h"
#include "KCGuideStyle.h"
#include "KCLocalServices.h"
#include "ui_WelcomeServicesViewController.h"

#include <QGuiApplication>
#include <QShowEvent>

namespace {

// Size of both status pictures, in pixels.
const QSize statusIconSize(16, 16);

} // namespace

WelcomeServicesViewController::WelcomeServicesViewController(HelperToolClient &helper, KCLocalServices &services, QWidget *parent)
    : FKWelcomeGuideViewController(parent)
    , _ui(std::make_unique<Ui::WelcomeServicesViewController>())
    , _helper(helper)
    , _services(services)
{
    _ui->setupUi(this);
    KCGuideStyle::makeTitle(_ui->titleLabel);
    KCGuideStyle::makeProminent(_ui->openSettingsButton);
    // The button acts on screen sharing until that is on, then on remote login; refresh() hides it
    // once both run.
    connect(_ui->openSettingsButton, &QPushButton::clicked, this, [this] {
        if (!_isScreenSharingEnabled)
            enableScreenSharing();
        else
            enableRemoteLogin();
    });
    checkForEnabledServicesTimer.setInterval(checkForEnabledServicesInterval);
    connect(&checkForEnabledServicesTimer, &QTimer::timeout, this, &WelcomeServicesViewController::checkIfServicesAreEnabled);
    // Back from the settings: ask at once rather than at the next tick.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            checkIfServicesAreEnabled();
    });
    // Neither status is known yet, so this shows the "caution" pictures and the checking texts.
    refresh();
}

WelcomeServicesViewController::~WelcomeServicesViewController() = default;

QString WelcomeServicesViewController::screenSharingStatus() const
{
    if (!_screenSharingKnown)
        return qtTrId("SCREEN_SHARING_CHECKING");
    return _isScreenSharingEnabled ? qtTrId("SCREEN_SHARING_ENABLED") : qtTrId("SCREEN_SHARING_DISABLED");
}

QString WelcomeServicesViewController::remoteLoginStatus() const
{
    if (!_remoteLoginKnown)
        return qtTrId("REMOTE_LOGIN_CHECKING");
    return _isRemoteLoginEnabled ? qtTrId("REMOTE_LOGIN_ENABLED") : qtTrId("REMOTE_LOGIN_DISABLED");
}

void WelcomeServicesViewController::setScreenSharingEnabled(bool enabled)
{
    // The first answer always counts as a change, even false, so the first probe always emits the
    // signal and updates navigation.
    const bool changed = !_screenSharingKnown || enabled != _isScreenSharingEnabled;
    _screenSharingKnown = true;
    _isScreenSharingEnabled = enabled;
    _screenSharingStatusIcon = enabled ? QStringLiteral("enabled-small") : QStringLiteral("warning-small");
    // Widgets are refreshed on every call, changed or not.
    refresh();
    if (!changed)
        return;
    // The daemon is asked for its status once when the server comes up, not on every tick.
    if (enabled)
        _helper.updateScreenSharingStatus(true);
    // Only screen sharing updates navigation, since Continue depends on it alone.
    if (FKWelcomeGuidePageController *pages = pageController())
        pages->updateNavigation();
    Q_EMIT screenSharingChanged(enabled);
}

void WelcomeServicesViewController::setRemoteLoginEnabled(bool enabled)
{
    const bool changed = !_remoteLoginKnown || enabled != _isRemoteLoginEnabled;
    _remoteLoginKnown = true;
    _isRemoteLoginEnabled = enabled;
    _remoteLoginStatusIcon = enabled ? QStringLiteral("enabled-small") : QStringLiteral("warning-small");
    refresh();
    if (!changed)
        return;
    if (enabled)
        _helper.updateScreenSharingStatus(true);
    Q_EMIT remoteLoginChanged(enabled);
}

// The helper opens the settings and answers whether the server runs now; it can only be switched
// on there, so a "no" leaves what the last check found.
void WelcomeServicesViewController::enableScreenSharing()
{
    // A false answer changes nothing; the next probe picks up a server switched on later.
    if (_helper.enableScreenSharing())
        setScreenSharingEnabled(true);
}

void WelcomeServicesViewController::enableRemoteLogin()
{
    if (_helper.enableRemoteLogin())
        setRemoteLoginEnabled(true);
}

void WelcomeServicesViewController::checkIfServicesAreEnabled()
{
    // A tick while the previous answers are still coming is skipped rather than piled up.
    if (_checking)
        return;
    _checking = true;
    _services.probe(this, [this](bool screenSharing, bool remoteLogin) {
        // Cleared before the setters run, so a check started from their signals is not dropped.
        _checking = false;
        // Remote login first, so the open-settings button is right when Continue changes.
        setRemoteLoginEnabled(remoteLogin);
        setScreenSharingEnabled(screenSharing);
        Q_EMIT servicesChecked();
    });
}

void WelcomeServicesViewController::showEvent(QShowEvent *event)
{
    FKWelcomeGuideViewController::showEvent(event);
    if (event->spontaneous())
        return;
    _services.refreshPorts();
    checkIfServicesAreEnabled();
    // The first check runs at once; the timer then repeats it every
    // checkForEnabledServicesInterval milliseconds.
    checkForEnabledServicesTimer.start();
}

void WelcomeServicesViewController::hideEvent(QHideEvent *event)
{
    FKWelcomeGuideViewController::hideEvent(event);
    // Hides sent by the window system, such as minimising, keep the polling going.
    if (!event->spontaneous())
        checkForEnabledServicesTimer.stop();
}

void WelcomeServicesViewController::refresh()
{
    _ui->screenSharingIcon->setPixmap(KCGuideStyle::pixmap(KCGuideStyle::image(_screenSharingStatusIcon), statusIconSize, this));
    _ui->remoteLoginIcon->setPixmap(KCGuideStyle::pixmap(KCGuideStyle::image(_remoteLoginStatusIcon), statusIconSize, this));
    _ui->screenSharingStatusLabel->setText(screenSharingStatus());
    _ui->remoteLoginStatusLabel->setText(remoteLoginStatus());
    // Recomputed from both flags on every refresh.
    _ui->openSettingsButton->setVisible(shouldShowOpenSettingsButton());
}

void WelcomeServicesViewController::changeEvent(QEvent *event)
{
    FKWelcomeGuideViewController::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        _ui->retranslateUi(this);
        // Redoes the status texts, which come from qtTrId rather than from the form.
        refresh();
    }
}
