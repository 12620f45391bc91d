#include "FKTaskbarPolicy.h"

#include "FKSystemInformation.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

FKTaskbarPolicy::Policy currentPolicy = FKTaskbarPolicy::Policy::Regular;

// Set on the windows this policy made tool windows, so that only they become regular again.
constexpr char madeToolWindow[] = "FKTaskbarPolicyToolWindow";

void setWindowType(QWidget *window, Qt::WindowType type)
{
    const bool wasVisible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | type);
    // Changing the type hides the window.
    if (wasVisible) {
        window->setGeometry(geometry);
        window->show();
    }
}

} // namespace

FKTaskbarPolicy::Policy FKTaskbarPolicy::policy()
{
    return currentPolicy;
}

void FKTaskbarPolicy::setPolicy(Policy policy)
{
    currentPolicy = policy;
    for (QWidget *window : QApplication::topLevelWidgets())
        apply(window);
}

void FKTaskbarPolicy::apply(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const Qt::WindowType type = window->windowType();
    const bool ours = window->property(madeToolWindow).toBool();
    if (currentPolicy == Policy::Accessory && type == Qt::Window) {
        window->setProperty(madeToolWindow, true);
        setWindowType(window, Qt::Tool);
    } else if (currentPolicy == Policy::Regular && type == Qt::Tool && ours) {
        window->setProperty(madeToolWindow, QVariant());
        setWindowType(window, Qt::Window);
    }
}

void FKTaskbarPolicy::hideDockIcon(bool, const KCDefaultsStore &standardDefaults)
{
    if (!FKSystemInformation::shoudDockIconBeHidden(standardDefaults)) {
        setPolicy(Policy::Regular);
        return;
    }
    QWidget *active = QApplication::activeWindow();
    setPolicy(Policy::Accessory);
    // Shown again as a tool window, the active window goes to the front once the change is done.
    QTimer::singleShot(0, qApp, [window = QPointer<QWidget>(active)] {
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    });
}
