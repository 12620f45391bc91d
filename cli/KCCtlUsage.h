#pragma once

#include "KCCtlCommandLine.h"

#include <QString>

#include <optional>

// The help texts of kovractl: the overview, and each command's own.
namespace KCCtlUsage {

QString text(std::optional<KCCtlInvocation::Command> command = std::nullopt);

} // namespace KCCtlUsage
