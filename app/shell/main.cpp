// kovra-connect: the tray application. This is its composition root: the one place that chooses
// this machine's implementations (the configuration, the stores, the keyring, the daemon on the
// system bus, the desktop's notifications and session) and wires them to the shell.
#include "AppDelegate.h"
#include "KCAppResources.h"
#include "FKPortProbe.h"
#include "FKSystemInformation.h"
#include "FKTranslations.h"
#include "HelperToolClient.h"
#include "KCAccountStore.h"
#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCApplicationContext.h"
#include "KCApplicationService.h"
#include "KCApplicationWindows.h"
#include "KCBuildInfo.h"
#include "KCDaemonPresence.h"
#include "KCFreedesktopNotifications.h"
#include "KCGuideWindows.h"
#include "KCHTTPUtils.h"
#include "KCJsonDefaultsStore.h"
#include "KCLogindSessionActivity.h"
#include "KCLoginItem.h"
#include "KCMachineConfiguration.h"
#include "KCMailClient.h"
#include "KCNetworkReachability.h"
#include "KCNotificationCenter.h"
#include "KCPasswordWarning.h"
#include "KCSignInWindows.h"
#include "WelcomeKovraConnectViewControler.h"
#include "KCTimerSource.h"
#include "KCTranslations.h"
#include "KCUserAccountManager.h"
#include "KCUserKeychainFactory.h"
#include "KCWidgetAlertPresenter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's own messages and the client library's categorised lines go to the application's log too.
void logQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message without a category is logged under "qt".
    KCAppLog::write(context.category ? context.category : "qt", context.line, message);
    // Installing a handler replaces Qt's default one, which aborts on a fatal message; this keeps
    // that behaviour.
    if (type == QtFatalMsg)
        std::abort();
}

// The URLs this start was given (the desktop passes x-kovraconnect:// callbacks as arguments).
QStringList urlArguments(const QStringList &arguments)
{
    QStringList urls;
    // mid(1) skips the program's own path. An argument is kept only if it parses and has a scheme;
    // "foo" is a valid relative URL with no scheme, so it is reported on stderr and dropped.
    for (const QString &argument : arguments.mid(1)) {
        if (QUrl(argument).isValid() && !QUrl(argument).scheme().isEmpty())
            urls.append(argument);
        else
            std::fprintf(stderr, "kovra-connect: ignoring the argument %s (not a URL)\n", argument.toLocal8Bit().constData());
    }
    return urls;
}

