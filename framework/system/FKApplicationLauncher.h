#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Starts desktop programs on their own (they outlive us) and can end one of them later.
class FKApplicationLauncher {
public:
    virtual ~FKApplicationLauncher() = default;

    // Whether the program is installed (found on PATH, or an executable path).
    virtual bool isAvailable(const QString &program) const = 0;
    // Starts the program; an id for terminate(), or none when it could not be started.
    virtual std::optional<int> launch(const QString &program, const QStringList &arguments) = 0;
    // Asks the program started as `id` to quit if it still runs, and forgets it.
    virtual void terminate(int id) = 0;
};
