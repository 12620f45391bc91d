#pragma once

#include "KCCtlCommand.h"

// kovractl version: kovractl's own version, from the build's constants, and the daemon's.
class KCCtlVersionCommand final : public KCCtlCommand {
public:
    using KCCtlCommand::KCCtlCommand;

protected:
    void start() override;
};
