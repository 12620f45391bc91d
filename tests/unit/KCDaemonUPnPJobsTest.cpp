/*
 * Drives the UPnP jobs and discovery directly against a scripted fake IGD client, with no daemon
 * involved. Each table test resets the client and sets its script: replies to AddPortMapping,
 * external and WAN addresses, discovery results and description documents. It then runs one job
 * and checks the result code, external port and address, the fake router's mapping table, the
 * calls made and the log. Every device list and session a job opens must be released again.
 * KCDaemonUPnPPortHolders and attempt numbers tie mapping and removal jobs together, so that a
 * port shared by several attempts is deleted only by its last holder.
 */
#include "KCDNSServiceError.h"
#include "KCDaemonUPnPDiscovery.h"
#include "KCDaemonUPnPJobs.h"
#include "KCFakeUPnPIGDClient.h"
#include "KCIPv4Address.h"
#include "KCLogCapture.h"

#include <gtest/gtest.h>

namespace {

const uint32_t kGateway = *KCIPv4Address::parse("192.168.1.1");
constexpr uint16_t kInternalPort = 5900;
// The first external port a mapping job tries; each retry after a conflict draws a random port
// instead.
constexpr uint16_t kRequestedPort = 23456;

// Dereferences the parse result without checking it, so it only suits literal addresses known to
// parse.
uint32_t address(const char *text)
{
    return *KCIPv4Address::parse(text);
}

class UPnPJobs : public ::testing::Test {
protected:
    // Checks only the client held at the end of a test, since the table tests replace client once
    // per case.
    void TearDown() override
    {
        // Every path releases the device list and the session it opened.
        EXPECT_EQ(client.liveDeviceLists, 0);
        EXPECT_EQ(client.liveSessions, 0);
    }