// The machine's configuration; KOVRA_CONNECT_CONFIG names another file (a test's, a developer's).
KCMachineConfiguration loadConfiguration()
{
    const QString named = qEnvironmentVariable("KOVRA_CONNECT_CONFIG");
    // The second argument to load is true only when the environment variable named the file.
    const QString path = named.isEmpty() ? KCDefaultConfigurationFile : named;
    QString error;
    QStringList warnings;
    const auto configuration = KCMachineConfiguration::load(path, !named.isEmpty(), &error, &warnings);
    for (const QString &warning : warnings)
        KC_APP_LOG(warning);
    // A configuration that fails to load falls back to the defaults instead of stopping the start;
    // warnings are logged in either case.
    if (!configuration) {
        KC_APP_LOG(QStringLiteral("Cannot use the configuration %1: %2; using the defaults").arg(path, error));
        return KCMachineConfiguration();
    }
    return *configuration;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kovra-connect"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kovra Connect"));
    QApplication::setApplicationVersion(KCApplicationContext::applicationVersion());
    QApplication::setDesktopFileName(QStringLiteral("com.fendrel.Kovra-Connect"));
    // The tray application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);
    // Read before registration, so a second start can hand these URLs over.
    const QStringList urls = urlArguments(QApplication::arguments());

    // One instance per session: a later start hands its URLs over and ends.
    AppDelegate *delegate = nullptr;
    // The token of the start that asked lets a window of ours come forward on Wayland.
    const auto takeActivationToken = [](const QVariantMap &data) {
        // Only a non-empty token is put into the environment; otherwise the environment is left as
        // it was.
        if (const QString token = data.value(QStringLiteral("activation-token")).toString(); !token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    };
    // These callbacks dereference delegate, which is null until it is assigned below. They must
    // not run before that assignment.
    KCApplicationService service({
        [&delegate](const QVariantMap &data) { delegate->applicationShouldHandleReopen(data); },
        [&delegate, takeActivationToken](const QStringList &opened, const QVariantMap &data) {
            takeActivationToken(data);
            delegate->openURLs(opened);
        },
        [&delegate, takeActivationToken](const QString &action, const QVariantMap &data) {
            takeActivationToken(data);
            // An action name that is not recognised returns false to the service; known ones
            // return true.
            if (action == QLatin1String("support-request"))
                delegate->createSupportRequest();
            else if (action == QLatin1String("about"))
                delegate->showAboutPanel();
            else
                return false;
            return true;
        },
    });
    // Owning the session-bus name makes this process the single instance.
    switch (service.registerService()) {
    case KCApplicationService::Registration::AlreadyRunning: {
        QString error;
        // A successful hand-over ends this process with 0; a failure ends it with 1 and the error
        // on stderr.
        if (KCApplicationService::handOver(urls, QDBusConnection::sessionBus(), &error))
            return 0;
        std::fprintf(stderr, "kovra-connect: Kovra Connect is already running but did not answer: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    case KCApplicationService::Registration::NoBus:
        // Without a bus, the start goes on alone, with no single-instance check.
        std::fprintf(stderr, "kovra-connect: no session bus; another instance cannot be found or reached\n");
        break;
    case KCApplicationService::Registration::Owned:
        break;
    }

    // Set up only after the single-instance check, so a start that hands over and exits writes
    // nothing to the application's log.
    KCAppLog::setUp({KCAppLog::defaultDirectory(), true});
    // Installed after the log is set up, so Qt's messages have somewhere to go from here on.
    qInstallMessageHandler(logQtMessage);
    // With ||, a failure of the first install skips the second. Either failure is only logged, and
    // the start continues.
    if (!KCTranslations::install() || !FKTranslations::install())
        KC_APP_LOG(QStringLiteral("The application's texts could not be loaded"));
    KCAppResources::useBuiltInIcons();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.fendrel.Kovra-Connect")));

    const KCMachineConfiguration configuration = loadConfiguration();
    const QString baseURL = configuration.baseURL().toString();
    KCHTTPUtils::setAccountServiceBaseURL(baseURL);
    // An extra certificate authority is added only when the configuration names one. A file that
    // cannot be used is logged, and the start goes on.
    if (!configuration.caFile().isEmpty()) {
        if (const auto error = KCHTTPUtils::setAdditionalCertificateAuthorityFile(configuration.caFile()))
            KC_APP_LOG(QStringLiteral("Cannot use the certificate authority %1: %2").arg(configuration.caFile(), error->localizedDescription()));
    }
    const KCMachineConfiguration::Application pages = configuration.application();
    const auto openUrl = [](const QUrl &url) {
        // An empty URL, such as a page the configuration leaves out, is skipped without a word; an
        // open that fails is logged.
        if (!url.isEmpty() && !QDesktopServices::openUrl(url))
            KC_APP_LOG(QStringLiteral("Cannot open %1").arg(url.toString()));
    };

    const QString directory = KCApplicationContext::configurationDirectory();
    // A failure is only logged; the stores below still use this directory.
    if (!KCApplicationContext::makePrivateDirectory(directory))
        KC_APP_LOG(QStringLiteral("Cannot make %1 a private folder; settings may not be kept").arg(directory));
    // Locals from here on are destroyed in reverse order, so each object passed to a later one
    // outlives it. Reordering these declarations can break that.
    KCJsonDefaultsStore standardDefaults(directory, KCApplicationDefaultsDomain);
    KCJsonDefaultsStore sharedDefaults(directory, KCSharedDefaultsDomain);
    // The context's callback opens the configured user guide page.
    KCApplicationContext context(KCApplicationContext::Kind::Desktop, [openUrl, pages] { openUrl(pages.userGuide); });
    // The desktop keeps the password in its keyring, never in a file of ours.
    const std::unique_ptr<KCUserKeychain> keychain = KCUserKeychainFactory::createForDesktop();
    KCAccountStore store(sharedDefaults, standardDefaults, *keychain);
    KCNotificationCenter &center = KCNotificationCenter::defaultCenter();
    HelperToolClient daemon(context.helperToolEnvironment(center, standardDefaults));
    KCWidgetAlertPresenter alerts;
    KCUserAccountManager accounts({store, daemon, center, KCTimerSource::system(), KCApplicationContext::accountDevice(), baseURL, &alerts});
    // The client and the manager refer to each other, so the link back is set once both exist.
    daemon.setAccountManager(&accounts);
    // The shared instances point at locals of main; they are valid until main returns.
    HelperToolClient::setShared(&daemon);
    KCUserAccountManager::setShared(&accounts);
    QObject::connect(&context, &KCApplicationContext::signedOutNotificationActivated, &daemon, &HelperToolClient::signedOutNotificationActivated);
    KCLogindSessionActivity session;
    QObject::connect(&session, &KCSessionActivity::becameActive, &daemon, &HelperToolClient::sessionDidBecomeActive);

    KCFreedesktopNotifications notifications;
    // The answer comes through a callback. A missing service only changes where notes go, as the
    // log line says.
    notifications.isAvailable([](bool available) {
        if (!available)
            KC_APP_LOG(QStringLiteral("No notification service on this desktop: notes are shown as message boxes or only logged"));
    });
    // Given the notifications, so each warning tries a desktop notification first and falls back
    // to a box.
    KCPasswordWarning passwordWarning(accounts, &notifications, alerts);

    // The windows of the sign-in and the welcome guide and preferences, each installed by the
    // part of the application that makes them; a window nobody installs hides its menu entry.
    KCApplicationWindows windows;
    KCSignInWindows::install(windows, {.configuration = configuration,
                                       .createSupportRequest = [&delegate] { delegate->createSupportRequest(); },
                                       .openURL = {}});
    KCGuideWindows::install(windows,
                            {.shell = {.showStatusBarItem = [&delegate](bool show) { delegate->showStatusBarItem(show); },
                                       .hideDockIcon = [&delegate](bool hide) { delegate->hideDockIcon(hide); },
                                       .showMenu = [&delegate](QWidget *at) {
                                           // Pops the menu up just below the widget's bottom-left
                                           // corner, in global coordinates.
                                           delegate->statusBarMenu()->popup(at->mapToGlobal(QPoint(0, at->height())));
                                       }},
                             .helpBase = pages.helpBase,
                             .signInPage = []() -> FKWelcomeGuideViewController * { return KCSignInWindows::createWelcomePage(); }});

    KCLoginItem loginItem(KCLoginItem::launcherBeside(QCoreApplication::applicationDirPath()));
    KCMailClient mailClient;
    // The resolved path of the running binary, read through /proc/self/exe; relaunch starts this
    // exact file even when the start came through a link.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    AppDelegate appDelegate({
        .accounts = accounts,
        .daemon = daemon,
        .center = center,
        .standardDefaults = standardDefaults,
        .timers = KCTimerSource::system(),
        .alerts = alerts,
        .windows = windows,
        .pages = pages,
        .openUrl = openUrl,
        .notifications = &notifications,
        .makeReachability = [] { return KCNetworkReachability::createForSystem(); },
        .loginItem = &loginItem,
        .executablePath = executable,
        .relaunch =
            [&service](const QString &path) {
                // The new instance must find the name free, or it would hand itself to us.
                service.releaseService();
                // The name has already been released. The quit that follows happens even when the
                // new process fails to start.
                if (!QProcess::startDetached(path, {}))
                    KC_APP_LOG(QStringLiteral("Couldn't relaunch %1").arg(path));
                QCoreApplication::quit();
            },
        .terminate = [] { QCoreApplication::quit(); },
        .probeScreenSharing =
            [](QObject *owner, std::function<void(bool)> done) {
                // Probes the port that FKSystemInformation reports for VNC, narrowed to quint16.
                FKPortProbe::probe(quint16(FKSystemInformation::vncListeningPort()), owner, std::move(done));
            },
        .mailClient = &mailClient,
        .reportFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("kovra-connect/reports")),
        .operatingSystem = QStringLiteral("%1 (Linux %2)").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion()),
    });
    // From here on, the service callbacks and the lambdas that capture &delegate can reach the
    // application delegate.
    delegate = &appDelegate;
    // Presence asks the account manager whether the user is signed in each time it needs that
    // state.
    KCDaemonPresence presence({daemon, center, KCTimerSource::system(), [&accounts] { return accounts.isSignedIn(); }});

    // Who is signed in is known once the keyring answered; then the application starts.
    store.load([&] {
        // Launch waits for the keyring's answer. Only after launch is the daemon contacted, and
        // presence is told how the first fetch ended.
        appDelegate.applicationDidFinishLaunching();
        daemon.init([&presence](bool success) { presence.initialFetchEnded(success); });
        // URLs from this start are opened last, once launch has finished.
        if (!urls.isEmpty())
            appDelegate.openURLs(urls);
    });
    // The event loop runs until something calls quit, such as relaunch or terminate.
    return QApplication::exec();
}
