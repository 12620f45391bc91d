// The daemon executable in the router lab's client, on a private system bus with the fake account
// service beside it: it maps the screen-sharing port on the lab's miniupnpd, tells the service
// what the router did, describes the router from UPnP, and takes the mapping back with the
// account. Each suite runs in the profile it is named after; each test prints the time from the
// daemon's start (or from the account's arrival) to the mapping as a figure, not a goal.

#include "KCDaemonOnPrivateBus.h"
#include "KCDaemonVocabulary.h"
#include "KCRecordingHelperToolClient.h"
#include "KCRouterLab.h"
#include "KCTestUtils.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <cstdio>
#include <gtest/gtest.h>

namespace {

const QString Alice = QStringLiteral("alice@example.com");
const QString Password = QStringLiteral("pw+lab & more");
const QString UpdateEndpoint = QStringLiteral("/computer/update.php");
const QString SignOutEndpoint = QStringLiteral("/computer/signout.php");
const QString DiagnosticsEndpoint = QStringLiteral("/computer/igdStats_v2.php");
// The screen-sharing port, as the services database names it.
const QString ScreenSharingPort = QStringLiteral("5900");

// One line of the router's table: "TCP 30167 192.168.77.10:5900 PCP MAP 2faa...".
struct RouterMapping {
    QString protocol;
    QString externalPort;
    QString internalAddress;
    QString description;
};

QList<RouterMapping> parseTable(const QStringList &table)
{
    QList<RouterMapping> mappings;
    for (const QString &line : table) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() >= 3)
            mappings.append({words[0], words[1], words[2], words.mid(3).join(QLatin1Char(' '))});
    }
    return mappings;
}

QString formField(const QJsonObject &request, const QString &name, const QString &key = QString())
{
    const QJsonValue value = request.value(QStringLiteral("form")).toObject().value(name);
    return key.isEmpty() ? value.toString() : value.toObject().value(key).toString();
}

void printFigure(const char *what, qint64 milliseconds)
{
    std::printf("[ figure   ] %s: %lld ms\n", what, static_cast<long long>(milliseconds));
    std::fflush(stdout);
}

class KCDaemonLabTest : public ::testing::Test {
protected:
    void SetUp() override { KC_REQUIRE_ROOT(); }

    // As daemon-in-lab runs it: no polkit (the test's client is root, whom the daemon always
    // lets in) and no logind (the daemon logs that and does without).
    void start(QList<std::pair<QString, QString>> accounts = {})
    {
        QString error;
        ASSERT_TRUE(world.start({.polkit = false, .logind = false, .accounts = std::move(accounts), .inCurrentNetworkNamespace = true}, &error))
            << error.toStdString();
    }

    // Waits until the daemon's log says it mapped the screen-sharing port through the backend.
    bool waitForMapped(const QString &backend)
    {
        return world.daemon().waitForStandardError(QStringLiteral("Port %1 mapped using %2 to ").arg(ScreenSharingPort, backend));
    }

    // Waits until the router's table satisfies the predicate; *seen is the table it saw last.
    static bool waitForTable(const KCRouterLab &lab, const std::function<bool(const QList<RouterMapping> &)> &predicate,
                             QList<RouterMapping> *seen)
    {
        return QTest::qWaitFor([&] {
            *seen = parseTable(lab.mappings().value_or(QStringList{QStringLiteral("the lab did not answer")}));
            return predicate(*seen);
        }, 30000);
    }

    // Both protocols of the client's screen-sharing port, forwarded from one public port.
    static bool forwardsScreenSharing(const KCRouterLab &lab, const QList<RouterMapping> &table)
    {
        const QString internal = lab.clientAddress().toString() + QLatin1Char(':') + ScreenSharingPort;
        return table.size() == 2 && table[0].protocol == QLatin1String("TCP") && table[1].protocol == QLatin1String("UDP")
            && table[0].externalPort == table[1].externalPort && table[0].internalAddress == internal && table[1].internalAddress == internal;
    }

    // The first update that reached the service, checked against the router's own table.
    void expectUpdateMatchesRouter(const KCRouterLab &lab, const QString &externalPort, const QString &backend)
    {
        ASSERT_TRUE(world.service().waitForRequests(UpdateEndpoint, 1)) << world.daemon().standardError().toStdString();
        const QJsonObject update = world.service().requests(UpdateEndpoint).first();
        EXPECT_EQ(update.value(QStringLiteral("form")).toObject().value(QStringLiteral("kovraID")).toArray(), QJsonArray{Alice});
        EXPECT_EQ(formField(update, QStringLiteral("KCServicePort"), Alice), externalPort);
        EXPECT_EQ(formField(update, QStringLiteral("KCServiceBackend"), Alice), backend);
        EXPECT_EQ(formField(update, QStringLiteral("IPAddress")), lab.value("KC_LAB_EXT_IP"));
        EXPECT_EQ(formField(update, QStringLiteral("lastMappingStatus")), KCDaemonStatusPortMappingSuccessful);
        EXPECT_EQ(formField(update, QStringLiteral("localIPAddress")), lab.clientAddress().toString());
    }

