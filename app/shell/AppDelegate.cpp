// The launch sequence, the status item and its menu, the taskbar rule, the login item and the
// watcher of the application's own executable.
#include "AppDelegate.h"

#include "BundleMoveWatcher.h"
#include "FeedbackController.h"
#include "FKTaskbarPolicy.h"
#include "HelperToolClient.h"
#include "KCAboutDialog.h"
#include "KCAccountTypes.h"
#include "KCAlertPresenter.h"
#include "KCAppLog.h"
#include "KCApplicationContext.h"
#include "KCDefaultsStore.h"
#include "KCDesktopNotifications.h"
#include "KCLoginItem.h"
#include "KCNetworkReachability.h"
#include "KCNotificationCenter.h"
#include "KCSignInConfirmation.h"
#include "KCStatusMenu.h"
#include "KCStatusPresentation.h"
#include "KCTimerSource.h"
#include "KCTrayIcon.h"
#include "KCUserAccountManager.h"
#include "PortMappingStatus.h"
#include "StatusMenuItemView.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// The constructor sets it and the destructor clears it only while it still points at that
// instance, so destroying an older delegate leaves a newer one reachable through shared().
AppDelegate *sharedDelegate = nullptr;

// The interval between icon frames; with four sprites a full cycle takes 4 × 300 ms = 1.2 s.
constexpr std::chrono::milliseconds AnimationStep{300};
// The screen-sharing service is asked at most this often while signed out.
constexpr std::chrono::seconds ScreenSharingProbeInterval{2};

// A window the user sees as one of ours: it has a title bar (no popup, tooltip or frameless note).
bool isTitledWindow(const QWidget *widget)
{
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    // Popups, tooltips, splash screens and other window types fail here even when they have a
    // frame.
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool && type != Qt::Sheet)
        return false;
    return !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
}

} // namespace

// Null before the first delegate is constructed and after it is destroyed.
AppDelegate *AppDelegate::shared()
{
    return sharedDelegate;
}

AppDelegate::AppDelegate(Environment environment, QObject *parent)
    : QObject(parent)
    , _env(std::move(environment))
{
    sharedDelegate = this;
    // Every menu entry calls back into this object, so the menu must not outlive it; _menu owns
    // it.
    KCStatusMenu::Handlers handlers;
    handlers.showErrorInfo = [this] { showErrorInfo(); };
    handlers.signIn = [this] { signIn(); };
    handlers.manageAccount = [this] { manageAccount(); };
    handlers.createKovraID = [this] { createKovraID(); };
    handlers.signOut = [this] { signOut(); };
    handlers.showWelcomeGuide = [this] { showWelcomeGuide(); };
    handlers.showPreferences = [this] { showPreferences(); };
    handlers.showUserGuide = [this] { showUserGuide(); };
    handlers.showPrivacyPolicy = [this] { showPrivacyPolicy(); };
    handlers.createSupportRequest = [this] { createSupportRequest(); };
    handlers.saveReportAs = [this] { saveReportAs(); };
    handlers.showAboutPanel = [this] { showAboutPanel(); };
    handlers.uninstall = [this] { uninstall(); };
    handlers.quit = [this] { _env.terminate(); };
    _menu = std::make_unique<KCStatusMenu>(handlers);
    // Before the menu appears, its entries are recomputed and any sign-in confirmation is
    // dismissed, so it never shows a stale status or overlaps the popover.
    connect(_menu->menu(), &QMenu::aboutToShow, this, [this] {
        menuNeedsUpdate();
        menuWillOpen();
    });
    // None of the timers is started here; the icon timer starts in startAnimation and stops in
    // updateStatus.
    iconTimer = _env.timers.createTimer(KCTimerKind::Repeating, [this] { animateStatusBarIcon(); });
    computerInfoTimer = _env.timers.createTimer(KCTimerKind::Repeating, [this] { fetchComputerStatus(); });
    _kovraIdRetry = _env.timers.createTimer(KCTimerKind::SingleShot, [this] { fetchKovraIdStatus(); });
    signInConfirmationTimer = _env.timers.createTimer(KCTimerKind::SingleShot, [this] { dismissSignInConfirmationPopover(); });
}

AppDelegate::~AppDelegate()
{
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
    // The QPointer is null once the view has been destroyed elsewhere, so only a live view is
    // deleted.
    if (signInConfirmationPopover_)
        delete signInConfirmationPopover_.data();
}

