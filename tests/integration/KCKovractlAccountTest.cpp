// kovractl's account commands as a person at a terminal runs them: sign-in (with a two-factor
// code), account, two-factor and sign-out, against the real daemon on a private system bus and
// the fake account service, with the password in a real Secret Service or, on a machine without
// one, in kovractl's private file.

#include "KCDaemonOnPrivateBus.h"
#include "KCDaemonVocabulary.h"
#include "KCPrivateSessionBus.h"
#include "KCRecordingHelperToolClient.h"
#include "KCTestSecretService.h"
#include "KCTestUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString Alice = QStringLiteral("alice@example.com");
// Mixes plus, ampersand, percent, spaces and a non-ASCII letter, which form encoding changes; the
// checks below demand the service received exactly these characters.
const QByteArray Password = "pw+with & odd % chars ü";

// exitCode stays -1 when kovractl could not start, did not end in time or did not exit normally.
struct Outcome {
    int exitCode = -1;
    QStringList out;
    QString err;
};

class KovractlAccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KC_REQUIRE_ROOT();
        ASSERT_TRUE(home.isValid());
        // kovractl keeps the user's account under XDG_CONFIG_HOME and logs under XDG_STATE_HOME.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("state"))));
        // Without a display, kovractl runs as it would at a plain terminal.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }

    QString configHome() const { return QDir(home.path()).filePath(QStringLiteral("config")); }

    // The script maps request paths to answers; a list gives one answer per request, in order.
    void start(const QByteArray &script)
    {
        QString error;
        ASSERT_TRUE(world.start({.serviceScript = script}, &error)) << error.toStdString();
    }

    // Runs kovractl in the daemon's namespace on the machine's configuration, to its end.
    Outcome run(const QStringList &arguments, const QByteArray &input = {})
    {
        // Every run uses the daemon world's configuration file ahead of the test's own arguments.
        const auto process = world.startInNamespace(QStringLiteral(KC_KOVRACTL), QStringList{QStringLiteral("--config"), world.configFile()} + arguments);
        if (!process)
            return {};
        // Closing standard input after the given lines makes kovractl see the end of input; the
        // no-code case depends on that.
        process->writeStandardInput(input);
        process->closeStandardInput();
        Outcome outcome;
        // A run that does not end within 60 seconds is killed and reported through err.
        if (!process->waitForExit(std::chrono::seconds(60))) {
            process->kill();
            outcome.err = QStringLiteral("kovractl did not end");
            return outcome;
        }
        outcome.exitCode = process->exitedNormally() ? process->exitCode() : -1;
        outcome.out = process->lines();
        outcome.err = process->standardError();
        return outcome;
    }

    // Asks the daemon over the bus for its settings and lists the account names; with no answer
    // the list is empty.
    QStringList daemonAccounts()
    {
        KCRecordingHelperToolClient client;
        return client.getSettings().value_or(QVariantMap()).value(KCDaemonStatusAccounts).toMap().keys();
    }

    QJsonObject json(const Outcome &outcome)
    {
        // --json output must be exactly one line, a single JSON object.
        EXPECT_EQ(outcome.out.size(), 1) << outcome.out.join(QLatin1Char('\n')).toStdString();
        return QJsonDocument::fromJson(outcome.out.value(0).toUtf8()).object();
    }

    QTemporaryDir home;
    KCDaemonOnPrivateBus world;
};

// Output and errors together, for failure messages.
std::string text(const Outcome &outcome)
{
    return (outcome.out.join(QLatin1Char('\n')) + QLatin1Char('\n') + outcome.err).toStdString();
}

} // namespace

