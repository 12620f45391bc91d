/*
 * Builds the production sources once, as function-local statics, and hands every caller the same
 * KCSystemInformationSources pointing at them. Because the objects are statics, they live until
 * program exit, which meets the struct's rule that the pointers outlive every use. Only the
 * host-name source is defined here; the rest come from their own classes.
 */
#include "KCSystemInformationSources.h"

#include "KCDmCryptDiskEncryption.h"
#include "KCGetifaddrsInterfaceList.h"
#include "KCLinuxSshdSettings.h"
#include "KCNetdbServicesDatabase.h"
#include "KCProcessCommandRunner.h"
#include "KCRtnetlinkRoutingTables.h"
#include "KCSysfsNetworkDevices.h"
#include "KCSysfsPowerSupplies.h"

#include <QSysInfo>

#include <unistd.h>

namespace {

class KernelMachineName final : public KCMachineName {
public:
    QString hostName() const override
    {
        const QString name = QSysInfo::machineHostName();
        // "(none)" is the Linux kernel's placeholder when no host name is set, and it is reported
        // as an empty name.
        return name == QLatin1String("(none)") ? QString() : name;
    }
};

} // namespace

const KCSystemInformationSources &KCSystemInformationSources::system()
{
    // These statics are constructed once, on the first call, and C++ makes that initialisation
    // thread-safe. The declaration order matters: sshd keeps a reference to commands, so commands
    // must be constructed first.
    static const KCGetifaddrsInterfaceList interfaces;
    static const KCRtnetlinkRoutingTables routing;
    static const KCSysfsNetworkDevices networkDevices;
    static const KCNetdbServicesDatabase services;
    static const KCProcessCommandRunner commands;
    // Only root may read the host keys that "sshd -T" insists on loading.
    static const KCLinuxSshdSettings sshd(QStringLiteral("/"), commands, ::geteuid() == 0);
    static const KCDmCryptDiskEncryption diskEncryption;
    static const KCSysfsPowerSupplies powerSupplies;
    static const KernelMachineName machineName;
    // The brace list fills the struct's fields in declaration order, so it must follow that order.
    static const KCSystemInformationSources sources{&interfaces, &routing,        &networkDevices, &services,
                                                    &sshd,       &diskEncryption, &powerSupplies,  &machineName};
    return sources;
}
