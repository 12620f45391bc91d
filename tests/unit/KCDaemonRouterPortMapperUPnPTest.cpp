/*
 * Drives the router port mapper down its UPnP path, with the system path made to fail, a fake UPnP
 * gateway client shared with the worker thread, fake timers and a settings store. Each test builds
 * a UPnPRig, asks for 5900, and checks what reaches the delegate and what calls the fake gateway
 * records. The gateway's hold and release let a test freeze a UPnP job at the router and act on
 * the mapper meanwhile: close, destroy, start a newer attempt or ask for diagnostics. Verification
 * runs every 600 seconds of fake time, and each mapper's removals can be awaited through a
 * callback.
 */
#include "KCDNSServiceError.h"
#include "KCLogCapture.h"
#include "KCRouterPortMapperRig.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using Rig = KCRouterPortMapperRig;
using Fake = KCFakeUPnPIGDClient;
using namespace std::chrono_literals;
const QString kLastMappedPort = QStringLiteral("lastMappedPort");
const uint32_t kPublic = ipv4("203.0.113.7");
// The TCP lookup that each periodic verification makes for the stored port 23456.
const QString kVerifyTCP = QStringLiteral("GetSpecificPortMappingEntry TCP 23456");

// A mapper whose attempts take the UPnP path, with "lastMappedPort" 23456.
struct UPnPRig : Rig {
    // The stored port and the failing system path must be set before create(). Otherwise the new
    // mapper would not start from 23456 or fall back to UPnP.
    UPnPRig()
    {
        store.setInteger(storedPort, QStringLiteral("lastMappedPort"));
        systemFails();
        create();
    }

    // Maps 5900 over UPnP and waits for the result.
    bool mapOverUPnP()
    {
        // Counting from the current size lets one rig map several times and wait for its own new
        // result. Code 0 is the success the tests expect.
        const std::size_t before = delegate.results.size();
        mapper->tryMappingPort(5900);
        return waitForResults(before + 1) && delegate.results.back().code == 0;
    }

    // Holds discovery and starts an attempt whose UPnP job then waits at the door.
    bool attemptInFlight()
    {
        // Holding is set before the attempt starts, so the UPnP job stops at the gateway. The wait
        // gives up after 10 seconds.
        upnp->hold();
        mapper->tryMappingPort(5900);
        return QTest::qWaitFor([&] { return upnp->isHolding(); }, 10000);
    }

    bool removedFromRouter(uint16_t port)
    {
        // Both protocols must be gone, and a UDP delete must have been issued. The delete shows
        // that a removal really ran, not that the port was never added.
        return waitForGateway([port](Fake &fake) {
            return !fake.mappings.contains({port, "TCP"}) && !fake.mappings.contains({port, "UDP"})
                && fake.calls.contains(QStringLiteral("DeletePortMapping UDP %1").arg(port));
        });
    }
};

TEST(RouterPortMapperUPnP, MappingIsReportedKeptOpenAndVerified)
{
    UPnPRig rig;
    ASSERT_TRUE(rig.mapOverUPnP());
    EXPECT_EQ(rig.delegate.results[0], (KCMapperResult{0, Rig::storedPort, kPublic, 0, 0}));
    EXPECT_FALSE(rig.delegate.offMainThread);
    EXPECT_TRUE(rig.mappedOnRouter(Rig::storedPort));
    EXPECT_EQ(rig.mapper->portMappingBackendName(), QStringLiteral("miniupnpc"));
    // Discovery goes to the gateway address that the rig reports at the time of the call.
    EXPECT_EQ(rig.calls().first(), QStringLiteral("discover 192.168.1.1")) << "the gateway of the moment";
    EXPECT_EQ(rig.store.integerForKey(kLastMappedPort), Rig::storedPort);

    // First check ten minutes after the mapping, then every ten minutes.
    rig.timers.advance(599s);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.countCalls(kVerifyTCP), 0);
    rig.gateway = ipv4("192.168.1.254");
    rig.timers.advance(1s);
    ASSERT_TRUE(rig.waitForGateway([](Fake &fake) { return fake.calls.contains(kVerifyTCP); }));
    EXPECT_TRUE(rig.calls().contains(QStringLiteral("discover 192.168.1.254")));
    // A second check 600 seconds after the first shows that the timer was armed again.
    rig.timers.advance(600s);
    ASSERT_TRUE(rig.waitForGateway([](Fake &fake) { return fake.calls.count(kVerifyTCP) == 2; }));
}