    // Waits until the daemon reports the account updated on the service's answer of 0; *status is
    // the status it reported last.
    static bool waitForAccountUpdated(KCRecordingHelperToolClient &client, QVariantMap *status)
    {
        return QTest::qWaitFor([&] {
            const auto answer = client.queryPortMappingStatus();
            *status = answer && answer->first ? answer->second : QVariantMap();
            return status->value(KCDaemonStatusAccounts).toMap().value(Alice) == KCDaemonStatusAccountUpdated;
        }, 30000);
    }

    KCDaemonOnPrivateBus world;
};

// How the account reaches the daemon: stored before it starts, or handed to it over the bus.
struct AccountArrival {
    const char *name;
    bool storedBeforeStart;
};

class KCDaemonLabFull : public KCDaemonLabTest, public ::testing::WithParamInterface<AccountArrival> {};
class KCDaemonLabUPnPOnly : public KCDaemonLabTest {};

// What the router answers decides what a test can expect: each suite runs in its own profile.
#define KC_REQUIRE_PROFILE(lab, name)                                                                                  \
    do {                                                                                                               \
        if ((lab)->profile() != QLatin1String(name))                                                                   \
            GTEST_SKIP() << "runs in the router lab's " name " profile";                                               \
    } while (0)

} // namespace

// NAT-PMP/PCP answers: the daemon maps through it and never posts UPnP diagnostics.
TEST_P(KCDaemonLabFull, MapsTheScreenSharingPortTellsTheServiceAndTakesTheMappingBackWithTheAccount)
{
    KC_REQUIRE_LAB(lab);
    KC_REQUIRE_PROFILE(lab, "full");
    const AccountArrival arrival = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(arrival.storedBeforeStart ? QList<std::pair<QString, QString>>{{Alice, Password}} : QList<std::pair<QString, QString>>{}));
    KCRecordingHelperToolClient client;
    QElapsedTimer sinceArrival;
    sinceArrival.start();
    if (!arrival.storedBeforeStart) {
        ASSERT_EQ(client.addKovraConnectAccount(Alice, Password), std::make_pair(true, Alice));
    }

    ASSERT_TRUE(waitForMapped(QStringLiteral("natpmp-pcp"))) << world.daemon().standardError().toStdString();
    printFigure(arrival.storedBeforeStart ? "full: daemon start to mapped port" : "full: addKovraConnectAccount to mapped port",
                arrival.storedBeforeStart ? world.daemon().millisecondsSinceStart() : sinceArrival.elapsed());
    QList<RouterMapping> table;
    ASSERT_TRUE(waitForTable(*lab, [&](const auto &t) { return forwardsScreenSharing(*lab, t); }, &table))
        << lab->mappings().value_or(QStringList()).join(QLatin1Char('|')).toStdString();
    const QString externalPort = table.first().externalPort;

    expectUpdateMatchesRouter(*lab, externalPort, QStringLiteral("natpmp-pcp"));
    QVariantMap status;
    EXPECT_TRUE(waitForAccountUpdated(client, &status)) << status.value(KCDaemonStatusAccounts).toMap().value(Alice).toString().toStdString();
    EXPECT_EQ(status.value(KCDaemonStatusPortMapping), KCDaemonStatusPortMappingSuccessful);
    EXPECT_EQ(status.value(KCDaemonStatusExternalIPAddress).toString(), lab->value("KC_LAB_EXT_IP"));
    EXPECT_EQ(status.value(KCDaemonStatusMappedPorts).toMap().value(Alice).toString(), externalPort);

    ASSERT_EQ(client.removeKovraConnectAccount(Alice), std::make_pair(true, Alice));
    ASSERT_TRUE(world.service().waitForRequests(SignOutEndpoint, 1));
    const QJsonObject signOut = world.service().requests(SignOutEndpoint).first();
    EXPECT_EQ(formField(signOut, QStringLiteral("kovraID")), Alice);
    // A "+" goes out as "%252b", which a form decoder reads as "%2b".
    EXPECT_EQ(formField(signOut, QStringLiteral("password")), QString(Password).replace(QLatin1Char('+'), QStringLiteral("%2b")));
    QList<RouterMapping> after;
    EXPECT_TRUE(waitForTable(*lab, [](const auto &t) { return t.isEmpty(); }, &after))
        << lab->mappings().value_or(QStringList()).join(QLatin1Char('|')).toStdString();
    const auto final = client.getSettings();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->value(KCDaemonStatusPortMapping), KCDaemonStatusNoAccounts);
    EXPECT_TRUE(world.service().requests(DiagnosticsEndpoint).isEmpty());
    EXPECT_FALSE(world.daemon().standardError().contains(QStringLiteral("pw+lab"))) << "a password in the log";
}

