#include "KCDNSServiceError.h"
#include "KCDaemonRouterPortMapperFactory.h"
#include "KCDaemonTestBed.h"
#include "KCFakeAccountService.h"
#include "KCHTTPUtils.h"
#include "KCLogCapture.h"
#include "KCMapperLabRig.h"
#include "KCNATLease.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

// A router that stops answering after a good mapping, against the lab's miniupnpd: first the
// port mapper alone, then the daemon's application object with the real mappers. Each suite runs
// in a lab of its own, since the router keeps the rules a test adds.

namespace {

using namespace std::chrono_literals;

const QString NatPmpPcp = QStringLiteral("udp dport 5351");
const QString Discovery = QStringLiteral("udp dport 1900");
const QString IGDControl = QStringLiteral("tcp dport 5000");

// Makes the router drop what reaches it on some ports, as a router whose service hangs would,
// and counts what it dropped.
class RouterDrop {
public:
    explicit RouterDrop(const KCRouterLab &lab)
        : _lab(lab)
    {
    }
    ~RouterDrop() { lift(); }

    bool drop(const QStringList &matches)
    {
        if (!_active
            && !(_lab.routerExec({QStringLiteral("nft"), QStringLiteral("add table inet kcfault")})
                 && _lab.routerExec({QStringLiteral("nft"),
                                     QStringLiteral("add chain inet kcfault input { type filter hook input priority -10 ; policy accept ; }")})))
            return false;
        _active = true;
        for (const QString &match : matches) {
            if (!_lab.routerExec({QStringLiteral("nft"), QStringLiteral("add rule inet kcfault input %1 counter drop").arg(match)}))
                return false;
        }
        return true;
    }
    bool lift()
    {
        if (!_active)
            return true;
        _active = false;
        return _lab.routerExec({QStringLiteral("nft"), QStringLiteral("delete table inet kcfault")});
    }
    qint64 dropped() const
    {
        QByteArray table;
        if (!_lab.routerExec({QStringLiteral("nft"), QStringLiteral("list table inet kcfault")}, &table))
            return -1;
        qint64 packets = 0;
        static const QRegularExpression counter(QStringLiteral("counter packets (\\d+)"));
        for (auto it = counter.globalMatch(QString::fromUtf8(table)); it.hasNext();)
            packets += it.next().captured(1).toLongLong();
        return packets;
    }

private:
    const KCRouterLab &_lab;
    bool _active = false;
};

uint32_t labExternalAddress(const KCRouterLab &lab)
{
    return *KCIPv4Address::parse(lab.externalAddress().toString().toLatin1());
}

} // namespace