TEST(RouterPortMapperUPnP, VerificationOutcomes)
{
    struct Case {
        const char *name;
        std::function<void(Fake &)> change;
        // Results beyond the first, which is the mapping's own success.
        std::vector<KCMapperResult> reported; // after the mapping's own result
        int32_t restartCode;                  // 0: no restart
    };
    const std::vector<Case> cases = {
        {"same address: nothing to say", [](Fake &) {}, {}, 0},
        {"new address: reported with the same port",
            [](Fake &fake) { fake.script.externalIPAddress = "203.0.113.99"; },
            {{0, Rig::storedPort, ipv4("203.0.113.99"), 0, 0}}, 0},
        {"double NAT: reported, the mapping stays",
            [](Fake &fake) { fake.script.externalIPAddress = "100.64.1.2"; },
            {{-65558, 0, ipv4("100.64.1.2"), 0, 0}}, 0},
        {"UDP mapping gone: the attempt starts again",
            [](Fake &fake) { fake.mappings.remove({Rig::storedPort, "UDP"}); },
            {{0, Rig::storedPort, kPublic, 0, 0}}, -65564},
        {"address unreadable: the attempt starts again",
            [](Fake &fake) { fake.script.externalIPResult = 501; }, {{-65537, 0, 0, 0, 0}}, -65537},
        {"router gone: the attempt starts again",
            [](Fake &fake) { fake.script.deviceAnswers = false; }, {{-65566, 0, 0, 0, 0}}, -65566},
    };
    // A fresh rig and log capture per case, so that calls, results and logs from one case never
    // leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KCLogCapture log;
        UPnPRig rig;
        ASSERT_TRUE(rig.mapOverUPnP());
        rig.upnp->with(c.change);
        // Fires the first verification, which sees the change the case made.
        rig.timers.advance(600s);
        ASSERT_TRUE(rig.waitForResults(1 + c.reported.size()));
        ASSERT_TRUE(rig.settle());
        EXPECT_THAT(std::vector(rig.delegate.results.begin() + 1, rig.delegate.results.end()),
            ::testing::ElementsAreArray(c.reported));

        const QString restart =
            QStringLiteral("miniupnpc mapping verification failed with status %1. Restarting port mapping.")
                .arg(c.restartCode);
        EXPECT_EQ(log.contains(restart), c.restartCode != 0);
        // A restart asks the system path again, so the NAT fake is created twice instead of once.
        EXPECT_EQ(rig.nat.createCalls(), c.restartCode != 0 ? 2 : 1);
        const bool routerAnswers = rig.upnp->with([](Fake &fake) { return fake.script.deviceAnswers; });
        // In the case where the router is gone, it records no delete, so the order of calls is
        // only checked when it still answers.
        if (c.restartCode != 0 && routerAnswers) {
            // The old mapping is removed before the new attempt maps the same port again.
            const QStringList calls = rig.calls();
            const qsizetype removed = calls.indexOf(QStringLiteral("DeletePortMapping UDP 23456"));
            ASSERT_GE(removed, 0);
            // The order is verify, then delete the old mapping, then add the same port again.
            EXPECT_LT(calls.indexOf(kVerifyTCP), removed);
            EXPECT_LT(removed, calls.lastIndexOf(QStringLiteral("AddPortMapping TCP 23456")));
        }
        if (c.restartCode != 0)
            continue;
        // Without a restart the mapping, and its timer, stay.
        EXPECT_TRUE(rig.mappedOnRouter(Rig::storedPort));
        // With no restart, the second verification 600 seconds later shows the mapping and its
        // timer stayed.
        rig.timers.advance(600s);
        ASSERT_TRUE(rig.waitForGateway([](Fake &fake) { return fake.calls.count(kVerifyTCP) == 2; }));
    }
}

