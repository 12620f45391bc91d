/*
 * A top-level window that holds the Preferences tabs and deletes itself when closed. A close
 * request first asks each KCTabViewController tab to apply its settings, and the close event is
 * ignored if any tab refuses. A deliberate show reports the window to the shell, centres it the
 * first time, and brings it to the front.
 */
#include "PreferencesWindowController.h"

#include "KCGuideEnvironment.h"
#include "KCGuideStyle.h"
#include "KCTabViewController.h"
#include "PreferencesViewController.h"

#include <QCloseEvent>
#include <QVBoxLayout>

PreferencesWindowController::PreferencesWindowController(const KCGuideEnvironment &environment, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , _tabs(new PreferencesViewController(environment, this))
    , _hideDockIcon(environment.shell.hideDockIcon)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(_tabs);
}

PreferencesWindowController::~PreferencesWindowController() = default;

bool PreferencesWindowController::windowShouldClose()
{
    for (int i = 0; i < _tabs->count(); ++i) {
        // Tabs that are not KCTabViewController count as accepting; once one tab refuses, the
        // later tabs are not asked.
        if (auto *tab = qobject_cast<KCTabViewController *>(_tabs->widget(i)); tab && !tab->applySettings())
            return false;
    }
    return true;
}

void PreferencesWindowController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows sent by the window system leave the position, the shell callback and focus alone.
    if (event->spontaneous())
        return;
    // A window of the application is open: it shows in the taskbar meanwhile.
    if (_hideDockIcon)
        _hideDockIcon(false);
    // Only the first show centres the window; later shows keep wherever the user moved it.
    if (!_placed) {
        _placed = true;
        KCGuideStyle::centreOnScreen(this);
    }
    raise();
    activateWindow();
}

void PreferencesWindowController::closeEvent(QCloseEvent *event)
{
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
