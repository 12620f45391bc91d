#pragma once

#include "KCCtlCommand.h"

// kovractl add-account NAME: hands the account and its password to the daemon, which stores it
// and starts forwarding the port for it.
class KCCtlAddAccountCommand final : public KCCtlCommand {
public:
    KCCtlAddAccountCommand(KCCtlContext context, QString account, QString password);

protected:
    void start() override;

private:
    QString _account;
    QString _password;
};
