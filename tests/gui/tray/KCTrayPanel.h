#pragma once

#include "KCFakeStatusNotifierWatcher.h"

// The test process's one fake panel (started by the tray tests' main before any tray icon).
namespace KCTrayPanel {
bool start(const QString &sessionBusAddress, QString *error);
void stop();
KCFakeStatusNotifierWatcher &panel();
} // namespace KCTrayPanel
