#pragma once

#include "KCMachineConfiguration.h"

#include <QUrl>

#include <functional>

struct KCApplicationWindows;
class KCNotificationCenter;
class KCUserAccountManager;
class QWidget;
class WelcomeKovraConnectViewControler;

// The sign-in windows as the shell opens them. main() calls install() once, after the account
// client is set up:
//
//     KCSignInWindows::install(windows, {configuration, [&delegate] { delegate.createSupportRequest(); }});
//
// It fills the sign-in window, the e-mail window and the Sign in with Apple callback's
// validation; the welcome guide takes its sign-in page from createWelcomePage().
namespace KCSignInWindows {

struct Environment {
    // The service's origin (Sign in with Apple), the account pages and the Google client.
    KCMachineConfiguration configuration;
    // The shell's support request; empty: the code sheet offers no support.
    std::function<void()> createSupportRequest;
    // Opens web pages in the browser; QDesktopServices::openUrl when empty.
    std::function<bool(const QUrl &url)> openURL;
    // The account client and the notifications; the process's shared ones when none is given.
    KCUserAccountManager *accounts = nullptr;
    KCNotificationCenter *center = nullptr;
};

void install(KCApplicationWindows &windows, Environment environment);

// The sign-in page of the welcome guide; none before install().
WelcomeKovraConnectViewControler *createWelcomePage(QWidget *parent = nullptr);

} // namespace KCSignInWindows
