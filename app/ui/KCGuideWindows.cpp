/*
 * Builds the welcome guide, Preferences and the Enable Screen Sharing window from a
 * KCGuideEnvironment. install() stores lazy makers for them in the shell's window set. Each maker
 * fetches the shared helper and account clients first, and gives nullptr while either is missing.
 * The guide is kept through a shared QPointer, so repeated calls return the same window until it
 * is destroyed, and the next call then builds a new one. The other two windows are created afresh
 * on every call.
 */
#include "KCGuideWindows.h"

#include "ClientAppsViewController.h"
#include "EnableScreenSharingView.h"
#include "FKWelcomeGuideWindowController.h"
#include "HelperToolClient.h"
#include "KCApplicationWindows.h"
#include "KCLocalServices.h"
#include "KCNotificationCenter.h"
#include "KCUserAccountManager.h"
#include "PreferencesWindowController.h"
#include "ThankYouViewController.h"
#include "WelcomeCheckViewController.h"
#include "WelcomeServicesViewController.h"
#include "WelcomeToKovraConnectViewController.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>

namespace {

const QString ViewerAppsTopic = QStringLiteral("viewer-apps");
const QSize guideSize(600, 430);

// Supplies a browser opener when none is given, so pages can call openUrl without checking it.
KCGuideEnvironment withDefaults(KCGuideEnvironment environment)
{
    if (!environment.openUrl)
        environment.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return environment;
}

} // namespace

namespace KCGuideWindows {

FKWelcomeGuideWindowController *makeWelcomeGuide(const KCGuideEnvironment &given, FKWelcomeGuideViewController *signInPage)
{
    const KCGuideEnvironment environment = withDefaults(given);
    auto *guide = new FKWelcomeGuideWindowController;
    guide->setWindowTitle(qtTrId("WG_WINDOW_TITLE"));
    guide->resize(guideSize);
    QList<QWidget *> pages{new WelcomeToKovraConnectViewController};
    if (signInPage)
        pages.append(signInPage);
    pages.append(new WelcomeServicesViewController(environment.helper, environment.services));
    pages.append(new WelcomeCheckViewController(environment.helper, environment.center, environment.services, environment.helpBase,
                                                environment.openUrl));
    // resolved() keeps the base's last path segment only when it ends in "/". With a base path
    // "/docs/" the page is "/docs/viewer-apps", but with "/docs" it becomes "/viewer-apps".
    pages.append(new ClientAppsViewController(environment.helpBase.resolved(QUrl(ViewerAppsTopic)), environment.openUrl));
    pages.append(new ThankYouViewController);
    guide->setViewControllers(pages);
    return guide;
}

QWidget *makePreferencesWindow(const KCGuideEnvironment &environment)
{
    return new PreferencesWindowController(withDefaults(environment));
}

QWidget *makeEnableScreenSharingWindow(const KCGuideEnvironment &environment)
{
    auto *window = new EnableScreenSharingView(environment.helper, environment.center, environment.services);
    // Qt deletes the window once it is closed, so the caller does not own it afterwards.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

void install(KCApplicationWindows &windows, Context context)
{
    // One watcher of the local servers for every window, living as long as the application.
    auto *services = new KCLocalServices(FKSystemSources::thisMachine(), QCoreApplication::instance());
    // The environment is rebuilt on each call because shared() may still answer null before the
    // clients exist. The shell operations and help base are copied from the context, which is
    // captured by value.
    const auto environment = [services, context]() -> std::optional<KCGuideEnvironment> {
        HelperToolClient *helper = HelperToolClient::shared();
        KCUserAccountManager *accounts = KCUserAccountManager::shared();
        if (!helper || !accounts)
            return std::nullopt;
        // openUrl is left empty here; withDefaults() fills it for the guide and Preferences.
        return KCGuideEnvironment{*helper, *accounts, KCNotificationCenter::defaultCenter(), *services, context.shell, context.helpBase, {}};
    };
    auto guide = std::make_shared<QPointer<FKWelcomeGuideWindowController>>();
    windows.welcomeGuide = [environment, guide, signInPage = context.signInPage]() -> FKWelcomeGuideWindowController * {
        // A null QPointer means either no guide yet or the last one was deleted. The shared
        // pointer lets every copy of this lambda see the same guide.
        if (!*guide) {
            if (const auto env = environment())
                *guide = makeWelcomeGuide(*env, signInPage ? signInPage() : nullptr);
        }
        return *guide;
    };
    windows.preferencesWindow = [environment]() -> QWidget * {
        const auto env = environment();
        return env ? makePreferencesWindow(*env) : nullptr;
    };
    windows.enableScreenSharingWindow = [environment]() -> QWidget * {
        const auto env = environment();
        return env ? makeEnableScreenSharingWindow(*env) : nullptr;
    };
}

} // namespace KCGuideWindows