bool AppDelegate::isSignedIn() const
{
    return _env.accounts.isSignedIn();
}

void AppDelegate::applicationDidFinishLaunching()
{
    _env.daemon.log(QStringLiteral("App finished launching!\n-----------------------------------"));
    // The package manager puts the application where it belongs; there is nothing to move.
    didFailToRegisterForRemoteNotifications(QStringLiteral("this desktop has no remote notifications"));
    // With an empty path no watcher exists, and relaunchAlert is never triggered.
    if (!_env.executablePath.isEmpty()) {
        _movementMonitor = std::make_unique<BundleMoveWatcher>(_env.executablePath);
        connect(_movementMonitor.get(), &BundleMoveWatcher::moved, this, &AppDelegate::relaunchAlert);
    }
    // Software updates come from the package manager and crashes go to the journal: no updater
    // and no crash reporter here.

    connect(&_env.center, &KCNotificationCenter::portMappingStatusChanged, this, [this](qint64) {
        // There are two queued hops: this lambda defers scheduleStatusUpdate, which defers
        // updateStatus again. The refresh therefore runs after the emitter returns and after
        // anything queued in the meantime.
        QMetaObject::invokeMethod(this, [this] { scheduleStatusUpdate(); }, Qt::QueuedConnection);
    });
    connect(&_env.center, &KCNotificationCenter::helperToolInstalled, this, &AppDelegate::helperToolInstalled);
    connect(&_env.center, &KCNotificationCenter::userAccountManagerSettingsChanged, this, &AppDelegate::userAccountManagerSettingsChanged);
    connect(&_env.center, &KCNotificationCenter::missingDaemonUUID, this, [this] { missingDaemonUUID(); });
    observeWindows();
    connect(&_env.center, &KCNotificationCenter::openSignInWithEmailWindow, this, &AppDelegate::openSignInWithEmailWindow,
            Qt::QueuedConnection);
    // Closes the enable-screen-sharing window if it is still open, and forgets the pointer either
    // way.
    connect(&_env.center, &KCNotificationCenter::screenSharingEnabled, this, [this] {
        if (enableScreenSharingWindowController)
            enableScreenSharingWindowController->close();
        enableScreenSharingWindowController = nullptr;
    }, Qt::QueuedConnection);

    // The running version is written on every launch.
    _env.standardDefaults.setObject(KCApplicationContext::applicationVersion(), QString::fromLatin1(VersionKey));
    // Registration is asked for on every launch; a failure is only printed (see
    // registerLoginItem).
    registerLoginItem(true);
    // The fallbacks: the status item shown and the taskbar entry hidden.
    _env.standardDefaults.registerDefaults({{QString::fromLatin1(HideAppInMenuBarKey), false}, {QString::fromLatin1(HideInDockKey), true}});

    // Must come before showStatusBarItem, which uses _statusItem without a null check.
    _statusItem = std::make_unique<KCTrayIcon>(_menu->menu(), _env.trayWait);
    connect(_statusItem.get(), &KCTrayIcon::trayKnown, this, &AppDelegate::trayKnown);
    connect(_statusItem.get(), &KCTrayIcon::activated, this, [this] { _menu->menu()->popup(QCursor::pos()); });
    _statusItem->setToolTip(QStringLiteral("Kovra Connect"));
    showStatusBarItem(!_env.standardDefaults.objectForKey(QString::fromLatin1(HideAppInMenuBarKey)).toBool());
    hideDockIcon(_env.standardDefaults.objectForKey(QString::fromLatin1(HideInDockKey)).toBool());
    // Overrides whatever icon showStatusBarItem chose: the launch shows the disabled icon until a
    // status update picks another.
    setStatusItemImage(QString::fromLatin1(KCStatusPresentation::MenubarDisabledIcon));
    // The sign-in state at launch, also used for the first status entries.
    wasSignedIn = isSignedIn();
    refreshStatusViews(wasSignedIn);
    applyMenuTable();

    // Without a factory, or with a null result, no reachability change is ever forwarded to the
    // daemon.
    if (_env.makeReachability)
        reachability = _env.makeReachability();
    if (!reachability) {
        KC_APP_LOG(QStringLiteral("Unable to start notifier"));
    } else {
        connect(reachability.get(), &KCNetworkReachability::reachabilityChanged, this, [this](bool reachable) {
            // Queued, so the daemon is told from the event loop and not inside the notifier's
            // signal.
            QMetaObject::invokeMethod(this, [this, reachable] { _env.daemon.networkReachabilityChanged(reachable); },
                                      Qt::QueuedConnection);
        });
    }
    // Set only after every launch step above has run.
    _launched = true;
}

