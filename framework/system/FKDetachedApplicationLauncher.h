#pragma once

#include "FKApplicationLauncher.h"

#include <QMap>

// Programs started detached, so that quitting the application leaves them open. Each is held by a
// process file descriptor taken as it starts: terminating it later can never reach another process
// that was given the same process id after ours ended.
class FKDetachedApplicationLauncher final : public FKApplicationLauncher {
public:
    FKDetachedApplicationLauncher() = default;
    ~FKDetachedApplicationLauncher() override;
    FKDetachedApplicationLauncher(const FKDetachedApplicationLauncher &) = delete;
    FKDetachedApplicationLauncher &operator=(const FKDetachedApplicationLauncher &) = delete;

    bool isAvailable(const QString &program) const override;
    std::optional<int> launch(const QString &program, const QStringList &arguments) override;
    void terminate(int id) override;

private:
    int m_nextId = 1;
    QMap<int, int> m_processDescriptors; // id -> pidfd
};