TEST(RouterPortMapperUPnP, NewAttemptRemovesTheOpenMappingFirst)
{
    UPnPRig rig;
    ASSERT_TRUE(rig.mapOverUPnP());
    ASSERT_TRUE(rig.mapOverUPnP());
    const QStringList calls = rig.calls();
    const QString add = QStringLiteral("AddPortMapping TCP 23456");
    ASSERT_EQ(calls.count(add), 2);
    const qsizetype secondAdd = calls.lastIndexOf(add);
    // Both protocols of the old mapping are deleted before the second TCP add. One timer is left,
    // for the new mapping only.
    EXPECT_LT(calls.indexOf(QStringLiteral("DeletePortMapping TCP 23456")), secondAdd);
    EXPECT_LT(calls.indexOf(QStringLiteral("DeletePortMapping UDP 23456")), secondAdd);
    EXPECT_TRUE(rig.mappedOnRouter(Rig::storedPort)) << "the new mapping is left in place";
    EXPECT_EQ(rig.timers.activeTimerCount(), 1) << "only the new mapping is verified";
}

// A refresh closes a mapper and makes its successor, which maps the same port; two accounts map
// the same port too. Letting go of the port must not take it from the mapper that holds it now.
TEST(RouterPortMapperUPnP, AMapperLettingGoLeavesTheMappingItsSuccessorHolds)
{
    UPnPRig rig;
    ASSERT_TRUE(rig.mapOverUPnP());
    // The successor shares the rig's portHolders. That shared record is what lets the first mapper
    // see that the port is still held and leave it on the router.
    KCDaemonRouterPortMapper successor(&rig.delegate, rig.nat, rig.upnp, rig.store, rig.timers,
        [&rig] { return rig.gateway; }, rig.portHolders);
    successor.tryMappingPort(5900);
    ASSERT_TRUE(rig.waitForResults(2));
    // Both mappers end up on the same stored port, 23456.
    EXPECT_EQ(rig.delegate.results[1].externalPort, Rig::storedPort);

    rig.mapper->close();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.mappedOnRouter(Rig::storedPort));
    // Closing the first mapper issues no delete at all while the successor holds the port.
    EXPECT_EQ(rig.countCalls(QStringLiteral("DeletePortMapping TCP 23456")), 0);

    successor.close();
    EXPECT_TRUE(rig.removedFromRouter(Rig::storedPort));
}

TEST(RouterPortMapperUPnP, CloseRemovesTheMappingAndStopsVerifying)
{
    UPnPRig rig;
    ASSERT_TRUE(rig.mapOverUPnP());
    rig.mapper->close();
    // Closing stops the mapper and its verification timer within the call. The removal itself goes
    // on afterwards.
    EXPECT_FALSE(rig.mapper->isWorking());
    EXPECT_EQ(rig.timers.activeTimerCount(), 0);
    ASSERT_TRUE(rig.removedFromRouter(Rig::storedPort));
    // 1200 seconds covers two verification periods, yet no lookup and no further result come.
    rig.timers.advance(1200s);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.countCalls(kVerifyTCP), 0);
    EXPECT_EQ(rig.delegate.results.size(), 1u);
}

