/*
 * Builds a port mapper inside the router lab and watches what it does, both through its delegate
 * and in the router's table. The configuration store is made from a fake hostnamed, the system's
 * routing source and an rtnetlink route watch. Both the NAT-PMP/PCP client and the mapper ask it
 * for the gateway each time they need one. create() must run before mapper() or
 * collectDiagnostics() can be used. Every wait helper polls with QTest::qWaitFor, which keeps the
 * event loop running so that queued results and timers are delivered.
 */
#include "KCMapperLabRig.h"

#include "KCDaemonRouterGateway.h"
#include "KCFakeHostnamed.h"
#include "KCRtnetlinkRouteWatch.h"
#include "KCSystemInformationSources.h"

#include <QTest>
#include <gtest/gtest.h>

// mapperTimers is declared before _nat, so it is already constructed when the fake clock is handed
// to the NAT client.
KCMapperLabRig::KCMapperLabRig(NatClock natClock)
    : lab(*KCRouterLab::current())
    , _configuration(std::make_unique<KCLinuxDynamicStore>(std::make_unique<KCFakeHostnamed>(),
          *KCSystemInformationSources::system().routing, std::make_unique<KCRtnetlinkRouteWatch>(), QStringLiteral("/etc")))
    , _nat(std::make_shared<KCNatPmpPcpClient>([this] { return KCDaemonRouterGateway::natGateway(*_configuration); },
          natClock == NatClock::Fake ? static_cast<KCTimerSource &>(mapperTimers) : KCTimerSource::system()))
    , _upnp(std::make_shared<KCMiniUPnPIGDClient>())
{
}

KCMapperLabRig::~KCMapperLabRig() = default;

// A second call replaces the mapper and destroys the previous one. The new mapper shares the same
// clients, store, timers and delegate.
KCDaemonRouterPortMapper &KCMapperLabRig::create()
{
    _mapper = std::make_unique<KCDaemonRouterPortMapper>(&delegate, *_nat, _upnp, store, mapperTimers,
        [this] { return KCDaemonRouterGateway::upnpGatewayAddress(*_configuration); });
    return *_mapper;
}

bool KCMapperLabRig::waitForResults(std::size_t count, std::chrono::milliseconds deadline)
{
    // Counts every result the delegate has recorded since the rig was built, across all mappers it
    // created.
    return QTest::qWaitFor([&] { return delegate.results.size() >= count; }, int(deadline.count()));
}

QStringList KCMapperLabRig::routerMappings(uint16_t externalPort) const
{
    QStringList found;
    // The trailing space keeps port 2345 from matching a line for port 23456.
    const QString tcp = QStringLiteral("TCP %1 ").arg(externalPort);
    const QString udp = QStringLiteral("UDP %1 ").arg(externalPort);
    for (const QString &line : lab.mappings().value_or(QStringList()))
        if (line.startsWith(tcp) || line.startsWith(udp))
            found.append(line);
    return found;
}

bool KCMapperLabRig::routerForwards(uint16_t externalPort) const
{
    const QStringList lines = routerMappings(externalPort);
    const QString target = QStringLiteral(" %1 %2:5900").arg(externalPort).arg(lab.clientAddress().toString());
    bool tcp = false;
    bool udp = false;
    for (const QString &line : lines) {
        tcp |= line.startsWith(QStringLiteral("TCP") + target);
        udp |= line.startsWith(QStringLiteral("UDP") + target);
    }
    return tcp && udp;
}

bool KCMapperLabRig::waitForRouter(const std::function<bool(const QStringList &)> &predicate,
    std::chrono::milliseconds deadline) const
{
    return QTest::qWaitFor([&] { return predicate(lab.mappings().value_or(QStringList{QStringLiteral("?")})); },
        int(deadline.count()));
}

bool KCMapperLabRig::waitUntilRouterForwards(uint16_t externalPort, std::chrono::milliseconds deadline) const
{
    return QTest::qWaitFor([&] { return routerForwards(externalPort); }, int(deadline.count()));
}

bool KCMapperLabRig::waitUntilRouterHasNoMappings() const
{
    return waitForRouter([](const QStringList &table) { return table.isEmpty(); });
}

QVariantMap KCMapperLabRig::collectDiagnostics()
{
    auto received = std::make_shared<std::optional<QVariantMap>>();
    // The shared pointer keeps the slot alive if the callback fires after this method has returned
    // at the 30-second limit. In that case the result is an empty map and a recorded test failure.
    _mapper->collectUPNPIGDDiscoveryDiagnosticsWithCompletion([received](const QVariantMap &d) { *received = d; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received->has_value(); }, 30000));
    return received->value_or(QVariantMap());
}