// ---- The status item ----

void AppDelegate::showStatusBarItem(bool show)
{
    // The item is made once the tray is known; showing and hiding it is the status item's
    // coming and going.
    _statusItem->setVisible(show);
    // Shown with the signed-in or the disabled icon; hiding leaves the last icon name in place.
    if (show)
        setStatusItemImage(QString::fromLatin1(isSignedIn() ? KCStatusPresentation::MenubarIcon : KCStatusPresentation::MenubarDisabledIcon));
    KC_APP_LOG(QStringLiteral("showStatusBarItem: %1").arg(show ? QStringLiteral("true") : QStringLiteral("false")));
    // Needed because the Preferences entry depends on statusItemShown.
    applyMenuTable();
}

bool AppDelegate::statusItemShown() const
{
    // Counts as shown only when the item exists, is visible and the tray is not known to be
    // missing.
    return _statusItem && _statusItem->isVisible() && !_trayMissing;
}

void AppDelegate::trayKnown(bool available)
{
    // Recorded on every answer, so a tray that appears later clears it.
    _trayMissing = !available;
    // The notice appears at most once per run, and only for a missing tray.
    if (available || _trayNoticeShown)
        return;
    _trayNoticeShown = true;
    const QString title = qtTrId("STR_NO_TRAY_TITLE");
    const QString text = qtTrId("STR_NO_TRAY_TEXT");
    KC_APP_LOG(QStringLiteral("No tray on this desktop: activating the application opens its window instead"));
    if (_env.notifications)
        _env.notifications->notify(title, text, -1, {}, QStringLiteral("no-tray"));
}

// The name is kept even without a status item, so currentIconName reflects the last icon asked
// for.
void AppDelegate::setStatusItemImage(const QString &name)
{
    _iconName = name;
    if (_statusItem)
        _statusItem->setIconName(name);
}

KCSignInConfirmationView *AppDelegate::signInConfirmationPopover() const
{
    return signInConfirmationPopover_.data();
}

KCAboutDialog *AppDelegate::aboutPanel() const
{
    return _aboutPanel.data();
}

FeedbackController *AppDelegate::feedbackController() const
{
    return feedbackController_.data();
}

QFileDialog *AppDelegate::saveReportPanel() const
{
    return _savePanel.data();
}

QString AppDelegate::currentIconName() const
{
    return _iconName;
}

bool AppDelegate::isAnimating() const
{
    // iconTimer is created in the constructor, so it is never null here.
    return iconTimer->isActive();
}

QMenu *AppDelegate::statusBarMenu() const
{
    return _menu->menu();
}

// ---- The taskbar ----

void AppDelegate::hideDockIcon(bool hide)
{
    // A visible titled window keeps the entry even when hiding is asked for: hideDockIcon(true)
    // with the About window open still sets Regular.
    if (!hide || hasVisibleAppWindow()) {
        FKTaskbarPolicy::setPolicy(FKTaskbarPolicy::Policy::Regular);
        KC_APP_LOG(QStringLiteral("hideDockIcon: false"));
        return;
    }
    FKTaskbarPolicy::setPolicy(FKTaskbarPolicy::Policy::Accessory);
    KC_APP_LOG(QStringLiteral("hideDockIcon: true"));
}

bool AppDelegate::hasVisibleAppWindow() const
{
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        // The sign-in confirmation never counts as an application window.
        if (window == signInConfirmationPopover_.data())
            continue;
        if (window->isVisible() && isTitledWindow(window))
            return true;
    }
    return false;
}

