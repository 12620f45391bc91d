/*
 * Holds the process's one fake status-notifier watcher together with its bus address, so restart
 * can replace it on the same bus. panel() dereferences it unchecked, so start must run first.
 */
#include "KCTrayPanel.h"

#include <memory>

namespace {
std::unique_ptr<KCFakeStatusNotifierWatcher> thePanel;
QString theAddress;
}

namespace KCTrayPanel {

bool start(const QString &sessionBusAddress, QString *error)
{
    theAddress = sessionBusAddress;
    thePanel = std::make_unique<KCFakeStatusNotifierWatcher>(sessionBusAddress);
    return thePanel->start(error);
}

void stop()
{
    thePanel.reset();
}

bool restart(QString *error)
{
    thePanel.reset();
    return start(theAddress, error);
}

KCFakeStatusNotifierWatcher &panel()
{
    return *thePanel;
}

} // namespace KCTrayPanel
