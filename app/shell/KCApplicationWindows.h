#pragma once

#include "KCError.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class FKWelcomeGuideWindowController;
class QWidget;

// The windows the tray application opens, each made by the part of the application that owns it
// and handed to the shell by main(). A window nobody provides leaves the menu item that would
// open it hidden, so the menu never offers what the application cannot do.
struct KCApplicationWindows {
    // The sign-in window: Apple, Google or e-mail. Made when none is open.
    std::function<QWidget *()> signInWindow;
    // The e-mail and password window.
    std::function<QWidget *()> emailSignInWindow;
    // The welcome guide, made once and kept for the life of the application.
    std::function<FKWelcomeGuideWindowController *()> welcomeGuide;
    // Preferences, made anew each time they are opened.
    std::function<QWidget *()> preferencesWindow;
    // The window that explains how to turn screen sharing on.
    std::function<QWidget *()> enableScreenSharingWindow;
    // Checks the Sign in with Apple callback with the account service: the Apple user identifier,
    // or the error.
    using Validated = std::function<void(const std::optional<QString> &identifier, const std::optional<KCError> &error)>;
    std::function<void(const QUrl &callback, Validated done)> validateSignIn;
};
