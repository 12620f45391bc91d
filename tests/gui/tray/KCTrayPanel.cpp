#include "KCTrayPanel.h"

#include <memory>

namespace {
std::unique_ptr<KCFakeStatusNotifierWatcher> thePanel;
}

namespace KCTrayPanel {

bool start(const QString &sessionBusAddress, QString *error)
{
    thePanel = std::make_unique<KCFakeStatusNotifierWatcher>(sessionBusAddress);
    return thePanel->start(error);
}

void stop()
{
    thePanel.reset();
}

KCFakeStatusNotifierWatcher &panel()
{
    return *thePanel;
}

} // namespace KCTrayPanel