    KCFakeUPnPIGDClient client;
    KCDaemonUPnPPortHolders holders;
    KCLogCapture log;
};

// The bounds of the random external ports, 10000 through 49151, which is 39152 ports.
bool inRandomRange(uint16_t port)
{
    return port >= 10000 && port <= 49151;
}

// One row of the mapping table: the scripted router behaviour, then the expected outcome.
struct MappingCase {
    const char *name;
    // Per protocol, the error codes the router returns to successive AddPortMapping calls before
    // it accepts; an empty map accepts every call.
    QMap<QByteArray, QList<int>> addReplies;
    int externalIPResult = 0;
    QByteArray externalIPAddress = "203.0.113.7";
    // Reported as the external address when that query fails or returns an empty address.
    QByteArray wanAddress;
    int32_t code;
    const char *reportedAddress; // nullptr: 0
    bool mapped;
    // How many TCP AddPortMapping calls the job makes, the first with the requested port.
    int tcpTries;
    const char *logLine; // nullptr: no refusal logged
};

TEST_F(UPnPJobs, MappingJobOutcomes)
{
    // With three TCP conflicts, four TCP ports are tried, 23456 then three random ones, and the
    // fourth is mapped; a fourth conflict makes the job give up with Invalid after the same four
    // tries. A UDP conflict retries both protocols on a new port, so one UDP conflict costs two
    // TCP tries.
    const std::vector<MappingCase> cases = {
        {"accepted at once", {}, 0, "203.0.113.7", {}, KCDNSServiceError::NoError, "203.0.113.7", true, 1, nullptr},
        {"three conflicts, then accepted", {{"TCP", {718, 718, 718}}}, 0, "203.0.113.7", {}, KCDNSServiceError::NoError,
            "203.0.113.7", true, 4, "miniupnpc TCP AddPortMapping failed with error 718"},
        {"four conflicts", {{"TCP", {718, 718, 718, 718}}}, 0, "203.0.113.7", {}, KCDNSServiceError::Invalid, nullptr,
            false, 4, "miniupnpc TCP AddPortMapping failed with error 718"},
        {"UDP conflicts once", {{"UDP", {718}}}, 0, "203.0.113.7", {}, KCDNSServiceError::NoError, "203.0.113.7", true,
            2, "miniupnpc UDP AddPortMapping failed with error 718"},
        {"TCP not authorised", {{"TCP", {606}}}, 0, "203.0.113.7", {}, KCDNSServiceError::NATPortMappingDisabled,
            nullptr, false, 1, "miniupnpc TCP AddPortMapping failed with error 606"},
        {"UDP not authorised after TCP was added", {{"UDP", {606}}}, 0, "203.0.113.7", {},
            KCDNSServiceError::NATPortMappingDisabled, nullptr, false, 1,
            "miniupnpc UDP AddPortMapping failed with error 606"},
        {"TCP only permanent leases", {{"TCP", {725}}}, 0, "203.0.113.7", {},
            KCDNSServiceError::NATPortMappingUnsupported, nullptr, false, 1,
            "miniupnpc TCP AddPortMapping failed with error 725"},
        {"UDP only permanent leases", {{"UDP", {725}}}, 0, "203.0.113.7", {},
            KCDNSServiceError::NATPortMappingUnsupported, nullptr, false, 1,
            "miniupnpc UDP AddPortMapping failed with error 725"},
        {"other refusal", {{"TCP", {501}}}, 0, "203.0.113.7", {}, KCDNSServiceError::Unknown, nullptr, false, 1,
            "miniupnpc TCP AddPortMapping failed with error 501"},
        {"library failure on UDP", {{"UDP", {-3}}}, 0, "203.0.113.7", {}, KCDNSServiceError::Unknown, nullptr, false,
            1, "miniupnpc UDP AddPortMapping failed with error -3"},
        {"external address fails, WAN address stands in", {}, 501, {}, "203.0.113.9", KCDNSServiceError::NoError,
            "203.0.113.9", true, 1, nullptr},
        {"external address empty, WAN address stands in", {}, 0, "", "203.0.113.9", KCDNSServiceError::NoError,
            "203.0.113.9", true, 1, nullptr},
        {"shared address space: double NAT", {}, 0, "100.64.1.2", {}, KCDNSServiceError::DoubleNAT, "100.64.1.2",
            false, 1, nullptr},
        {"private WAN address: double NAT", {}, 501, {}, "192.168.0.2", KCDNSServiceError::DoubleNAT, "192.168.0.2",
            false, 1, nullptr},
        {"unparsable address", {}, 0, "not-an-address", {}, KCDNSServiceError::Unknown, nullptr, false, 1, nullptr},
        {"no address at all", {}, 501, {}, {}, KCDNSServiceError::Unknown, nullptr, false, 1, nullptr},
    };
    for (const MappingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per case, so recorded calls, mappings and live counts do not carry over.
        client = KCFakeUPnPIGDClient();
        log.clear();
        client.script.addReplies = c.addReplies;
        client.script.externalIPResult = c.externalIPResult;
        client.script.externalIPAddress = c.externalIPAddress;
        client.script.wanAddress = c.wanAddress;

        // Each case maps on a router that no attempt of an earlier one holds.
        KCDaemonUPnPPortHolders portHolders;
        const KCDaemonUPnPJobResult result =
            KCDaemonUPnPJobs::mappingJob(client, kGateway, kInternalPort, kRequestedPort, portHolders, portHolders.newAttempt());

        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.externalAddress, c.reportedAddress ? address(c.reportedAddress) : 0u);
        const QList<uint16_t> tcpPorts = client.addedPorts("TCP");
        ASSERT_EQ(tcpPorts.size(), c.tcpTries);
        EXPECT_EQ(tcpPorts.first(), kRequestedPort);
        // Only the first try uses the requested port; every retry must fall in the random range.
        for (qsizetype i = 1; i < tcpPorts.size(); ++i)
            EXPECT_TRUE(inRandomRange(tcpPorts[i])) << tcpPorts[i];
        // Every port that drew a conflict is handed back, so the caller can forget a stored one.
        const int conflicts = c.addReplies.value("TCP").count(718) + c.addReplies.value("UDP").count(718);
        // The conflicted ports are exactly the first N ports tried, N being the number of 718
        // replies; one UDP conflict hands back just 23456.
        EXPECT_EQ(result.conflictedPorts, tcpPorts.first(conflicts));
        if (c.mapped) {
            const uint16_t port = tcpPorts.last();
            EXPECT_EQ(result.externalPort, port);
            // A mapped job leaves exactly one TCP and one UDP entry, both on the final port tried.
            ASSERT_EQ(client.mappings.size(), 2);
            for (const QByteArray &protocol : {QByteArray("TCP"), QByteArray("UDP")}) {
                const KCFakeUPnPIGDClient::Mapping mapping = client.mappings.value({port, protocol});
                EXPECT_EQ(mapping.internalPort, kInternalPort);
                EXPECT_EQ(mapping.internalClient, "192.168.1.10");
                EXPECT_EQ(mapping.description, "Kovra Connect");
                EXPECT_EQ(mapping.leaseDuration, "0");
            }
        } else {
            EXPECT_EQ(result.externalPort, 0);
            // This holds even where TCP was added before UDP was refused, so the job must remove
            // its half-made mapping.
            EXPECT_TRUE(client.mappings.isEmpty()) << "a failed job left a mapping behind";
        }
        // Every refusal is logged with its protocol and code.
        const qsizetype refusals = c.addReplies.value("TCP").size() + c.addReplies.value("UDP").size();
        if (c.logLine)
            EXPECT_EQ(log.count(QString::fromLatin1(c.logLine)), refusals);
        else
            EXPECT_EQ(log.count(QStringLiteral("AddPortMapping failed")), 0);
        EXPECT_EQ(client.liveSessions, 0);
        EXPECT_EQ(client.liveDeviceLists, 0);
    }
}