TEST_F(KovractlAccountTest, ASignInWithACodeHandsTheAccountToTheDaemonAndSignOutTakesItBack)
{
    QString error;
    // One session bus shared by the whole test process, where the Secret Service runs.
    KCPrivateSessionBus *sessionBus = KCPrivateSessionBus::forProcess(&error);
    ASSERT_TRUE(sessionBus) << error.toStdString();
    if (!KCTestSecretService::isInstalled())
        GTEST_SKIP() << "needs gnome-keyring";
    KCTestSecretService keyring(*sessionBus);
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    // signin.php's answer makes kovractl ask for a code. signinConfirm.php rejects the first code,
    // and its second answer, status 21, is the one account later reports as accountStatus.
    start(R"({"/computer/signin.php": {"json": {"statusCode": 42}},
              "/computer/signinConfirm.php": [{"json": {"statusCode": 43}}, {"json": {"statusCode": 21, "wants2fa": true}}]})");

    // The password, a wrong code, an empty line (a new code), then the right code.
    const Outcome signIn = run({QStringLiteral("sign-in"), QStringLiteral("Alice@Example.com")}, Password + "\n000000\n\n123456\n");
    ASSERT_EQ(signIn.exitCode, 0) << text(signIn);
    EXPECT_TRUE(signIn.out.contains(QStringLiteral("Signed in as alice@example.com. The daemon now keeps this computer reachable; "
                                                   "follow it with: kovractl watch"))) << text(signIn);
    EXPECT_TRUE(signIn.err.contains(QStringLiteral("That code is not valid; try again."))) << text(signIn);
    EXPECT_TRUE(signIn.err.contains(QStringLiteral("A new code was sent to alice@example.com."))) << text(signIn);
    EXPECT_FALSE(signIn.err.contains(QString::fromUtf8(Password))) << "the password never shows";

    // The service saw the password encoded as the account client sends it, and the codes.
    const auto confirms = world.service().requests(QStringLiteral("/computer/signinConfirm.php"));
    // Only two confirms, because the empty line went to resendVerificationCode.php instead.
    ASSERT_EQ(confirms.size(), 2);
    EXPECT_EQ(KCServiceInNamespace::field(confirms.last(), QStringLiteral("vc")), QStringLiteral("123456"));
    EXPECT_EQ(KCServiceInNamespace::field(confirms.last(), QStringLiteral("password")), QString::fromUtf8(Password));
    EXPECT_EQ(world.service().requests(QStringLiteral("/computer/resendVerificationCode.php")).size(), 1);

    // The daemon holds the account and tells the service about this computer.
    EXPECT_EQ(daemonAccounts(), QStringList{Alice});
    // The daemon's update request follows once it holds the account.
    EXPECT_TRUE(world.service().waitForRequests(QStringLiteral("/computer/update.php"), 1));
    // The password is in the keyring under the user and server attributes, and no credentials file
    // was written.
    EXPECT_EQ(keyring.countItems({{QStringLiteral("user"), Alice}, {QStringLiteral("server"), QStringLiteral("com.fendrel.kovra.connect.mac")}}), 1);
    EXPECT_FALSE(QFile::exists(QDir(configHome()).filePath(QStringLiteral("kovra-connect/credentials.json"))));

    const Outcome account = run({QStringLiteral("account"), QStringLiteral("--json")});
    ASSERT_EQ(account.exitCode, 0) << text(account);
    const QJsonObject details = json(account);
    EXPECT_EQ(details.value(QStringLiteral("account")).toString(), Alice);
    EXPECT_EQ(details.value(QStringLiteral("authType")).toString(), QStringLiteral("Email"));
    EXPECT_TRUE(details.value(QStringLiteral("verified")).toBool());
    EXPECT_EQ(details.value(QStringLiteral("accountStatus")).toInt(), 21);
    EXPECT_EQ(details.value(QStringLiteral("keychain")).toString(), QStringLiteral("Secret Service"));

    const Outcome signOut = run({QStringLiteral("sign-out")});
    ASSERT_EQ(signOut.exitCode, 0) << text(signOut);
    EXPECT_TRUE(signOut.out.contains(QStringLiteral("Signed out as alice@example.com; the daemon let the account go and removed its router mapping.")))
        << text(signOut);
    // After sign-out the daemon holds no account and the keyring item is gone.
    EXPECT_TRUE(daemonAccounts().isEmpty());
    EXPECT_EQ(keyring.countItems({{QStringLiteral("user"), Alice}, {QStringLiteral("server"), QStringLiteral("com.fendrel.kovra.connect.mac")}}), 0);
    EXPECT_EQ(world.service().requests(QStringLiteral("/computer/signout.php")).size(), 2) << "the account client's and the daemon's";

    // With nobody signed in, account still exits 0.
    const Outcome nobody = run({QStringLiteral("account")});
    EXPECT_EQ(nobody.exitCode, 0);
    EXPECT_TRUE(nobody.out.contains(QStringLiteral("Not signed in. Sign in with: kovractl sign-in EMAIL"))) << text(nobody);
}