TEST(RouterPortMapperUPnP, RemovalsAreAwaitedUntilTheRouterTableIsEmpty)
{
    struct Case {
        const char *name;
        // When false, the mapper closes while its mapping job is still held at the gateway.
        bool mappedFirst; // else an attempt is in flight when the mapper closes
        bool destroyed;   // the mapper is gone right after it closed
    };
    const std::vector<Case> cases = {
        {"an open mapping", true, false},
        {"an open mapping, the mapper destroyed", true, true},
        {"an attempt in flight", false, false},
        {"an attempt in flight, the mapper destroyed", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UPnPRig rig;
        if (c.mappedFirst) {
            ASSERT_TRUE(rig.mapOverUPnP());
            // Holding after the mapping makes the removal job itself wait at the gateway.
            rig.upnp->hold();
        } else {
            ASSERT_TRUE(rig.attemptInFlight());
        }
        rig.mapper->close();
        // What the router's table held when the wait ended.
        auto tableAtCompletion = std::make_shared<std::optional<int>>();
        // The callback keeps its own reference to the gateway so it can read the table even when
        // the mapper is gone.
        std::shared_ptr<KCSharedFakeUPnPIGDClient> gateway = rig.upnp;
        rig.mapper->whenRemovalsFinished([tableAtCompletion, gateway] {
            *tableAtCompletion = gateway->with([](Fake &fake) { return int(fake.mappings.size()); });
        });
        if (c.destroyed)
            rig.mapper.reset();
        // The removal, or the mapping job before it, waits at the router's door: so does the wait.
        ASSERT_TRUE(rig.upnp->waitUntilHeld());
        // An event-loop turn while the job is held: the wait must not end early.
        QCoreApplication::processEvents();
        EXPECT_FALSE(tableAtCompletion->has_value());

        rig.upnp->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tableAtCompletion->has_value(); }, 10000));
        // When the callback runs the table is empty, and exactly one UDP delete was made for
        // 23456.
        EXPECT_EQ(**tableAtCompletion, 0);
        EXPECT_EQ(rig.countCalls(QStringLiteral("DeletePortMapping UDP %1").arg(Rig::storedPort)), 1);
        // An attempt closed while in flight reports nothing to the delegate.
        EXPECT_EQ(rig.delegate.results.size(), c.mappedFirst ? 1u : 0u);
    }
}

TEST(RouterPortMapperUPnP, WithNothingToRemoveTheWaitEndsOnTheNextTurn)
{
    UPnPRig rig;
    rig.mapper->close();
    bool finished = false;
    rig.mapper->whenRemovalsFinished([&finished] { finished = true; });
    // Even with nothing to remove, the callback is deferred to the event loop, and no gateway call
    // is made.
    EXPECT_FALSE(finished) << "never within the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
    EXPECT_TRUE(rig.calls().isEmpty());
}

TEST(RouterPortMapperUPnP, ConflictsAreForgottenAndTheMappedPortStored)
{
    UPnPRig rig;
    // The three scripted 718 replies turn down the first three TCP adds, so a fourth port is
    // tried.
    rig.upnp->with([](Fake &fake) { fake.script.addReplies["TCP"] = {718, 718, 718}; });
    ASSERT_TRUE(rig.mapOverUPnP());
    const QList<uint16_t> tried = rig.upnp->with([](Fake &fake) { return fake.addedPorts("TCP"); });
    ASSERT_EQ(tried.size(), 4);
    EXPECT_EQ(tried[0], Rig::storedPort);
    // The port that finally succeeded is both reported and stored, replacing 23456.
    EXPECT_EQ(rig.delegate.results[0].externalPort, tried[3]);
    EXPECT_EQ(rig.store.integerForKey(kLastMappedPort), tried[3]);
}

