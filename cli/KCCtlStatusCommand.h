#pragma once

#include "KCCtlCommand.h"

// kovractl status: the daemon's status in words, or its status dictionary as JSON.
class KCCtlStatusCommand final : public KCCtlCommand {
public:
    // The account service of the machine's configuration, shown with the text; may be empty.
    KCCtlStatusCommand(KCCtlContext context, QString accountService);

protected:
    void start() override;

private:
    QString _accountService;
};
