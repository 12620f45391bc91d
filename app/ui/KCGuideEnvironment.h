#pragma once

#include <QUrl>

#include <functional>

class HelperToolClient;
class KCLocalServices;
class KCNotificationCenter;
class KCUserAccountManager;
class QWidget;

// The shell's operations on the tray and the taskbar that Preferences use, handed in as functions
// so the windows here never depend on the shell. Any may be empty: the control that needs it is
// then left out.
struct KCShellOperations {
    // Shows the tray icon (true) or removes it.
    std::function<void(bool show)> showStatusBarItem;
    // Keeps the application out of the taskbar (true) while no window of it is open.
    std::function<void(bool hide)> hideDockIcon;
    // Pops the tray's menu up at the widget.
    std::function<void(QWidget *at)> showMenu;
};

// What the welcome guide, the Enable Screen Sharing window and Preferences work with. The
// references must outlive every window made with them.
struct KCGuideEnvironment {
    HelperToolClient &helper;
    KCUserAccountManager &accounts;
    KCNotificationCenter &center;
    KCLocalServices &services;
    KCShellOperations shell;
    // The maker's help pages: a topic's page is this followed by the topic's name.
    QUrl helpBase;
    // Opens a web page in the browser; QDesktopServices::openUrl unless a test gives another.
    std::function<bool(const QUrl &)> openUrl;
};