void AppDelegate::observeWindows()
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        QWidget *widget = nullptr;
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            // With a null focus no widget matches, and nothing changes.
            if (focused && window->windowHandle() == focused)
                widget = window;
        }
        // Only brings the taskbar entry back; hiding it is left to the close observer.
        if (widget && widget != signInConfirmationPopover_.data() && isTitledWindow(widget)
            && FKTaskbarPolicy::policy() != FKTaskbarPolicy::Policy::Regular)
            hideDockIcon(false);
    });
    // A window that closes: once it is gone, the taskbar entry goes too unless the user wants it.
    class CloseObserver final : public QObject {
    public:
        // Parented to the delegate, so it is deleted with it and the filter goes away then.
        explicit CloseObserver(AppDelegate *delegate)
            : QObject(delegate)
            , _delegate(delegate)
        {
        }
        bool eventFilter(QObject *object, QEvent *event) override
        {
            // Installed on the application, so it sees the Close events of every object.
            if (event->type() == QEvent::Close && object->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(object);
                if (isTitledWindow(widget) && widget != _delegate->signInConfirmationPopover()) {
                    // Queued because during the Close event the window is still visible and would
                    // count in hasVisibleAppWindow. Afterwards it is hidden; if the close was
                    // refused, the window still counts and the entry stays.
                    QMetaObject::invokeMethod(_delegate, [delegate = _delegate] {
                        delegate->hideDockIcon(delegate->_env.standardDefaults.objectForKey(QString::fromLatin1(HideInDockKey)).toBool());
                    }, Qt::QueuedConnection);
                }
            }
            // Never consumes the event, so the window's own close handling still runs.
            return false;
        }

    private:
        AppDelegate *_delegate;
    };
    qApp->installEventFilter(new CloseObserver(this));
}

void AppDelegate::windowWillShow(QWidget *window)
{
    // The entry is made visible before the window appears.
    hideDockIcon(false);
    FKTaskbarPolicy::apply(window);
}

void AppDelegate::showWindow(QWidget *window, bool floating)
{
    windowWillShow(window);
    // Set before show(), since changing the flags of a shown window hides it again.
    if (floating)
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->show();
    window->raise();
    window->activateWindow();
}

// ---- Reopen ----

void AppDelegate::applicationShouldHandleReopen(const QVariantMap &platformData)
{
    // Wayland lets a window come forward only with the activation token of the start that asked.
    if (const QString token = platformData.value(QStringLiteral("activation-token")).toString(); !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    // Every visible titled window is raised, not just one.
    if (hasVisibleAppWindow()) {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->isVisible() && isTitledWindow(window)) {
                window->raise();
                window->activateWindow();
            }
        }
        return;
    }
    // Without a status item to click, opening the application again is the way to its window.
    // (Here the launch itself sends no such event, so the first one is the user's and counts.)
    if (_env.standardDefaults.objectForKey(QString::fromLatin1(HideAppInMenuBarKey)).toBool() || _trayMissing)
        showPreferences();
}

void AppDelegate::showPreferences()
{
    // Without a Preferences factory the About window is shown instead; applyMenuTable hides the
    // Preferences entry in that case.
    if (!_env.windows.preferencesWindow) {
        // Until Preferences exist, the About window is what the application has to show.
        KC_APP_LOG(QStringLiteral("No Preferences window in this build: showing About instead"));
        showAboutPanel();
        return;
    }
    QWidget *window = _env.windows.preferencesWindow();
    // A factory that returns null shows nothing.
    if (!window)
        return;
    KC_APP_LOG(QStringLiteral("Showing Preferences"));
    // Deleted when closed, so the next call asks the factory again.
    window->setAttribute(Qt::WA_DeleteOnClose);
    showWindow(window, false);
}

// ---- Status ----

void AppDelegate::scheduleStatusUpdate()
{
    // Queued, so each request runs updateStatus after the current handler returns.
    QMetaObject::invokeMethod(this, [this] { updateStatus(); }, Qt::QueuedConnection);
}

void AppDelegate::refreshStatusViews(bool signedIn)
{
    // Signed in, the daemon's status is used as is. Signed out, the status is 0 when screen
    // sharing was last seen running and 1 otherwise. The probe answers later, so this call uses
    // the previous result.
    qint64 status = _env.daemon.status();
    if (!signedIn) {
        probeScreenSharing();
        status = _screenSharingRunning ? PortMappingStatusNotSet : PortMappingStatusSharingServiceOff;
    }
    // Both status entries get the same status and the same sign-in state.
    for (StatusMenuItemView *view : {_menu->statusMenuItemView(), _menu->statusAccountMenuItemView()}) {
        view->setStatus(status);
        view->update(signedIn);
    }
}

