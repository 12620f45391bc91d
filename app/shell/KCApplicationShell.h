#pragma once

class QWidget;

// What the application's windows ask of the shell, without knowing it: the sign-in, guide and
// preferences windows call these, and they do nothing when no shell runs (a window tested alone).
namespace KCApplicationShell {

// A window of the application is about to appear: it gets the taskbar entry the user chose
// (the application shows in the taskbar while a window of it is open).
void windowWillShow(QWidget *window);
// The verification-code view's "contact support".
void createSupportRequest();
// The Preferences window's show-menu button: the tray menu at the mouse.
void popUpStatusMenu();
// The Preferences window's check boxes.
void showStatusBarItem(bool show);
void hideDockIcon(bool hide);

} // namespace KCApplicationShell