TEST(RouterPortMapperUPnP, ResultsOfAbandonedAttemptsAreDroppedAndTheirMappingsRemoved)
{
    struct Case {
        const char *name;
        std::function<void(UPnPRig &)> abandon;
        bool conflictFirst;
        std::size_t results; // all from the newer attempt
    };
    const std::vector<Case> cases = {
        {"closed", [](UPnPRig &rig) { rig.mapper->close(); }, false, 0},
        {"closed after a conflict", [](UPnPRig &rig) { rig.mapper->close(); }, true, 0},
        {"a newer attempt",
            [](UPnPRig &rig) {
                // The newer attempt's system path succeeds with port 30000. That is how its result
                // is told apart from the dropped UPnP one.
                rig.nat.setScriptedReplies({natReply(0, kPublic, 30000)});
                rig.mapper->tryMappingPort(5900);
            },
            false, 1},
        {"the mapper destroyed", [](UPnPRig &rig) { rig.mapper.reset(); }, false, 0},
        {"the mapper destroyed after a conflict", [](UPnPRig &rig) { rig.mapper.reset(); }, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UPnPRig rig;
        if (c.conflictFirst)
            rig.upnp->with([](Fake &fake) { fake.script.addReplies["TCP"] = {718}; });
        ASSERT_TRUE(rig.attemptInFlight());
        c.abandon(rig);
        // Nothing waits for the job: it is still held when the abandoning call returns.
        EXPECT_TRUE(rig.upnp->isHolding());
        rig.upnp->release();

        // Waits until the port from the last UDP add has been deleted. Ports can differ after a
        // conflict, so the port is read from the fake rather than assumed.
        ASSERT_TRUE(rig.waitForGateway([](Fake &fake) {
            const QList<uint16_t> added = fake.addedPorts("UDP");
            return !added.isEmpty() && fake.calls.contains(QStringLiteral("DeletePortMapping UDP %1").arg(added.last()));
        }));
        const uint16_t port = rig.upnp->with([](Fake &fake) { return fake.addedPorts("UDP").last(); });
        EXPECT_TRUE(rig.removedFromRouter(port));
        // Only a surviving mapper has queued work to settle.
        if (rig.mapper) {
            ASSERT_TRUE(rig.settle());
        }
        EXPECT_EQ(rig.delegate.results.size(), c.results);
        if (c.results) {
            EXPECT_EQ(rig.delegate.results[0].externalPort, 30000);
        }
        // A conflict the dropped job met is still learnt while the mapper is there to learn it.
        if (c.conflictFirst && rig.mapper) {
            // After the dropped job's conflict, the stored port is cleared.
            EXPECT_FALSE(rig.stored().isValid());
        }
    }
}

TEST(RouterPortMapperUPnP, AttemptsAbandonedBeforeTheirJobStartsNeverReachTheRouter)
{
    UPnPRig rig;
    rig.upnp->hold();
    auto diagnosed = std::make_shared<bool>(false);
    rig.mapper->collectUPNPIGDDiscoveryDiagnosticsWithCompletion([diagnosed](const QVariantMap &) { *diagnosed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.upnp->isHolding(); }, 10000));
    rig.mapper->tryMappingPort(5900);
    // The system path's failure queues the mapping job behind the held diagnostics job.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.mapper->portMappingBackendName() == QStringLiteral("miniupnpc"); }, 10000));
    rig.mapper->close();
    rig.upnp->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return *diagnosed; }, 10000));
    ASSERT_TRUE(rig.settle());
    // Closed before the held diagnostics job let go, the queued mapping job makes no TCP add and
    // reports nothing.
    EXPECT_EQ(rig.upnp->with([](Fake &fake) { return fake.addedPorts("TCP").size(); }), 0);
    EXPECT_TRUE(rig.delegate.results.empty());
}