TEST_F(UPnPJobs, MappingJobCarriesDiscoveryFailureAndDiagnostics)
{
    // The device answers but is not connected: the job fails before any AddPortMapping, yet still
    // returns diagnostics with the gateway hidden as private-ipv4.
    client.script.validIGDResult = KCUPnPValidIGD::DisconnectedIGD;
    const KCDaemonUPnPJobResult result =
        KCDaemonUPnPJobs::mappingJob(client, kGateway, kInternalPort, kRequestedPort, holders, holders.newAttempt());
    EXPECT_EQ(result.code, KCDNSServiceError::NATPortMappingUnsupported);
    EXPECT_EQ(result.externalPort, 0);
    EXPECT_EQ(result.externalAddress, 0u);
    ASSERT_TRUE(result.diagnostics);
    EXPECT_EQ(result.diagnostics->value(KCUPnPDiagnosticsDescriptionHostTypeKey), QStringLiteral("private-ipv4"));
    EXPECT_TRUE(client.addedPorts("TCP").isEmpty());
    EXPECT_EQ(client.calls.first(), QStringLiteral("discover 192.168.1.1"));
}

// One row of the discovery table; the diagnostics flag is expected of discoverIGD and
// diagnosticsJob alike.
struct DiscoveryCase {
    const char *name;
    bool deviceAnswers;
    bool reportsError;
    int validIGDResult;
    int32_t code;
    bool diagnostics;
};

TEST_F(UPnPJobs, DiscoveryCodes)
{
    // Silence gives NoRouter unless discovery also reported an error, which gives NATTraversal; a
    // reported error is ignored once a connected IGD is found. An IGD with a private WAN address
    // still counts as usable here, while a disconnected or unknown device gives
    // NATPortMappingUnsupported. Diagnostics exist whenever a device answered, except in the
    // no-IGD case.
    const std::vector<DiscoveryCase> cases = {
        {"nobody answers", false, false, 0, KCDNSServiceError::NoRouter, false},
        {"nobody answers, discovery failed", false, true, 0, KCDNSServiceError::NATTraversal, false},
        {"no usable device", true, false, KCUPnPValidIGD::NoIGD, KCDNSServiceError::NoRouter, false},
        {"connected IGD", true, false, KCUPnPValidIGD::ConnectedIGD, KCDNSServiceError::NoError, true},
        {"connected IGD, error reported on the way", true, true, KCUPnPValidIGD::ConnectedIGD,
            KCDNSServiceError::NoError, true},
        {"IGD with a private WAN address", true, false, KCUPnPValidIGD::PrivateAddressIGD, KCDNSServiceError::NoError,
            true},
        {"IGD not connected", true, false, KCUPnPValidIGD::DisconnectedIGD,
            KCDNSServiceError::NATPortMappingUnsupported, true},
        {"not an IGD", true, false, KCUPnPValidIGD::UnknownDevice, KCDNSServiceError::NATPortMappingUnsupported, true},
    };
    for (const DiscoveryCase &c : cases) {
        SCOPED_TRACE(c.name);
        client = KCFakeUPnPIGDClient();
        client.script.deviceAnswers = c.deviceAnswers;
        client.script.discoveryReportsError = c.reportsError;
        client.script.validIGDResult = c.validIGDResult;
        {
            const KCDaemonUPnPDiscoveredIGD discovered = KCDaemonUPnPDiscovery::discoverIGD(client, kGateway, true);
            EXPECT_EQ(discovered.code, c.code);
            // A session is handed out only together with NoError.
            EXPECT_EQ(bool(discovered.session), c.code == KCDNSServiceError::NoError);
            EXPECT_EQ(discovered.diagnostics.has_value(), c.diagnostics);
            EXPECT_EQ(client.liveDeviceLists, 0);
        }
        EXPECT_EQ(client.liveSessions, 0);
        // diagnosticsJob runs its own discovery and must agree with discoverIGD on whether
        // diagnostics exist.
        EXPECT_EQ(KCDaemonUPnPJobs::diagnosticsJob(client, kGateway).has_value(), c.diagnostics);
    }
}

