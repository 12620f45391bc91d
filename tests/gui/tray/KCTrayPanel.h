#pragma once

#include "KCFakeStatusNotifierWatcher.h"

// The test process's one fake panel (started by the tray tests' main before any tray icon).
namespace KCTrayPanel {
bool start(const QString &sessionBusAddress, QString *error);
void stop();
// The panel ends and a new one starts on the same bus, as when the desktop's panel restarts.
bool restart(QString *error);
KCFakeStatusNotifierWatcher &panel();
} // namespace KCTrayPanel