TEST(RouterPortMapperUPnP, DestructionNeverWaitsAndStillCleansUp)
{
    struct Case {
        const char *name;
        bool mappedFirst;
        bool verificationInFlight;
        bool diagnosticsPending;
    };
    const std::vector<Case> cases = {
        {"with an open mapping", true, false, false},
        {"with a verification in flight", true, true, false},
        {"with a diagnostics request in flight", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UPnPRig rig;
        if (c.mappedFirst) {
            ASSERT_TRUE(rig.mapOverUPnP());
        }
        rig.upnp->hold();
        if (c.verificationInFlight)
            rig.timers.advance(600s);
        auto diagnostics = std::make_shared<std::optional<QVariantMap>>();
        if (c.diagnosticsPending)
            rig.mapper->collectUPNPIGDDiscoveryDiagnosticsWithCompletion(
                [diagnostics](const QVariantMap &d) { *diagnostics = d; });
        if (c.verificationInFlight || c.diagnosticsPending) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.upnp->isHolding(); }, 10000));
        }

        // The mapper is destroyed before the held job is released. A destructor that waited on
        // that job would never return.
        rig.mapper.reset();
        rig.upnp->release();
        if (c.mappedFirst) {
            EXPECT_TRUE(rig.removedFromRouter(Rig::storedPort));
        }
        if (c.diagnosticsPending) {
            // The caller hears back even though the mapper is gone: there was nothing to find.
            ASSERT_TRUE(QTest::qWaitFor([&] { return diagnostics->has_value(); }, 10000));
            // Diagnostics from a gone mapper arrive as an empty map.
            EXPECT_TRUE((*diagnostics)->isEmpty());
        }
        EXPECT_EQ(rig.delegate.results.size(), c.mappedFirst ? 1u : 0u);
    }
}

TEST(RouterPortMapperUPnP, DiagnosticsComeFromTheMappingOrADiscovery)
{
    // Discovery reports the description URL with its host replaced by its kind. The host kind is
    // also given separately.
    const QVariantMap found{{QStringLiteral("descriptionURL"), QStringLiteral("http://private-ipv4:5000/rootDesc.xml")},
        {QStringLiteral("descriptionHostType"), QStringLiteral("private-ipv4")},
        {QStringLiteral("serviceType"), QStringLiteral("urn:schemas-upnp-org:service:WANIPConnection:1")}};
    UPnPRig rig;
    const auto collect = [&rig] {
        auto received = std::make_shared<std::optional<QVariantMap>>();
        rig.mapper->collectUPNPIGDDiscoveryDiagnosticsWithCompletion([received](const QVariantMap &d) { *received = d; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return received->has_value(); }, 10000));
        return received->value_or(QVariantMap{{QStringLiteral("never called"), true}});
    };

    rig.upnp->with([](Fake &fake) { fake.script.deviceAnswers = false; });
    EXPECT_EQ(collect(), QVariantMap()) << "nothing found is an empty map";

    rig.upnp->with([](Fake &fake) {
        fake.script.deviceAnswers = true;
        fake.script.rootDescriptionURL = "http://192.168.1.1:5000/rootDesc.xml";
    });
    EXPECT_EQ(collect(), found);
    EXPECT_EQ(rig.mapper->upnpIGDDiscoveryDiagnostics(), found) << "kept once found";

    // A new attempt forgets them until its own discovery; close keeps what the attempt found.
    rig.mapper->tryMappingPort(5900);
    // Starting an attempt clears the kept diagnostics at once. The attempt's own discovery fills
    // them again by the time its result is in.
    EXPECT_EQ(rig.mapper->upnpIGDDiscoveryDiagnostics(), QVariantMap());
    ASSERT_TRUE(rig.waitForResults(1));
    EXPECT_EQ(rig.mapper->upnpIGDDiscoveryDiagnostics(), found);
    rig.mapper->close();
    EXPECT_EQ(rig.mapper->upnpIGDDiscoveryDiagnostics(), found);
    const int discoveries = rig.countCalls(QStringLiteral("discover 192.168.1.1"));
    bool immediate = false;
    // Once diagnostics are held, the callback runs within the call, and no new discovery is made.
    rig.mapper->collectUPNPIGDDiscoveryDiagnosticsWithCompletion([&](const QVariantMap &d) { immediate = d == found; });
    EXPECT_TRUE(immediate) << "answered at once from what the mapper holds";
    EXPECT_EQ(rig.countCalls(QStringLiteral("discover 192.168.1.1")), discoveries);
}

} // namespace
