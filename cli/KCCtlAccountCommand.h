#pragma once

#include "KCCtlCommand.h"

#include <QVariantMap>

class KCCtlAccountSession;

// kovractl account: who is signed in and how, whether the account is verified, its two-factor
// preference, and what the account service says about the account and this computer.
class KCCtlAccountCommand final : public KCCtlCommand {
public:
    KCCtlAccountCommand(KCCtlContext context, KCCtlAccountSession &session);

protected:
    void start() override;

private:
    void report(qint64 accountStatus, const std::optional<QVariantMap> &computer, const std::optional<KCError> &computerError);

    KCCtlAccountSession &_session;
};