TEST_F(KovractlAccountTest, WithoutASecretServiceThePasswordGoesToAPrivateFileAndKovractlSaysSo)
{
    // Without a session bus address kovractl finds no Secret Service, so it falls back to its own
    // file.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // signin.php answers straight away with no code, and update2FA.php answers the two-factor
    // change.
    start(R"({"/computer/signin.php": {"json": {"statusCode": 21}},
              "/2FA/update2FA.php": {"json": {"statusCode": 46, "wants2fa": true, "message": "STR_OPERATION_SUCCESS"}}})");
    const Outcome signIn = run({QStringLiteral("sign-in"), Alice}, Password + "\n");
    ASSERT_EQ(signIn.exitCode, 0) << text(signIn);
    // kovractl names the file it stored the password in.
    EXPECT_TRUE(signIn.err.contains(QStringLiteral("credentials.json"))) << text(signIn);
    const QString file = QDir(configHome()).filePath(QStringLiteral("kovra-connect/credentials.json"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(daemonAccounts(), QStringList{Alice});

    const Outcome account = run({QStringLiteral("account")});
    EXPECT_EQ(account.exitCode, 0);
    EXPECT_TRUE(account.out.contains(QStringLiteral("Account:     alice@example.com"))) << text(account);
    EXPECT_TRUE(std::any_of(account.out.cbegin(), account.out.cend(),
                            [](const QString &line) { return line.startsWith(QStringLiteral("Password in: file ")); }))
        << text(account);

    // The service asks for a new sign-in after the change: the account is signed out here too,
    // and the daemon lets it go.
    const Outcome twoFactor = run({QStringLiteral("two-factor"), QStringLiteral("on")});
    EXPECT_EQ(twoFactor.exitCode, 0) << text(twoFactor);
    EXPECT_TRUE(twoFactor.out.contains(QStringLiteral("Two-factor authentication is on."))) << text(twoFactor);
    EXPECT_TRUE(twoFactor.out.contains(QStringLiteral("Signed out: sign in again with kovractl sign-in, which will now ask for a code.")))
        << text(twoFactor);
    // The service received the switch as "1".
    EXPECT_EQ(KCServiceInNamespace::field(world.service().requests(QStringLiteral("/2FA/update2FA.php")).value(0), QStringLiteral("wants2fa")),
              QStringLiteral("1"));
    EXPECT_TRUE(daemonAccounts().isEmpty());
    QFile credentials(file);
    const QByteArray stored = credentials.open(QIODevice::ReadOnly) ? credentials.readAll() : QByteArray();
    // The file may remain, but it no longer holds the account.
    EXPECT_FALSE(stored.contains("alice")) << "the password went with the account";
}

TEST_F(KovractlAccountTest, RefusedSignInsAreToldInWordsAndLeaveNothingBehind)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Four answers, one for each case below in order; the third is an HTML page with status 503.
    start(R"({"/computer/signin.php": [{"json": {"statusCode": 20}}, {"json": {"statusCode": 25}},
              {"body": "<html>busy</html>", "status": 503, "contentType": "text/html"}, {"json": {"statusCode": 42}}]})");
    const struct {
        const char *name;
        QByteArray input;
        int exitCode;
        const char *says;
    } cases[] = {
        {"wrong password", Password + "\n", 1, "Wrong e-mail or password."},
        {"not verified", Password + "\n", 1, "This account is not verified yet: open the link in the e-mail we sent"},
        {"garbage", Password + "\n", 1, "could not be reached or gave no usable answer"},
        {"no code given", Password + "\n", 1, "No verification code was given; the sign-in was not finished."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run({QStringLiteral("sign-in"), Alice}, c.input);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << text(outcome);
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << text(outcome);
        // The service's raw status code never reaches the user.
        EXPECT_FALSE(outcome.err.contains(QStringLiteral("statusCode"))) << text(outcome);
        // No refused sign-in leaves an account with the daemon.
        EXPECT_TRUE(daemonAccounts().isEmpty());
    }
    const Outcome account = run({QStringLiteral("account")});
    EXPECT_TRUE(account.out.contains(QStringLiteral("Not signed in. Sign in with: kovractl sign-in EMAIL"))) << text(account);

    // Usage mistakes never reach anyone.
    EXPECT_EQ(run({QStringLiteral("sign-in")}).exitCode, 2);
    // A password given on the command line is a usage mistake, like the missing e-mail above.
    EXPECT_EQ(run({QStringLiteral("sign-in"), Alice, QStringLiteral("secret")}).exitCode, 2);
    EXPECT_EQ(run({QStringLiteral("two-factor"), QStringLiteral("maybe")}).exitCode, 2);
    EXPECT_EQ(run({QStringLiteral("account"), QStringLiteral("--all-devices")}).exitCode, 2);
}

TEST_F(KovractlAccountTest, WithoutTheDaemonASignInSaysSoAfterItsTries)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    start(R"({"/computer/signin.php": {"json": {"statusCode": 21}}})");
    // The daemon is stopped before kovractl runs, so sign-in finds nobody on the bus.
    world.daemon().sendSignal(SIGTERM);
    ASSERT_TRUE(world.daemon().waitForExit());
    const Outcome outcome = run({QStringLiteral("sign-in"), Alice}, Password + "\n");
    // Exit code 3 sets an unreachable daemon apart from a refused sign-in, which exits 1.
    EXPECT_EQ(outcome.exitCode, 3) << text(outcome);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("The daemon cannot be reached"))) << text(outcome);
    // kovractl checks for the daemon before it contacts the service, so the service saw no sign-in
    // request.
    EXPECT_TRUE(world.service().requests(QStringLiteral("/computer/signin.php")).isEmpty()) << "nothing goes out unnamed";
}
