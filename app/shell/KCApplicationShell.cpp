/*
 * Passes each window's request to the shared application delegate, and does nothing when none
 * exists.
 */
#include "KCApplicationShell.h"

#include "AppDelegate.h"

#include <QCursor>
#include <QMenu>

namespace KCApplicationShell {

void windowWillShow(QWidget *window)
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->windowWillShow(window);
}

void createSupportRequest()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->createSupportRequest();
}

void popUpStatusMenu()
{
    // The tray menu opens at the mouse pointer's current position.
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->statusBarMenu()->popup(QCursor::pos());
}

void showStatusBarItem(bool show)
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->showStatusBarItem(show);
}

void hideDockIcon(bool hide)
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->hideDockIcon(hide);
}

} // namespace KCApplicationShell