// full, with the NAT-PMP/PCP client on the mapper's fake clock.
TEST(MapperLabNatPmpLost, UnansweredRenewalsEndTheLeaseAndTheMapperTakesItsOneUPnPFallback)
{
    KC_MAPPER_LAB_RIG(rig, KCMapperLabRig::NatClock::Fake);
    KCLogCapture log;
    rig.create().tryMappingPort(5900);
    ASSERT_TRUE(rig.waitForResults(1));
    const KCMapperResult mapped = rig.results()[0];
    ASSERT_EQ(mapped.code, 0) << KCDNSServiceError::name(mapped.code).toStdString();
    ASSERT_EQ(rig.mapper().portMappingBackendName(), QStringLiteral("natpmp-pcp"));
    ASSERT_GT(mapped.ttl, 0u);

    RouterDrop drop(rig.lab);
    ASSERT_TRUE(drop.drop({NatPmpPcp}));
    // Renewals go out from half the lease on and are lost; the mapping stands until the lease ends.
    rig.mapperTimers.advance(std::chrono::seconds(mapped.ttl) - 1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drop.dropped() >= 4; }, 30000)) << drop.dropped();
    EXPECT_EQ(rig.results().size(), 1u);
    EXPECT_FALSE(rig.mapper().isWorking());

    // It ends when the lease does, or one renewal spacing after the last unanswered renewal.
    rig.mapperTimers.advance(KCNATLease::MinimumRenewalSpacing);
    ASSERT_TRUE(rig.waitForResults(2)) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ran out without a renewal")));
    EXPECT_TRUE(log.contains(QStringLiteral("Port mapping attempt failed with Apple API status %1. Falling back to miniupnpc.")
                                 .arg(KCDNSServiceError::Timeout)));
    const KCMapperResult fallback = rig.results()[1];
    EXPECT_EQ(fallback.code, 0) << KCDNSServiceError::name(fallback.code).toStdString();
    EXPECT_EQ(fallback.externalPort, mapped.externalPort) << "the same public port is asked for again";
    EXPECT_EQ(fallback.externalAddress, labExternalAddress(rig.lab));
    EXPECT_EQ(rig.mapper().portMappingBackendName(), QStringLiteral("miniupnpc"));
    EXPECT_TRUE(rig.waitUntilRouterForwards(mapped.externalPort)) << rig.lab.mappings().value_or(QStringList()).join(u'\n').toStdString();

    // With UPnP gone as well, the ten-minute check finds no router and starts a new attempt:
    // NAT-PMP/PCP first (it gives up 1.75 seconds in), then that attempt's one UPnP fallback,
    // whose failure is reported.
    ASSERT_TRUE(drop.drop({Discovery, IGDControl}));
    rig.mapperTimers.advance(KCDaemonRouterPortMapper::upnpVerificationInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("miniupnpc mapping verification failed")); }, 30000));
    EXPECT_EQ(rig.results().size(), 2u);
    rig.mapperTimers.advance(2s);
    ASSERT_TRUE(rig.waitForResults(3));
    EXPECT_EQ(log.count(QStringLiteral("Falling back to miniupnpc.")), 2);
    EXPECT_NE(rig.results()[2].code, 0);
    EXPECT_EQ(rig.results()[2].externalPort, 0);
    EXPECT_FALSE(rig.mapper().isWorking());

    ASSERT_TRUE(drop.lift());
    rig.mapper().close();
}