struct DiagnosticsURLCase {
    QByteArray url;
    QString descriptionURL;
    QString hostType;
};

TEST_F(UPnPJobs, DiagnosticsHideAddressesButKeepHostNames)
{
    const std::vector<DiagnosticsURLCase> cases = {
        {"http://192.168.1.1:5000/rootDesc.xml", QStringLiteral("http://private-ipv4:5000/rootDesc.xml"),
            QStringLiteral("private-ipv4")},
        {"http://100.64.0.1/rootDesc.xml", QStringLiteral("http://private-ipv4/rootDesc.xml"),
            QStringLiteral("private-ipv4")},
        {"http://203.0.113.5:49152/desc?x=1", QStringLiteral("http://public-ipv4:49152/desc?x=1"),
            QStringLiteral("public-ipv4")},
        {"http://igd.lan:5000/rootDesc.xml", QStringLiteral("http://igd.lan:5000/rootDesc.xml"),
            QStringLiteral("hostname")},
        {"http://[fe80::1]:5000/rootDesc.xml", QStringLiteral("http://ipv6:5000/rootDesc.xml"), QStringLiteral("ipv6")},
        {"http://[2001:db8::7]/rootDesc.xml", QStringLiteral("http://ipv6/rootDesc.xml"), QStringLiteral("ipv6")},
        {"/rootDesc.xml", QStringLiteral("/rootDesc.xml"), QStringLiteral("unknown")},
    };
    for (const DiagnosticsURLCase &c : cases) {
        SCOPED_TRACE(c.url.constData());
        // client is not reset between these cases, so only the description URL changes from one to
        // the next.
        client.script.rootDescriptionURL = c.url;
        const std::optional<QVariantMap> diagnostics = KCDaemonUPnPJobs::diagnosticsJob(client, kGateway);
        ASSERT_TRUE(diagnostics);
        EXPECT_EQ(diagnostics->value(KCUPnPDiagnosticsDescriptionURLKey).toString(), c.descriptionURL);
        EXPECT_EQ(diagnostics->value(KCUPnPDiagnosticsDescriptionHostTypeKey).toString(), c.hostType);
    }
}

TEST_F(UPnPJobs, DiagnosticsTakeTheRouterMakeOnlyFromADocumentThatParses)
{
    client.script.rootDescription = QByteArray("<root><device><manufacturer>Acme</manufacturer>"
                                               "<modelName>AX-3000</modelName><modelNumber>1.0</modelNumber>"
                                               "</device></root>");
    std::optional<QVariantMap> diagnostics = KCDaemonUPnPJobs::diagnosticsJob(client, kGateway);
    ASSERT_TRUE(diagnostics);
    // serviceType comes from the discovered service, the other three from the device element of
    // the document.
    const QVariantMap expected = {
        {QStringLiteral("descriptionURL"), QStringLiteral("http://private-ipv4:5000/rootDesc.xml")},
        {QStringLiteral("descriptionHostType"), QStringLiteral("private-ipv4")},
        {QStringLiteral("serviceType"), QStringLiteral("urn:schemas-upnp-org:service:WANIPConnection:1")},
        {QStringLiteral("manufacturer"), QStringLiteral("Acme")},
        {QStringLiteral("modelName"), QStringLiteral("AX-3000")},
        {QStringLiteral("modelNumber"), QStringLiteral("1.0")},
    };
    EXPECT_EQ(*diagnostics, expected);

    // A document cut short names the maker before it breaks: nothing of it is taken.
    client.script.rootDescription = QByteArray("<root><manufacturer>Acme</manufacturer><device>");
    // With serviceType also cleared, only the two keys derived from the URL remain, and keys()
    // lists them in sorted order.
    client.script.serviceType.clear();
    diagnostics = KCDaemonUPnPJobs::diagnosticsJob(client, kGateway);
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->keys(), QStringList({QStringLiteral("descriptionHostType"), QStringLiteral("descriptionURL")}));

    // Without a description URL there is nothing to describe, and nothing is fetched.
    client.script.rootDescriptionURL.clear();
    client.calls.clear();
    EXPECT_FALSE(KCDaemonUPnPJobs::diagnosticsJob(client, kGateway));
    EXPECT_FALSE(client.calls.contains(QStringLiteral("fetchRootDescription")));
}