void AppDelegate::probeScreenSharing()
{
    // With no probe function, or with a probe still in flight, the last answer stands.
    if (!_env.probeScreenSharing || _probingScreenSharing)
        return;
    const auto now = _env.timers.now();
    // A value of -1 means never probed. With a probe answered at 5 s, a call at 6 s is skipped and
    // one at 7 s runs, since 2 s is not below the interval.
    if (_lastScreenSharingProbe.count() >= 0 && now - _lastScreenSharingProbe < ScreenSharingProbeInterval)
        return;
    _probingScreenSharing = true;
    _env.probeScreenSharing(this, [this](bool running) {
        _probingScreenSharing = false;
        // Timed from the answer, not from the request.
        _lastScreenSharingProbe = _env.timers.now();
        // Only a change schedules an update; since updateStatus probes again, an unchanged answer
        // ends the cycle.
        if (running == _screenSharingRunning)
            return;
        _screenSharingRunning = running;
        scheduleStatusUpdate();
    });
}

void AppDelegate::updateStatus()
{
    using namespace KCStatusPresentation;
    const bool signedIn = isSignedIn();
    setComputerInfoTimer(signedIn);
    // Any animation stops and restarts from frame 1, so it is never left running when the status
    // no longer calls for it.
    iconTimer->stop();
    iconSpriteIndex = 1;
    // Read before the refresh, so only a changed status is logged.
    const qint64 previous = _menu->statusMenuItemView()->status();
    refreshStatusViews(signedIn);
    const qint64 status = _menu->statusMenuItemView()->status();
    applyMenuTable();
    // The icon is decided first and set once, so the panel is told of one change, not two.
    QString icon = QString::fromLatin1(MenubarDisabledIcon);
    if (signedIn) {
        if (status != previous)
            KC_APP_LOG(QStringLiteral("UI Status: %1").arg(statusDescription(status)));
        // The daemon's status decides the icon; mode 1 is the manual mode in the daemon's
        // numbering.
        const TrayIcon shown = trayIcon(_env.daemon.status(), _env.daemon.portMappingMode() == 1);
        if (shown.kind == TrayIcon::Kind::Named)
            icon = shown.name;
        else if (shown.kind == TrayIcon::Kind::Animate)
            icon.clear();
    }
    // An empty name (signed in, with the presentation asking for animation) starts the sprite
    // cycle instead of setting a fixed icon.
    if (icon.isEmpty())
        startAnimation();
    else
        setStatusItemImage(icon);
    // Panels show it when the pointer rests on the icon.
    if (_statusItem)
        _statusItem->setToolTip(QStringLiteral("Kovra Connect: %1").arg(_menu->statusMenuItemView()->statusLabel()->text()));
    // Emitted on every update, whether the status changed or not.
    Q_EMIT statusUpdated(status);
}

void AppDelegate::startAnimation()
{
    // The first frame at once: a step queued for later would be doubled by a second refresh in
    // the same turn of the loop.
    animateStatusBarIcon();
    // animateStatusBarIcon has already shown frame 1, so the timer's first step shows frame 2
    // after 300 ms.
    iconTimer->start(AnimationStep);
}

void AppDelegate::animateStatusBarIcon()
{
    setStatusItemImage(QString::fromLatin1(KCStatusPresentation::MenubarWorkingIconPrefix) + QString::number(iconSpriteIndex));
    // Cycles 1, 2, 3, 4, 1 with iconSprites at 4; the icon name is the prefix followed by that
    // number.
    iconSpriteIndex = iconSpriteIndex < iconSprites ? iconSpriteIndex + 1 : 1;
}

// ---- The menu ----

QString AppDelegate::signedInName() const
{
    // The two external auth types (Apple and Google) show their type's name. Any other account
    // shows the last stored ID, or an empty string when there is none.
    if (_env.accounts.authType() == KCAuthTypeApple || _env.accounts.authType() == KCAuthTypeGoogle)
        return KCAuthTypeName(_env.accounts.authType());
    return _env.accounts.lastKovraID().value_or(QString());
}