// full: the daemon's application object with the real mappers in the lab. Everything else is
// faked, the account service is the fake on the client's own loopback, and every delay (the
// mappers', the NAT-PMP/PCP client's, the retries', the updates' time-outs) runs on one fake clock.
TEST(OrchestrationLabRouterLost, FailuresAreRetriedOnTheBackOffUntilTheRouterAnswersAgain)
{
    KC_MAPPER_LAB_RIG(rig);
    KCDaemonTestBed bed;
    KCLogCapture log;
    KCFakeAccountService service;
    ASSERT_TRUE(service.listen());
    KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
    const auto factory = KCDaemonRouterPortMapperFactory::createSystemFactory(rig.configuration(), bed.store, bed.timers);
    KCDaemonEnvironment environment = bed.environment();
    environment.portMapperFactory = factory.get();
    const QString account = QStringLiteral("alice@example.com");
    bed.addAccount(account, QStringLiteral("pw"));
    auto daemon = std::make_unique<KCDaemonApplicationMain>(environment);
    const auto updatesAnswered = [&](int count) {
        return QTest::qWaitFor([&] { return bed.client.eventCount(QStringLiteral("Update sent: ")) >= count; }, 30000);
    };
    const auto retryAnnounced = [&](int seconds) {
        return QTest::qWaitFor([&] { return bed.client.eventCount(QStringLiteral("Retrying in %1 seconds").arg(seconds)) == 1; }, 30000);
    };
    const QString attempt = QStringLiteral("Applying port mapping for %1 to: 5900 in auto mode").arg(account);

    ASSERT_TRUE(updatesAnswered(1));
    ASSERT_EQ(daemon->portMappingStatus(), KCDaemonStatusPortMappingSuccessful);
    const KCDaemonPortMapper *first = daemon->kcServices().at(account).portMapper();
    const uint32_t lease = first->ttl();
    ASSERT_GT(lease, 0u);
    // The update asked the router to describe itself; the description changes what the next
    // update says, so that one goes out too. Both before the router goes quiet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->upnpIGDDiscoveryDiagnostics().isEmpty(); }, 30000));
    ASSERT_TRUE(updatesAnswered(2));

    // The router stops answering anything about port mapping: the lease runs out, the one UPnP
    // fallback finds no router, and a refresh follows 30 seconds later.
    RouterDrop drop(rig.lab);
    ASSERT_TRUE(drop.drop({NatPmpPcp, Discovery, IGDControl}));
    bed.timers.advance(std::chrono::seconds(lease) + KCNATLease::MinimumRenewalSpacing);
    ASSERT_TRUE(retryAnnounced(30)) << bed.client.events.join(u'\n').toStdString() << log.lines().join(u'\n').toStdString();
    EXPECT_NE(daemon->portMappingStatus(), KCDaemonStatusPortMappingSuccessful);
    EXPECT_EQ(daemon->portMappingRetryAttempt(), 1u);
    ASSERT_TRUE(updatesAnswered(3));
    EXPECT_EQ(service.requests(QStringLiteral("/computer/update.php")).last().field(QStringLiteral("lastMappingStatus")),
              daemon->portMappingStatus());

    // The refresh fails the same way (NAT-PMP/PCP gives up 1.75 seconds in): 60 seconds next.
    const int attemptsBefore = bed.client.eventCount(attempt);
    bed.timers.advance(30s - 1ms);
    EXPECT_EQ(bed.client.eventCount(attempt), attemptsBefore);
    bed.timers.advance(1ms);
    EXPECT_EQ(bed.client.eventCount(attempt), attemptsBefore + 1);
    bed.timers.advance(2s);
    ASSERT_TRUE(retryAnnounced(60)) << bed.client.events.join(u'\n').toStdString();
    EXPECT_EQ(daemon->portMappingRetryAttempt(), 2u);

    // Nothing changed since the last update, so none is sent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bed.client.eventCount(QStringLiteral("No changes detected so not sending update...")) == 1; }, 30000));

    // The router answers again: the next refresh maps a port again, and the back-off starts
    // over. (A failed result forgot the preferred port, so a new one is drawn.)
    ASSERT_TRUE(drop.lift());
    bed.timers.advance(60s);
    EXPECT_EQ(bed.client.eventCount(attempt), attemptsBefore + 2);
    ASSERT_TRUE(updatesAnswered(4)) << bed.client.events.join(u'\n').toStdString();
    EXPECT_EQ(daemon->portMappingStatus(), KCDaemonStatusPortMappingSuccessful);
    EXPECT_EQ(daemon->portMappingRetryAttempt(), 0u);
    const KCDaemonPortMapper *mapper = daemon->kcServices().at(account).portMapper();
    EXPECT_EQ(mapper->portMappingBackendName(), QStringLiteral("natpmp-pcp"));
    const uint16_t again = mapper->externalPort();
    EXPECT_TRUE(rig.routerForwards(again)) << rig.lab.mappings().value_or(QStringList()).join(u'\n').toStdString();
    EXPECT_EQ(service.requests(QStringLiteral("/computer/update.php")).last().dictionaryField(QStringLiteral("KCServicePort")),
              (QList<KCFakeRecordedRequest::Field>{{account, QString::number(again)}}));

    // Leaving, the daemon removes its mapping. (The first one's removal was lost with the rest:
    // the router lets it expire with its lease.)
    daemon.reset();
    EXPECT_TRUE(rig.waitForRouter([&](const QStringList &) { return rig.routerMappings(again).isEmpty(); }))
        << rig.lab.mappings().value_or(QStringList()).join(u'\n').toStdString();
    KCHTTPUtils::setAccountServiceBaseURL(QString());
}
