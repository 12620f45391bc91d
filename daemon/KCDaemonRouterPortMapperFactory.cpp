/*
 * Builds the daemon's port mappers for the real router from one shared set of parts: the
 * NAT-PMP/PCP service, the UPnP client, the settings store, the timer source, the gateway provider
 * and one port-holders table. Each createPortMapper call hands all of these to a new mapper, so
 * every mapper the factory makes sees the same holders.
 */
#include "KCDaemonRouterPortMapperFactory.h"

#include "KCDaemonRouterGateway.h"
#include "KCMiniUPnPIGDClient.h"
#include "KCNatPmpPcpClient.h"

KCDaemonRouterPortMapperFactory::KCDaemonRouterPortMapperFactory(std::shared_ptr<KCNATPortMappingService> natService,
    std::shared_ptr<KCUPnPIGDClient> upnpClient, KCDefaultsStore &store, KCTimerSource &timers,
    KCDaemonRouterPortMapper::GatewayProvider gateway)
    : _natService(std::move(natService))
    , _upnpClient(std::move(upnpClient))
    , _store(store)
    , _timers(timers)
    , _gateway(std::move(gateway))
{
}

std::unique_ptr<KCDaemonRouterPortMapperFactory> KCDaemonRouterPortMapperFactory::createSystemFactory(
    const KCDynamicStore &configuration, KCDefaultsStore &store, KCTimerSource &timers)
{
    // Both lambdas capture the configuration store by reference and read it on every call, so each
    // gateway lookup reflects the route at that moment; the store must outlive every mapper.
    auto natService = std::make_shared<KCNatPmpPcpClient>(
        [&configuration] { return KCDaemonRouterGateway::natGateway(configuration); }, timers);
    return std::make_unique<KCDaemonRouterPortMapperFactory>(std::move(natService),
        std::make_shared<KCMiniUPnPIGDClient>(), store, timers,
        [&configuration] { return KCDaemonRouterGateway::upnpGatewayAddress(configuration); });
}

std::unique_ptr<KCDaemonPortMapper> KCDaemonRouterPortMapperFactory::createPortMapper(
    KCDaemonPortMapperDelegate *delegate)
{
    // Passing the factory's own holders rather than the constructor's default gives mappers that
    // follow one another on a port a common record, so one mapper cannot delete a mapping a newer
    // one holds.
    return std::make_unique<KCDaemonRouterPortMapper>(delegate, *_natService, _upnpClient, _store, _timers, _gateway,
        _upnpPortHolders);
}
