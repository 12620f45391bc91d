#pragma once

#include "KCGuideEnvironment.h"

#include <QUrl>

#include <functional>

struct KCApplicationWindows;
class FKWelcomeGuideViewController;
class FKWelcomeGuideWindowController;
class QWidget;

// The windows of the first run and of the settings, made for the shell: the welcome guide,
// Preferences and the Enable Screen Sharing window.
namespace KCGuideWindows {

// What the windows need from the program besides the shared clients.
struct Context {
    KCShellOperations shell;
    // The maker's help pages (the configuration's HelpBaseURL).
    QUrl helpBase;
    // The guide's sign-in page. Temporary: given here until the sign-in page joins the
    // application; without one the guide has no sign-in page.
    std::function<FKWelcomeGuideViewController *()> signInPage;
};

// Sets the three windows of the shell's set. They use HelperToolClient::shared(),
// KCUserAccountManager::shared() and the default notification centre, which main() sets up
// before it opens any window; until then each maker answers nullptr.
void install(KCApplicationWindows &windows, Context context);

// The makers, for install() and for tests with clients of their own. The guide's pages in order:
// welcome, the sign-in page (when given), services, status check, viewer apps, thank you. Its
// caller keeps it; the other two windows delete themselves when closed.
FKWelcomeGuideWindowController *makeWelcomeGuide(const KCGuideEnvironment &environment, FKWelcomeGuideViewController *signInPage);
QWidget *makePreferencesWindow(const KCGuideEnvironment &environment);
QWidget *makeEnableScreenSharingWindow(const KCGuideEnvironment &environment);

} // namespace KCGuideWindows
