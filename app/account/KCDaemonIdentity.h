#pragma once

#include <QString>

#include <functional>
#include <optional>

// What the account client needs from the daemon: its machine identifier, which names this
// computer in every request. The helper-tool client provides it.
class KCDaemonIdentity {
public:
    virtual ~KCDaemonIdentity() = default;
    // Asks the daemon for its settings; true when they came. May complete more than once (a late
    // reply after the time-out).
    virtual void fetchSettings(std::function<void(bool success)> completion) = 0;
    virtual std::optional<QString> computerUUID() const = 0;
};
