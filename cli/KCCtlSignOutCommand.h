#pragma once

#include "KCCtlCommand.h"

class KCCtlAccountSession;

// kovractl sign-out [--all-devices]: signs the account out of the service and, for this
// computer, takes it back from the daemon, which removes the router's mapping.
class KCCtlSignOutCommand final : public KCCtlCommand {
public:
    KCCtlSignOutCommand(KCCtlContext context, KCCtlAccountSession &session, bool allDevices);

protected:
    void start() override;

private:
    void signedOut(const QString &account, bool success, const std::optional<KCError> &error, bool answered);
    void report(const QString &account, bool daemonReleased);

    KCCtlAccountSession &_session;
    bool _allDevices;
};
