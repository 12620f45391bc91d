// The daemon's status in kovractl's words: the port-mapping status, the accounts, the router
// and the status block as "kovractl status" prints it.

#include "KCCtlStatusText.h"
#include "KCDaemonVocabulary.h"

#include <gtest/gtest.h>

namespace {

const QString Alice = QStringLiteral("alice@example.com");
const QString Bob = QStringLiteral("bob@example.com");

// The settings the daemon reports. Mode defaults to 2, the number that "set mode automatic" sends.
QVariantMap settings(qint64 mode = 2)
{
    return {
        {KCDaemonSettingsUseSSH, true},
        {KCDaemonSettingsPreventSleep, false},
        {KCDaemonSettingsManualMode, mode},
        {KCDaemonSettingsCustomAddress, QStringLiteral("kc.example.net")},
        {KCDaemonSettingsCustomPort, qint64(2222)},
        {KCDaemonSettingsLocalVncPort, qint64(5900)},
        {KCDaemonSettingsLocalSshPort, qint64(22)},
        {KCDaemonSettingsRouterInfo, QStringLiteral("Acme AX-3000 1.0,192.168.1.1,")},
        {KCDaemonSettingsUUID, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
    };
}

// A daemon status whose mapping and last-mapping codes are both code. With mode 1 it adds a custom
// address and mapped port 2222 with the "manual" backend; otherwise the port is 40123 through
// "natpmp-pcp".
QVariantMap status(const QString &code, const QString &address = QStringLiteral("203.0.113.5"), qint64 mode = 2)
{
    return {
        {KCDaemonStatusPortMapping, code},
        {KCDaemonStatusAccounts, QVariantMap{{Alice, KCDaemonStatusAccountUpdated}}},
        {KCDaemonStatusLastMappingStatus, code},
        {KCDaemonStatusSettings, settings(mode)},
        {KCDaemonStatusExternalIPAddress, address},
        {KCDaemonStatusCustomAddresses, mode == 1 ? QVariantMap{{Alice, QStringLiteral("kc.example.net")}} : QVariantMap()},
        {KCDaemonStatusMappedPorts, QVariantMap{{Alice, QVariant::fromValue<quint16>(mode == 1 ? 2222 : 40123)}}},
        {KCDaemonStatusMappingBackends, QVariantMap{{Alice, mode == 1 ? QStringLiteral("manual") : QStringLiteral("natpmp-pcp")}}},
        {KCDaemonSettingsUUID, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
    };
}

} // namespace

TEST(KCCtlStatusText, EachPortMappingStatusInWords)
{
    const struct {
        QString code;
        qint64 mode;
        QString address;
        const char *words;
    } cases[] = {
        {KCDaemonStatusPortMappingSuccessful, 2, QStringLiteral("203.0.113.5"), "Success: the port is mapped"},
        {KCDaemonStatusPortMappingInitializing, 2, QStringLiteral("0.0.0.0"), "Working: waiting for the router's first answer"},
        {KCDaemonStatusPortMappingMissingPublicIP, 2, QStringLiteral("0.0.0.0"), "No public IP address: the port is mapped"},
        {KCDaemonStatusPortMappingMissingPublicIP, 1, QStringLiteral("0.0.0.0"), "Using manual configuration: no public address is known yet"},
        {KCDaemonStatusPortMappingUsingManualSetting, 1, QStringLiteral("203.0.113.5"), "Using manual configuration"},
        {KCDaemonStatusPortMappingDisabledOnRouter, 2, QStringLiteral("0.0.0.0"), "UPnP disabled on router: turn on UPnP or NAT-PMP"},
        {KCDaemonStatusPortMappingDoubleNAT, 2, QStringLiteral("0.0.0.0"), "Double NAT"},
        {KCDaemonStatusNoRouter, 2, QStringLiteral("0.0.0.0"), "No router found"},
        {KCDaemonStatusPortMappingTimeout, 2, QStringLiteral("0.0.0.0"), "Timed out: the router did not answer in time"},
        {QStringLiteral("KCDaemonStatusFromTheFuture"), 2, QStringLiteral("0.0.0.0"), "Unknown status KCDaemonStatusFromTheFuture"},
        // The providers' shared range outweighs what the mapping gave, at both its ends ...
        {KCDaemonStatusPortMappingSuccessful, 2, QStringLiteral("100.64.0.1"), "Shared IP address: the public address 100.64.0.1 is shared"},
        {KCDaemonStatusPortMappingSuccessful, 2, QStringLiteral("100.127.255.255"), "Shared IP address"},
        // ... and only there.
        {KCDaemonStatusPortMappingSuccessful, 2, QStringLiteral("100.128.0.1"), "Success"},
        {KCDaemonStatusPortMappingSuccessful, 2, QStringLiteral("99.64.0.1"), "Success"},
        {KCDaemonStatusPortMappingSuccessful, 2, QStringLiteral("100.64.x.1"), "Success"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.code + QLatin1Char(' ') + c.address).toStdString());
        // startsWith, so each row fixes only the opening words, and the streamed text is built
        // only on failure.
        EXPECT_TRUE(KCCtlStatusText::portMapping(status(c.code, c.address, c.mode)).startsWith(QLatin1String(c.words)))
            << KCCtlStatusText::portMapping(status(c.code, c.address, c.mode)).toStdString();
    }
    // A status with no accounts carries only its code and the settings, and still gets a full
    // sentence.
    const QVariantMap none{{KCDaemonStatusPortMapping, KCDaemonStatusNoAccounts}, {KCDaemonStatusSettings, settings()}};
    EXPECT_EQ(KCCtlStatusText::portMapping(none), QStringLiteral("Not signed in: the daemon holds no account; add one with: kovractl add-account NAME"));
}

TEST(KCCtlStatusText, AccountsRoutersAndBackendsInWords)
{
    // An account state with no words of its own comes back unchanged.
    EXPECT_EQ(KCCtlStatusText::account(KCDaemonStatusAccountUpdated), QStringLiteral("updated"));
    EXPECT_TRUE(KCCtlStatusText::account(KCDaemonStatusAccountPasswordMismatch).startsWith(QStringLiteral("password refused")));
    EXPECT_EQ(KCCtlStatusText::account(QStringLiteral("Odd")), QStringLiteral("Odd"));

    // The router text is split on commas into name, address and hardware address; an empty field
    // is left out, and "N/A" or an empty string reads as unknown.
    EXPECT_EQ(KCCtlStatusText::router(QStringLiteral("Acme AX-3000 1.0,192.168.1.1,")), QStringLiteral("Acme AX-3000 1.0 (192.168.1.1)"));
    EXPECT_EQ(KCCtlStatusText::router(QStringLiteral("Acme,192.168.1.1,aa:bb:cc:dd:ee:ff")),
              QStringLiteral("Acme (192.168.1.1, hardware address aa:bb:cc:dd:ee:ff)"));
    EXPECT_EQ(KCCtlStatusText::router(QStringLiteral("Acme")), QStringLiteral("Acme"));
    EXPECT_EQ(KCCtlStatusText::router(QStringLiteral("N/A")), QStringLiteral("unknown"));
    EXPECT_EQ(KCCtlStatusText::router(QString()), QStringLiteral("unknown"));

    // Known backend names get readable words; "manual" stays as it is.
    EXPECT_EQ(KCCtlStatusText::backend(QStringLiteral("natpmp-pcp")), QStringLiteral("NAT-PMP/PCP"));
    EXPECT_EQ(KCCtlStatusText::backend(QStringLiteral("miniupnpc")), QStringLiteral("UPnP IGD"));
    EXPECT_EQ(KCCtlStatusText::backend(QStringLiteral("manual")), QStringLiteral("manual"));
}

// Labels are right-aligned to the widest one present: with "Mapping backend" at 15 characters,
// "Port mapping" gets three leading spaces. In the expected block, alice's line gives only her
// state, while bob's adds his port and backend, which differ from those on the lines above.
TEST(KCCtlStatusText, TheStatusBlockAlignsItsLabels)
{
    QVariantMap two = status(KCDaemonStatusPortMappingSuccessful);
    two.insert(KCDaemonStatusAccounts, QVariantMap{{Alice, KCDaemonStatusAccountUpdated}, {Bob, KCDaemonStatusAccountUpdating}});
    two.insert(KCDaemonStatusMappedPorts, QVariantMap{{Alice, QVariant::fromValue<quint16>(40123)}, {Bob, QVariant::fromValue<quint16>(40124)}});
    two.insert(KCDaemonStatusMappingBackends, QVariantMap{{Alice, QStringLiteral("natpmp-pcp")}, {Bob, QStringLiteral("miniupnpc")}});
    // The second argument fills the "Account service" line; the manual call below passes none.
    EXPECT_EQ(KCCtlStatusText::lines(two, QStringLiteral("https://accounts.example.net/app/6.0")),
              QStringList({
                  QStringLiteral("   Port mapping: Success: the port is mapped"),
                  QStringLiteral(" Public address: 203.0.113.5:40123"),
                  QStringLiteral("Mapping backend: NAT-PMP/PCP"),
                  QStringLiteral("       Accounts: alice@example.com: updated"),
                  QStringLiteral("                 bob@example.com: updating, public port 40124, UPnP IGD"),
                  QStringLiteral("         Router: Acme AX-3000 1.0 (192.168.1.1)"),
                  QStringLiteral("           Mode: automatic (the daemon forwards the port on the router)"),
                  QStringLiteral("        Service: secure shell (local port 22)"),
                  QStringLiteral("  Prevent sleep: off"),
                  QStringLiteral("Account service: https://accounts.example.net/app/6.0"),
                  QStringLiteral("     Machine ID: 0123456789ABCDEF0123456789ABCDEF"),
              }));

    // Manual mode shows the address and port the user gave.
    const QStringList manual = KCCtlStatusText::lines(status(KCDaemonStatusPortMappingUsingManualSetting, QStringLiteral("203.0.113.5"), 1));
    // In manual mode the public address comes from the custom address and port in the settings,
    // not from the external IP.
    EXPECT_TRUE(manual.contains(QStringLiteral(" Public address: kc.example.net:2222"))) << manual.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(manual.contains(QStringLiteral("Mapping backend: manual")));

    // Nothing mapped yet, and no account at all.
    EXPECT_EQ(KCCtlStatusText::publicAddress(status(KCDaemonStatusNoRouter, QStringLiteral("0.0.0.0"))), QStringLiteral("unknown (port 40123)"));
    // With no accounts several labels drop out, and "Prevent sleep" at 13 characters is the
    // widest, so "Port mapping" gets one leading space.
    const QStringList none = KCCtlStatusText::lines({{KCDaemonStatusPortMapping, KCDaemonStatusNoAccounts}, {KCDaemonStatusSettings, settings()},
                                                     {KCDaemonSettingsUUID, QStringLiteral("U")}});
    EXPECT_EQ(none.first(), QStringLiteral(" Port mapping: Not signed in: the daemon holds no account; add one with: kovractl add-account NAME"));
}

TEST(KCCtlStatusText, OneLineForWatchAndTheSettingsASetTouched)
{
    // summary joins the status words, the public address and each account with its state using ";
    // ".
    EXPECT_EQ(KCCtlStatusText::summary(status(KCDaemonStatusPortMappingSuccessful)),
              QStringLiteral("Success: the port is mapped; public address 203.0.113.5:40123; alice@example.com updated"));

    QVariantMap manual = settings(1);
    manual.insert(KCDaemonSettingsPreventSleep, true);
    // The three mode keys make a single Mode line that includes the custom address and port.
    EXPECT_EQ(KCCtlStatusText::settingsLines(manual, {KCDaemonSettingsManualMode, KCDaemonSettingsCustomAddress, KCDaemonSettingsCustomPort}),
              QStringList{QStringLiteral("Mode: manual (the port is forwarded on the router by hand), public address kc.example.net:2222")});
    manual.insert(KCDaemonSettingsCustomAddress, QString());
    // An empty custom address is worded as the address the router reports.
    EXPECT_TRUE(KCCtlStatusText::settingsLines(manual, {KCDaemonSettingsManualMode}).first().endsWith(QStringLiteral("public port 2222 at the address the router reports")));
    // Only the keys asked for are printed, with labels aligned among themselves: "Screen sharing
    // port" is 19 characters, so "Prevent sleep" gets six spaces.
    EXPECT_EQ(KCCtlStatusText::settingsLines(manual, {KCDaemonSettingsPreventSleep, KCDaemonSettingsLocalVncPort}),
              QStringList({QStringLiteral("      Prevent sleep: on"), QStringLiteral("Screen sharing port: 5900")}));
}