// Puts an entry straight into the fake router's table, with the values a mapping job writes.
void addMapping(KCFakeUPnPIGDClient &client, uint16_t port, const QByteArray &protocol)
{
    client.mappings.insert({port, protocol}, {kInternalPort, "192.168.1.10", "Kovra Connect", "0"});
}

struct VerificationCase {
    const char *name;
    bool tcp;
    bool udp;
    QByteArray externalIPAddress;
    int32_t code;
    const char *reportedAddress;
};

TEST_F(UPnPJobs, VerificationJob)
{
    // The external address is read afresh, so a changed address comes back with NoError; one
    // missing protocol fails the check, and a non-public address gives DoubleNAT.
    const std::vector<VerificationCase> cases = {
        {"both present", true, true, "203.0.113.7", KCDNSServiceError::NoError, "203.0.113.7"},
        {"both present, address changed", true, true, "198.51.100.20", KCDNSServiceError::NoError, "198.51.100.20"},
        {"UDP missing", true, false, "203.0.113.7", KCDNSServiceError::NATPortMappingUnsupported, nullptr},
        {"TCP missing", false, true, "203.0.113.7", KCDNSServiceError::NATPortMappingUnsupported, nullptr},
        {"now behind another NAT", true, true, "10.0.0.2", KCDNSServiceError::DoubleNAT, "10.0.0.2"},
        {"address unparsable", true, true, "garbage", KCDNSServiceError::Unknown, nullptr},
    };
    for (const VerificationCase &c : cases) {
        SCOPED_TRACE(c.name);
        client = KCFakeUPnPIGDClient();
        if (c.tcp)
            addMapping(client, kRequestedPort, "TCP");
        if (c.udp)
            addMapping(client, kRequestedPort, "UDP");
        client.script.externalIPAddress = c.externalIPAddress;
        // Snapshot of the table, since verification may only query entries.
        const auto before = client.mappings;

        const KCDaemonUPnPJobResult result = KCDaemonUPnPJobs::verificationJob(client, kGateway, kRequestedPort);

        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.externalAddress, c.reportedAddress ? address(c.reportedAddress) : 0u);
        // The port is reported only when both entries were found and the address is usable.
        EXPECT_EQ(result.externalPort, c.code == KCDNSServiceError::NoError ? kRequestedPort : 0);
        EXPECT_TRUE(client.calls.contains(QStringLiteral("GetSpecificPortMappingEntry TCP 23456")));
        EXPECT_TRUE(client.calls.contains(QStringLiteral("GetSpecificPortMappingEntry UDP 23456")));
        EXPECT_EQ(client.mappings, before) << "verification changed the router's table";
        EXPECT_EQ(client.liveSessions, 0);
    }

    // A router that does not answer at all gives NoRouter.
    client = KCFakeUPnPIGDClient();
    client.script.deviceAnswers = false;
    EXPECT_EQ(KCDaemonUPnPJobs::verificationJob(client, kGateway, kRequestedPort).code, KCDNSServiceError::NoRouter);
}

