#pragma once

#include "KCCtlCommand.h"

// kovractl remove-account NAME: the daemon signs this computer out of the account, forgets it
// and stops forwarding its port.
class KCCtlRemoveAccountCommand final : public KCCtlCommand {
public:
    KCCtlRemoveAccountCommand(KCCtlContext context, QString account);

protected:
    void start() override;

private:
    QString _account;
};
