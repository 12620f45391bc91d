/*
 * Builds this machine's sources once, on first use; the runner is static, so its pointer stays
 * valid.
 */
#include "FKSystemSources.h"

#include "KCProcessCommandRunner.h"

const FKSystemSources &FKSystemSources::thisMachine()
{
    static const KCProcessCommandRunner commands;
    static const FKSystemSources sources{KCSystemInformationSources::system(), QStringLiteral("/"), &commands};
    return sources;
}
