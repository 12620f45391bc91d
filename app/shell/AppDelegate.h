#pragma once

#include "KCApplicationWindows.h"
#include "KCMachineConfiguration.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BundleMoveWatcher;
class FKWelcomeGuideWindowController;
class FeedbackController;
class HelperToolClient;
class KCAboutDialog;
class KCAlertPresenter;
class KCDefaultsStore;
class KCDesktopNotifications;
class KCLoginItem;
class KCMailClient;
class KCNetworkReachability;
class KCNotificationCenter;
class KCSignInConfirmationView;
class KCStatusMenu;
class KCTimer;
class KCTimerSource;
class KCTrayIcon;
class KCUserAccountManager;
class QFileDialog;
class QMenu;
class QWidget;

// The tray application's top-level object: the launch sequence, the status item (the tray icon)
// with its menu and animated icon, the two status entries kept in step with the daemon's status,
// the taskbar rule, the login item and the watcher of its own executable (AppDelegate.cpp); the
// account and computer checks, sign-in and sign-out, the welcome guide, the repair offer, help
// for the current status and the Sign in with Apple callback (AppDelegateAccount.cpp); the
// support request and report (AppDelegateSupport.cpp). Everything runs on the main thread.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // The application's own defaults.
    static constexpr char HideAppInMenuBarKey[] = "hideAppInMenuBar";
    static constexpr char HideInDockKey[] = "hideInDock";
    static constexpr char VersionKey[] = "com.fendrel.Kovra-Connect.version";
    static constexpr char WelcomeGuideShownKey[] = "WelcomeGuideShown";

    struct Environment {
        KCUserAccountManager &accounts;
        HelperToolClient &daemon;
        KCNotificationCenter &center;
        KCDefaultsStore &standardDefaults;
        KCTimerSource &timers;
        KCAlertPresenter &alerts;
        // The windows other parts of the application provide; a missing one hides its entry.
        KCApplicationWindows windows = {};
        // The web pages and the support mailbox of the machine's configuration.
        KCMachineConfiguration::Application pages = {};
        std::function<void(const QUrl &)> openUrl = {};
        // May be null: no notifications (the sign-in note then needs the tray's position).
        KCDesktopNotifications *notifications = nullptr;
        // Made at launch; none (or a null result): the network counts as reachable.
        std::function<std::unique_ptr<KCNetworkReachability>()> makeReachability = {};
        // May be null: no login item.
        KCLoginItem *loginItem = nullptr;
        // The executable to watch; empty: not watched.
        QString executablePath = {};
        // Ends this instance and starts the executable at that path (the relaunch alert), and
        // ends the application (after an uninstall).
        std::function<void(const QString &executable)> relaunch = {};
        std::function<void()> terminate = {};
        // Whether the screen-sharing service runs, asked without blocking.
        std::function<void(QObject *context, std::function<void(bool running)>)> probeScreenSharing = {};
        // How long the tray waits for a panel that is not there yet.
        std::chrono::milliseconds trayWait = std::chrono::seconds(10);
        // The daemon's installation and removal; absent until the application installs the
        // daemon itself (the package manager does it now): the repair offer then only asks the
        // daemon again, and the uninstall entry is hidden.
        std::function<void()> installHelperToolIfNeeded = {};
        std::function<bool()> uninstallHelperTool = {};
        // The support request: the mail client and where attached reports are written.
        KCMailClient *mailClient = nullptr;
        QString reportFolder = {};
        QString operatingSystem = {};
    };

    explicit AppDelegate(Environment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The process's delegate, for the windows that reach the shell (KCApplicationShell).
    static AppDelegate *shared();

    // ---- Launch, status item, taskbar ----
    void applicationDidFinishLaunching();
    // The user opened the application again while it runs (org.freedesktop.Application.Activate).
    void applicationShouldHandleReopen(const QVariantMap &platformData = {});
    void showStatusBarItem(bool show);
    void hideDockIcon(bool hide);
    bool hasVisibleAppWindow() const;
    QMenu *statusBarMenu() const;
    void scheduleStatusUpdate();
    void updateStatus();
    void menuNeedsUpdate();
    void menuWillOpen();
    void animateStatusBarIcon();
    void registerLoginItem(bool enable);
    void showPreferences();
    void showAboutPanel();
    void showUserGuide();
    void showPrivacyPolicy();
    void manageAccount();
    void createKovraID();
    // A window of the application is about to appear: the taskbar rule, the activation token.
    void windowWillShow(QWidget *window);

    // ---- Account and computer ----
    void fetchKovraIdStatus();
    void fetchComputerStatus();
    void setComputerInfoTimer(bool start);
    void userAccountManagerSettingsChanged(const QVariantMap &userInfo);
    void dismissSignInConfirmationPopover();
    void helperToolInstalled();
    void missingDaemonUUID();
    void signIn();
    void openSignInWithEmailWindow();
    void signOut();
    void uninstall();
    void showErrorInfo();
    void showWelcomeGuide();
    void openURLs(const QStringList &urls);
    void didFailToRegisterForRemoteNotifications(const QString &error);

    // ---- Support ----
    void createSupportRequest();
    void saveReportAs();
    QVariantMap supportExtraInfo() const;
    std::optional<QString> supportReport() const;

    // ---- For the tests (and the windows of the application) ----
    KCTrayIcon *statusItem() const { return _statusItem.get(); }
    KCStatusMenu *menu() const { return _menu.get(); }
    QString currentIconName() const;
    bool isAnimating() const;
    KCSignInConfirmationView *signInConfirmationPopover() const;
    KCAboutDialog *aboutPanel() const;
    FeedbackController *feedbackController() const;
    QFileDialog *saveReportPanel() const;
    BundleMoveWatcher *movementMonitor() const { return _movementMonitor.get(); }
    bool isTrayMissing() const { return _trayMissing; }

Q_SIGNALS:
    // The tray's status was shown afresh (after each updateStatus).
    void statusUpdated(qint64 status);
    // An account or computer check ended (for the log and the tests).
    void accountCheckFinished(qint64 status);
    void computerCheckFinished();
    // A sign-out of this object ended; its response was logged.
    void signOutFinished();

private:
    // AppDelegate.cpp
    bool isSignedIn() const;
    void refreshStatusViews(bool signedIn);
    void setStatusItemImage(const QString &name);
    void startAnimation();
    void applyMenuTable();
    bool statusItemShown() const;
    void trayKnown(bool available);
    void observeWindows();
    void showWindow(QWidget *window, bool floating);
    void relaunchAlert();
    QString signedInName() const;
    // AppDelegateAccount.cpp
    void signOutCompletion(const std::optional<QVariantMap> &response);
    void showSignInConfirmation();
    void welcomeGuideFinished();
    FKWelcomeGuideWindowController *welcomeGuideController();
    void probeScreenSharing();

    Environment _env;
    std::unique_ptr<KCStatusMenu> _menu;
    std::unique_ptr<KCTrayIcon> _statusItem;
    std::unique_ptr<KCNetworkReachability> reachability;
    std::unique_ptr<BundleMoveWatcher> _movementMonitor;
    std::unique_ptr<KCTimer> iconTimer;
    std::unique_ptr<KCTimer> computerInfoTimer;
    std::unique_ptr<KCTimer> _kovraIdRetry;
    std::unique_ptr<KCTimer> signInConfirmationTimer;
    qint64 iconSpriteIndex = 1;
    const qint64 iconSprites = 4;
    QString _iconName;
    bool wasSignedIn = false;
    bool isShowingMissingDaemonUUIDAlert = false;
    bool _launched = false;
    bool _trayMissing = false;
    bool _trayNoticeShown = false;
    bool _relaunchAlertShown = false;
    bool _screenSharingRunning = false;
    bool _probingScreenSharing = false;
    std::chrono::milliseconds _lastScreenSharingProbe{-1};
    QPointer<KCSignInConfirmationView> signInConfirmationPopover_;
    QPointer<QWidget> signInWindowController;
    QPointer<QWidget> signInEmailWindowController;
    QPointer<QWidget> enableScreenSharingWindowController;
    QPointer<FKWelcomeGuideWindowController> welcomeGuideController_;
    QPointer<KCAboutDialog> _aboutPanel;
    QPointer<FeedbackController> feedbackController_;
    QPointer<QFileDialog> _savePanel;
};
