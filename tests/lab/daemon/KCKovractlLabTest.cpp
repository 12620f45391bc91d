// kovractl on a headless machine behind a home router: sign-in with a two-factor code, the daemon
// mapping the port on the lab's router, account and status showing both, and sign-out taking the
// account back from the service, the daemon and the router.

#include "KCDaemonOnPrivateBus.h"
#include "KCDaemonVocabulary.h"
#include "KCRecordingHelperToolClient.h"
#include "KCRouterLab.h"
#include "KCTestUtils.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The account used for sign-in; the daemon's mapped-ports status is read by this key further down.
const QString Alice = QStringLiteral("alice@example.com");

// Holds what one kovractl run produced. exitCode stays -1 when the process could not start, ran
// past the deadline or did not exit normally, so those cases cannot pass for a real exit status.
struct Outcome {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Builds a failure message from the stdout lines, a newline, then stderr.
std::string text(const Outcome &outcome)
{
    return (outcome.out.join(QLatin1Char('\n')) + QLatin1Char('\n') + outcome.err).toStdString();
}

} // namespace

TEST(KCKovractlLab, SignInWithACodeMapsThePortAndSignOutTakesItAllBack)
{
    KC_REQUIRE_ROOT();
    KC_REQUIRE_LAB(lab);
    // Removed when the test ends, so the config and state directories set below, which hold
    // kovractl's password file and its state, live only under it.
    QTemporaryDir home;
    // A machine without a desktop: no session bus, so the password goes into kovractl's file.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("state"))));

    KCDaemonOnPrivateBus world;
    QString error;
    // Polkit and logind are left out. The fake service answers sign-in with statusCode 42 and its
    // confirmation with 21, and the account check below expects that 21 back as accountStatus.
    ASSERT_TRUE(world.start({.polkit = false,
                             .logind = false,
                             .serviceScript = R"({"/computer/signin.php": {"json": {"statusCode": 42}},
                                                  "/computer/signinConfirm.php": {"json": {"statusCode": 21}}})",
                             .inCurrentNetworkNamespace = true},
                            &error))
        << error.toStdString();
    // Runs kovractl with the private bus's config file before the given arguments. It writes the
    // input, then closes stdin so a prompt the input does not answer reads end of file instead of
    // hanging. A run over 60 seconds is killed and reported with exit code -1.
    auto run = [&world](const QStringList &arguments, const QByteArray &input = {}) {
        Outcome outcome;
        const auto process = world.startInNamespace(QStringLiteral(KC_KOVRACTL), QStringList{QStringLiteral("--config"), world.configFile()} + arguments);
        if (!process)
            return outcome;
        process->writeStandardInput(input);
        process->closeStandardInput();
        if (!process->waitForExit(std::chrono::seconds(60))) {
            process->kill();
            return outcome;
        }
        outcome.exitCode = process->exitedNormally() ? process->exitCode() : -1;
        outcome.out = process->lines();
        outcome.err = process->standardError();
        return outcome;
    };

    // Each line answers one prompt in turn: the password first, then the verification code.
    const Outcome signIn = run({QStringLiteral("sign-in"), Alice}, "lab password\n424242\n");
    ASSERT_EQ(signIn.exitCode, 0) << text(signIn);
    EXPECT_TRUE(signIn.err.contains(QStringLiteral("A verification code was sent to alice@example.com."))) << text(signIn);

    // The daemon maps the screen-sharing port on the router and tells the service.
    KCRecordingHelperToolClient client;
    QVariantMap status;
    // Polls the daemon's settings for up to 30 seconds. A failed call gives an empty map, which
    // reads as not yet mapped, so polling goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        status = client.getSettings().value_or(QVariantMap());
        return status.value(KCDaemonStatusPortMapping).toString() == KCDaemonStatusPortMappingSuccessful;
    }, 30000)) << world.daemon().standardError().toStdString();
    const QString publicPort = status.value(KCDaemonStatusMappedPorts).toMap().value(Alice).toString();
    const QString internal = lab->clientAddress().toString() + QStringLiteral(":5900");
    // The router table must hold exactly two entries, and the first must start with "TCP <public
    // port> <client address>:5900".
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList table = lab->mappings().value_or(QStringList());
        return table.size() == 2 && table.first().startsWith(QStringLiteral("TCP %1 %2").arg(publicPort, internal));
    }, 30000)) << lab->mappings().value_or(QStringList()).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(world.service().waitForRequests(QStringLiteral("/computer/update.php"), 1));

    const Outcome account = run({QStringLiteral("account"), QStringLiteral("--json")});
    ASSERT_EQ(account.exitCode, 0) << text(account);
    // Only the first stdout line is parsed. Output that is not a JSON object gives an empty
    // object, so the checks fail instead of crashing.
    const QJsonObject details = QJsonDocument::fromJson(account.out.value(0).toUtf8()).object();
    EXPECT_EQ(details.value(QStringLiteral("account")).toString(), Alice);
    EXPECT_EQ(details.value(QStringLiteral("accountStatus")).toInt(), 21);
    const Outcome daemonStatus = run({QStringLiteral("status")});
    ASSERT_EQ(daemonStatus.exitCode, 0) << text(daemonStatus);
    // Passes if any line of the status output names the router's external address with the public
    // port, as "<address>:<port>".
    EXPECT_TRUE(std::any_of(daemonStatus.out.cbegin(), daemonStatus.out.cend(), [&](const QString &line) {
        return line.contains(QStringLiteral("%1:%2").arg(lab->externalAddress().toString(), publicPort));
    })) << text(daemonStatus);

    const Outcome signOut = run({QStringLiteral("sign-out")});
    ASSERT_EQ(signOut.exitCode, 0) << text(signOut);
    // Read as soon as sign-out returns, without waiting: the daemon must already have dropped the
    // account.
    EXPECT_TRUE(client.getSettings().value_or(QVariantMap()).value(KCDaemonStatusAccounts).toMap().isEmpty());
    // A failed read of the router table falls back to a non-empty list, so it keeps the wait going
    // instead of passing as an empty table.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lab->mappings().value_or(QStringList{QStringLiteral("?")}).isEmpty(); }, 30000))
        << lab->mappings().value_or(QStringList()).join(QLatin1Char('\n')).toStdString();
    // The account client's sign-out and the daemon's.
    EXPECT_TRUE(world.service().waitForRequests(QStringLiteral("/computer/signout.php"), 2));
}
