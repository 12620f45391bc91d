#pragma once

#include <QUrl>

#include <functional>

class KCGoogleSignIn;
class KCNotificationCenter;
class KCSignInWithApple;
class KCUserAccountManager;

// What the sign-in windows work with: the account client and the application's notifications,
// the two browser sign-ins (one of each per process, shared by every window), the account web
// pages, how a URL is opened, and the shell's support request.
struct KCSignInContext {
    KCUserAccountManager &accounts;
    KCNotificationCenter &center;
    KCSignInWithApple &apple;
    KCGoogleSignIn &google;
    QUrl createAccountPage;
    QUrl resetPasswordPage;
    // Opens a web page in the browser; false when it could not.
    std::function<bool(const QUrl &url)> openURL;
    // The shell's support request (the report and the request window); empty: not offered.
    std::function<void()> createSupportRequest;
};
