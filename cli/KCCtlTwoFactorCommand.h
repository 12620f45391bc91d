#pragma once

#include "KCCtlCommand.h"

class KCCtlAccountSession;

// kovractl two-factor on|off: changes whether the account asks for a code at sign-in. The
// service may answer that the account must sign in again; then it is signed out here too.
class KCCtlTwoFactorCommand final : public KCCtlCommand {
public:
    KCCtlTwoFactorCommand(KCCtlContext context, KCCtlAccountSession &session, bool wanted);

protected:
    void start() override;

private:
    void changed(bool success, const std::optional<KCError> &error);

    KCCtlAccountSession &_session;
    bool _wanted;
    bool _signingOut = false;
};