INSTANTIATE_TEST_SUITE_P(Arrivals, KCDaemonLabFull,
                         ::testing::Values(AccountArrival{"StoredBeforeStart", true}, AccountArrival{"AddedOverTheBus", false}),
                         [](const ::testing::TestParamInfo<AccountArrival> &arrival) { return std::string(arrival.param.name); });

// Only UPnP answers: the mapping's diagnostics go to the service once, and the router description
// in the update and the settings is built from them. miniupnpd describes its WAN connection
// device, the last device of its document, with its own maker, model and version; the configured
// maker and model are those of the root device, which comes first.
TEST_F(KCDaemonLabUPnPOnly, DiagnosticsArePostedOnceAndDescribeTheRouter)
{
    KC_REQUIRE_LAB(lab);
    KC_REQUIRE_PROFILE(lab, "upnp-only");
    ASSERT_NO_FATAL_FAILURE(start({{Alice, Password}}));
    KCRecordingHelperToolClient client;
    ASSERT_TRUE(waitForMapped(QStringLiteral("miniupnpc"))) << world.daemon().standardError().toStdString();
    printFigure("upnp-only: daemon start to mapped port", world.daemon().millisecondsSinceStart());
    QList<RouterMapping> table;
    ASSERT_TRUE(waitForTable(*lab, [&](const auto &t) { return forwardsScreenSharing(*lab, t); }, &table))
        << lab->mappings().value_or(QStringList()).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(table.first().description, QStringLiteral("Kovra Connect"));
    expectUpdateMatchesRouter(*lab, table.first().externalPort, QStringLiteral("miniupnpc"));

    ASSERT_TRUE(world.service().waitForRequests(DiagnosticsEndpoint, 1));
    const QJsonObject diagnostics = world.service().requests(DiagnosticsEndpoint).first();
    const QString router = lab->routerAddress().toString();
    EXPECT_EQ(formField(diagnostics, QStringLiteral("manufacturer")), QStringLiteral("MiniUPnP"));
    EXPECT_EQ(formField(diagnostics, QStringLiteral("modelName")), QStringLiteral("MiniUPnPd"));
    const QString modelNumber = formField(diagnostics, QStringLiteral("modelNumber"));
    EXPECT_FALSE(modelNumber.isEmpty());
    EXPECT_EQ(formField(diagnostics, QStringLiteral("descriptionHostType")), QStringLiteral("private-ipv4"));
    EXPECT_EQ(formField(diagnostics, QStringLiteral("descriptionURL")),
              lab->value("KC_LAB_IGD_URL").replace(router, QStringLiteral("private-ipv4")));
    EXPECT_TRUE(formField(diagnostics, QStringLiteral("serviceType")).startsWith(QStringLiteral("urn:schemas-upnp-org:service:WANIPConnection:")));
    EXPECT_EQ(formField(diagnostics, QStringLiteral("bundleID")), QStringLiteral("com.fendrel.Kovra-Connect"));

    // "MAKER MODEL NUMBER,ROUTER," in the update and in the settings.
    const QString routerInfo = QStringLiteral("MiniUPnP MiniUPnPd %1,%2,").arg(modelNumber, router);
    EXPECT_EQ(formField(world.service().requests(UpdateEndpoint).last(), QStringLiteral("rm")), routerInfo);
    QVariantMap status;
    EXPECT_TRUE(waitForAccountUpdated(client, &status));
    EXPECT_EQ(status.value(KCDaemonStatusSettings).toMap().value(KCDaemonSettingsRouterInfo).toString(), routerInfo);
    EXPECT_EQ(formField(diagnostics, QStringLiteral("UUID")), status.value(KCDaemonSettingsUUID).toString());

    // A refresh maps the same port again with a new mapper and finds the same router: nothing new
    // goes to the service. The old mapper lets go of the port on its own worker thread, before or
    // after the new one maps it; either way the router still forwards it once both are done.
    client.events.clear();
    ASSERT_EQ(client.userSettingsChanged({}), true);
    ASSERT_TRUE(client.waitForEvent(QStringLiteral("No changes detected so not sending update...")))
        << world.daemon().standardError().toStdString();
    EXPECT_EQ(world.service().requests(DiagnosticsEndpoint).size(), 1);
    ASSERT_TRUE(world.daemon().waitForStandardError(QStringLiteral("UPnP mapping of port %1").arg(table.first().externalPort)))
        << world.daemon().standardError().toStdString();
    const QList<RouterMapping> after = parseTable(lab->mappings().value_or(QStringList()));
    EXPECT_TRUE(forwardsScreenSharing(*lab, after) && after.first().externalPort == table.first().externalPort)
        << lab->mappings().value_or(QStringList()).join(QLatin1Char('|')).toStdString();
}
