/*
 * Sets up the process's sign-in windows. install replaces any earlier Installation with one
 * parented to the application object, which owns the two browser sign-ins, and fills the
 * KCApplicationWindows hooks. Each window factory, and createWelcomePage, asks the current
 * Installation for a KCSignInContext when called, so they return null when nothing is installed or
 * there is no account client. validateSignIn passes callbacks to the installed Apple sign-in, or
 * answers with an unknown error.
 */
#include "KCSignInWindows.h"

#include "AuthenticationError.h"
#include "KCApplicationWindows.h"
#include "KCGoogleSignIn.h"
#include "KCNotificationCenter.h"
#include "KCSignInContext.h"
#include "KCSignInWithApple.h"
#include "KCUserAccountManager.h"
#include "SignInView.h"
#include "ViewController.h"
#include "WelcomeKovraConnectViewControler.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>

namespace {

// The two browser sign-ins of the process and what the windows are made with; it lives as long
// as the application object.
class Installation final : public QObject {
public:
    // env is declared before apple and google, so it is already moved in when their initialisers
    // read it.
    explicit Installation(KCSignInWindows::Environment environment)
        : QObject(QCoreApplication::instance())
        , env(std::move(environment))
        , apple({env.configuration.serviceOrigin(), env.openURL}, this)
        , google({KCGoogleSignIn::Configuration::from(env.configuration), env.openURL}, this)
    {
    }

    // None while the process has no account client.
    std::optional<KCSignInContext> context()
    {
        // An account client given in the environment wins over the shared one.
        KCUserAccountManager *accounts = env.accounts ? env.accounts : KCUserAccountManager::shared();
        if (!accounts)
            return std::nullopt;
        KCNotificationCenter &center = env.center ? *env.center : KCNotificationCenter::defaultCenter();
        const auto &application = env.configuration.application();
        return KCSignInContext{*accounts, center, apple, google, application.createAccount, application.resetPassword, env.openURL,
                               env.createSupportRequest};
    }

    KCSignInWindows::Environment env;
    KCSignInWithApple apple;
    KCGoogleSignIn google;
};

QPointer<Installation> &installation()
{
    // A QPointer, so it reads null once the application object has deleted the Installation, and
    // the hooks then return null.
    static QPointer<Installation> current;
    return current;
}

template <typename Window>
QWidget *makeWindow()
{
    if (!installation())
        return nullptr;
    const auto context = installation()->context();
    if (!context)
        return nullptr;
    auto *window = new Window(*context);
    // The window deletes itself when closed, so callers of the factories never delete it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

} // namespace

namespace KCSignInWindows {

void install(KCApplicationWindows &windows, Environment environment)
{
    // The default is set before the Installation is built, so both sign-ins receive the same
    // opener.
    if (!environment.openURL)
        environment.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The old Installation and its two sign-ins go before the new one exists, so one pair of
    // sign-ins lives at a time.
    delete installation().data();
    installation() = new Installation(std::move(environment));
    windows.signInWindow = [] { return makeWindow<SignInView>(); };
    windows.emailSignInWindow = [] { return makeWindow<ViewController>(); };
    windows.validateSignIn = [](const QUrl &callback, KCApplicationWindows::Validated done) {
        if (!installation()) {
            done(std::nullopt, AuthenticationErrors::make(AuthenticationError::unknownError, QStringLiteral("sign-in is not set up")));
            return;
        }
        installation()->apple.validateSignIn(callback, std::move(done));
    };
}

WelcomeKovraConnectViewControler *createWelcomePage(QWidget *parent)
{
    if (!installation())
        return nullptr;
    const auto context = installation()->context();
    return context ? new WelcomeKovraConnectViewControler(*context, parent) : nullptr;
}

} // namespace KCSignInWindows