void AppDelegate::applyMenuTable()
{
    const bool signedIn = isSignedIn();
    const qint64 status = _menu->statusMenuItemView()->status();
    const KCApplicationWindows &windows = _env.windows;
    // Hidden while signed in, and also when no sign-in window factory exists.
    _menu->itemWithTag(KCStatusMenu::SignIn)->setVisible(!signedIn && bool(windows.signInWindow));
    QAction *signedInAs = _menu->itemWithTag(KCStatusMenu::SignedInAs);
    signedInAs->setVisible(signedIn);
    // Without a stored ID the entry is shown with whatever text it already had.
    if (signedIn && _env.accounts.lastKovraID())
        signedInAs->setText(qtTrId("MENU_SIGNED_IN_AS").arg(signedInName()));
    _menu->item(QStringLiteral("account"))->setVisible(signedIn);
    _menu->itemWithTag(KCStatusMenu::ManageAccount)->setVisible(signedIn);
    _menu->itemWithTag(KCStatusMenu::CreateAccount)->setVisible(!signedIn);
    _menu->itemWithTag(KCStatusMenu::SignOut)->setVisible(signedIn);
    QAction *external = _menu->itemWithTag(KCStatusMenu::ExternalInfo);
    // Only Success (4) and manual configuration (10) have an external address worth showing; only
    // its first line is used.
    const bool reachable = status == PortMappingStatusSuccess || status == PortMappingStatusManualConfiguration;
    external->setVisible(reachable);
    if (reachable)
        external->setText(qtTrId("MENU_REACHABLE_AT").arg(_env.daemon.formattedExternalInfo().section(QLatin1Char('\n'), 0, 0)));
    // Preferences needs both a status item in view and a window factory.
    _menu->itemWithTag(KCStatusMenu::Preferences)->setVisible(statusItemShown() && bool(windows.preferencesWindow));
    // Entries for absent functions or empty pages stay hidden.
    _menu->item(QStringLiteral("welcomeGuide"))->setVisible(bool(windows.welcomeGuide));
    _menu->item(QStringLiteral("uninstall"))->setVisible(bool(_env.uninstallHelperTool));
    _menu->item(QStringLiteral("userGuide"))->setVisible(!_env.pages.userGuide.isEmpty());
    _menu->item(QStringLiteral("privacyPolicy"))->setVisible(!_env.pages.privacyPolicy.isEmpty());
    _menu->item(QStringLiteral("supportRequest"))->setVisible(!_env.pages.supportEmail.isEmpty());
}

void AppDelegate::menuNeedsUpdate()
{
    applyMenuTable();
}

void AppDelegate::menuWillOpen()
{
    dismissSignInConfirmationPopover();
}

// ---- Web pages and About ----

void AppDelegate::showAboutPanel()
{
    hideDockIcon(false);
    // Made once and reused. The QPointer becomes null if the dialog is destroyed, and the next
    // call then makes a new one with fresh details.
    if (!_aboutPanel) {
        _aboutPanel = new KCAboutDialog();
        _aboutPanel->setDetails(KCApplicationContext::applicationVersion(), _env.pages.userGuide, _env.pages.privacyPolicy,
                                _env.openUrl);
    }
    showWindow(_aboutPanel, false);
}

void AppDelegate::showUserGuide()
{
    _env.openUrl(_env.pages.userGuide);
}

void AppDelegate::showPrivacyPolicy()
{
    _env.openUrl(_env.pages.privacyPolicy);
}

void AppDelegate::manageAccount()
{
    _env.openUrl(_env.pages.manageAccount);
}

void AppDelegate::createKovraID()
{
    _env.openUrl(_env.pages.createAccount);
}

// ---- Login item and the executable ----

void AppDelegate::registerLoginItem(bool enable)
{
    // With no login item, nothing is registered or removed.
    if (!_env.loginItem)
        return;
    QString error;
    if (!_env.loginItem->registerLoginItem(enable, &error)) {
        // A failure is only printed to standard output, with the login item's error text, and
        // flushed at once.
        std::fprintf(stdout, "Couldn't %s login items list. %s\n", enable ? "add Kovra Connect to" : "remove Kovra Connect from",
                     error.toLocal8Bit().constData());
        std::fflush(stdout);
    }
}

void AppDelegate::relaunchAlert()
{
    // The alert is shown at most once per run, however often the watcher reports a move.
    if (_relaunchAlertShown)
        return;
    _relaunchAlertShown = true;
    const BundleMoveWatcher *watcher = _movementMonitor.get();
    // The path is taken when the alert opens; any button relaunches it, since the answer is
    // ignored.
    const QString executable = watcher->originalAppURL();
    _env.alerts.present({KCAlertPresenter::Style::Critical, watcher->alertMessageText, watcher->alertInformativeText,
                         {watcher->alertRelaunchButtonText}},
                        [this, executable](int) { _env.relaunch(executable); });
}