TEST_F(UPnPJobs, RemovalJobDeletesBothProtocolsAndToleratesFailure)
{
    addMapping(client, kRequestedPort, "TCP");
    addMapping(client, kRequestedPort, "UDP");
    addMapping(client, 30000, "TCP");
    // Only the requested port's TCP and UDP entries go; the TCP entry on 30000 stays.
    KCDaemonUPnPJobs::removalJob(client, kGateway, kRequestedPort, holders, holders.newAttempt());
    EXPECT_EQ(client.mappings.keys(), QList<KCFakeUPnPIGDClient::MappingKey>({{30000, "TCP"}}));

    // Already gone: the deletes fail quietly.
    KCDaemonUPnPJobs::removalJob(client, kGateway, kRequestedPort, holders, holders.newAttempt());
    // The second removal found nothing to delete and left the remaining entry alone.
    EXPECT_EQ(client.mappings.size(), 1);

    // An unknown device stops the removal right after validation, so no delete call is made.
    client.script.validIGDResult = KCUPnPValidIGD::UnknownDevice;
    client.calls.clear();
    KCDaemonUPnPJobs::removalJob(client, kGateway, 30000, holders, holders.newAttempt());
    EXPECT_EQ(client.calls, QStringList({QStringLiteral("discover 192.168.1.1"), QStringLiteral("validIGD")}));
}

// One port, several attempts: a refresh's old mapper and its successor, or two accounts. Their
// jobs run on worker threads of their own and reach the router in any order; the router keeps the
// mapping until the last attempt holding it lets go.
TEST_F(UPnPJobs, APortIsDeletedOnlyWhenTheLastAttemptHoldingItLetsGo)
{
    // Steps run in order on one router and one set of holders; attempt says which attempt each
    // step belongs to.
    struct Step {
        char action; // 'm' maps, 'u' maps but the router refuses UDP, 'r' removes
        uint64_t attempt;
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
        bool mappedAfter;
    } cases[] = {
        {"the older removal, then the newer mapping", {{'m', 1}, {'r', 1}, {'m', 2}}, true},
        {"the newer mapping, then the older removal", {{'m', 1}, {'m', 2}, {'r', 1}}, true},
        {"both let go", {{'m', 1}, {'m', 2}, {'r', 1}, {'r', 2}}, false},
        {"the newer lets go first", {{'m', 1}, {'m', 2}, {'r', 2}, {'r', 1}}, false},
        {"a removal by an attempt that never mapped", {{'m', 1}, {'r', 2}}, true},
        {"a removal twice", {{'m', 1}, {'r', 1}, {'r', 1}}, false},
        {"a newer mapping that backs out half-way", {{'m', 1}, {'u', 2}}, true},
    };
    // Each case gets its own router and holders, so holdings never cross cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        client = KCFakeUPnPIGDClient();
        KCDaemonUPnPPortHolders portHolders;
        for (const Step &step : c.steps) {
            if (step.action == 'r') {
                KCDaemonUPnPJobs::removalJob(client, kGateway, kRequestedPort, portHolders, step.attempt);
                continue;
            }
            // Only a 'u' step scripts a UDP refusal; resetting the replies on every mapping step
            // keeps an earlier 'u' from affecting later steps.
            client.script.addReplies["UDP"] = step.action == 'u' ? QList<int>{606} : QList<int>{};
            KCDaemonUPnPJobs::mappingJob(client, kGateway, kInternalPort, kRequestedPort, portHolders, step.attempt);
        }
        // The mapping stays while any attempt that mapped it has not removed it; a removal by an
        // attempt holding nothing leaves it standing, and a repeated removal by the same attempt
        // changes nothing.
        EXPECT_EQ(client.mappings.contains({kRequestedPort, "TCP"}), c.mappedAfter);
        EXPECT_EQ(client.mappings.contains({kRequestedPort, "UDP"}), c.mappedAfter);
    }
    // The log is not cleared between cases, so this counts the keep messages over all seven cases
    // together.
    EXPECT_EQ(log.count(QStringLiteral("Keeping the UPnP mapping of port 23456, which another attempt holds")), 4);
}

TEST(UPnPJobsRandomPort, StaysInTheRegisteredRange)
{
    uint16_t lowest = 65535;
    uint16_t highest = 0;
    // Records the lowest and highest of 20000 draws.
    for (int i = 0; i < 20000; ++i) {
        const uint16_t port = KCDaemonUPnPJobs::randomExternalPort();
        lowest = std::min(lowest, port);
        highest = std::max(highest, port);
    }
    EXPECT_GE(lowest, 10000);
    EXPECT_LE(highest, 49151);
    // 20000 draws over 39152 ports reach near both ends.
    EXPECT_LT(lowest, 10100);
    // The chance that no draw lands in the lowest 100 ports is about (1 - 100/39152)^20000, near
    // e^-51, and the same holds at the top end.
    EXPECT_GT(highest, 49050);
}

} // namespace
