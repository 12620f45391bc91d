// kovractl sign-in --apple as a person on a server runs it: the start page's address shown, the
// browser's last address pasted back, validated by the account service, the Apple account handed
// to the real daemon and its password in the Secret Service; forged and wrong addresses sign
// nobody in.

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
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The Apple user id this service setup issues, expected at validation, in the JSON result and in
// the daemon.
const QString AppleUser = QStringLiteral("000123.0a1b2c3d4e5f60718293a4b5c6d7e8f9.1234");

class KovractlAppleSignInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KC_REQUIRE_ROOT();
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral("state"))));
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        QString error;
        // The service runs on its default script.
        ASSERT_TRUE(world.start({}, &error)) << error.toStdString();
        const QUrl base(world.service().baseURL());
        origin = QStringLiteral("%1://%2:%3").arg(base.scheme(), base.host()).arg(base.port());
    }

    // The address a browser on the service's machine ends on after the start page.
    QString browserCallback()
    {
        const QString log = QDir(home.path()).filePath(QStringLiteral("browser.jsonl"));
        // Removes any earlier log, so a stale line is never read.
        QFile::remove(log);
        // Set only around starting the browser, so kovractl processes started later do not inherit
        // it.
        qputenv("KC_TEST_BROWSER_LOG", QFile::encodeName(log));
        const auto browser = world.startInNamespace(QStringLiteral(KC_TEST_BROWSER), {origin + QStringLiteral("/auth/apple/start")});
        qunsetenv("KC_TEST_BROWSER_LOG");
        if (!browser || !browser->waitForExit())
            return {};
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The browser's first log line holds the address it was handed off to; any failure on the
        // way gives an empty string.
        return QJsonDocument::fromJson(file.readLine()).object().value(QStringLiteral("handedOff")).toString();
    }

    struct Outcome {
        int exitCode = -1;
        // Unlike the account test, output is kept as one joined string.
        QString out;
        QString err;
    };
    Outcome run(const QStringList &arguments, const QByteArray &input)
    {
        const auto process = world.startInNamespace(QStringLiteral(KC_KOVRACTL), QStringList{QStringLiteral("--config"), world.configFile()} + arguments);
        if (!process)
            return {};
        process->writeStandardInput(input);
        process->closeStandardInput();
        Outcome outcome;
        if (!process->waitForExit(std::chrono::seconds(60))) {
            process->kill();
            // A run that does not end within 60 seconds is killed and reported with exitCode -1
            // and empty output.
            return outcome;
        }
        outcome.exitCode = process->exitedNormally() ? process->exitCode() : -1;
        outcome.out = process->lines().join(QLatin1Char('\n'));
        outcome.err = process->standardError();
        return outcome;
    }

    QStringList daemonAccounts()
    {
        KCRecordingHelperToolClient client;
        return client.getSettings().value_or(QVariantMap()).value(KCDaemonStatusAccounts).toMap().keys();
    }

    QTemporaryDir home;
    KCDaemonOnPrivateBus world;
    QString origin;
};

// The auto parameter makes this a template for any type with out and err strings.
std::string text(const auto &outcome)
{
    return (outcome.out + QLatin1Char('\n') + outcome.err).toStdString();
}

} // namespace

TEST_F(KovractlAppleSignInTest, ThePastedAddressSignsInAndHandsTheAccountToTheDaemon)
{
    QString error;
    KCPrivateSessionBus *sessionBus = KCPrivateSessionBus::forProcess(&error);
    ASSERT_TRUE(sessionBus) << error.toStdString();
    if (!KCTestSecretService::isInstalled())
        GTEST_SKIP() << "needs gnome-keyring";
    KCTestSecretService keyring(*sessionBus);
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();

    const QString callback = browserCallback();
    // The start page ends on the application's own scheme, with the user id in the query.
    ASSERT_TRUE(callback.startsWith(QStringLiteral("x-kovraconnect://auth/apple?user_id="))) << callback.toStdString();
    // The pasted address ends with a newline, as a person would press Enter.
    const Outcome outcome = run({QStringLiteral("sign-in"), QStringLiteral("--apple"), QStringLiteral("--json")}, callback.toUtf8() + "\n");
    ASSERT_EQ(outcome.exitCode, 0) << text(outcome);
    // The start page's address is printed on standard error for the person to open.
    EXPECT_TRUE(outcome.err.contains(origin + QStringLiteral("/auth/apple/start"))) << "the start page is shown\n" << text(outcome);
    const QJsonObject result = QJsonDocument::fromJson(outcome.out.toUtf8()).object();
    EXPECT_EQ(result.value(QStringLiteral("account")).toString(), AppleUser);
    EXPECT_EQ(result.value(QStringLiteral("authType")).toString(), QStringLiteral("Apple"));

    // kovractl validated the pasted address with the service exactly once, for this user.
    const auto validations = world.service().requests(QStringLiteral("/auth/apple/validate/index.php"));
    ASSERT_EQ(validations.size(), 1);
    EXPECT_EQ(KCServiceInNamespace::field(validations.first(), QStringLiteral("user_id")), AppleUser);
    EXPECT_EQ(KCServiceInNamespace::field(world.service().requests(QStringLiteral("/computer/signinwpartner.php")).value(0), QStringLiteral("at")),
              QStringLiteral("2"));
    EXPECT_EQ(daemonAccounts(), QStringList{AppleUser});
    // The Apple account's password is in the keyring under the same server attribute the e-mail
    // accounts use.
    EXPECT_EQ(keyring.countItems({{QStringLiteral("user"), AppleUser}, {QStringLiteral("server"), QStringLiteral("com.fendrel.kovra.connect.mac")}}), 1);
}

TEST_F(KovractlAppleSignInTest, AddressesTheServiceDidNotIssueSignNobodyIn)
{
    // No session bus, so nothing can reach a keyring here.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString genuine = browserCallback();
    ASSERT_FALSE(genuine.isEmpty());
    QString forged = genuine;
    // Swaps only the token's value and leaves the user id and the rest of the address untouched.
    forged.replace(QRegularExpression(QStringLiteral("token=[^&]*")), QStringLiteral("token=forged"));
    const struct {
        const char *name;
        QByteArray input;
        int exitCode;
        const char *says;
    } cases[] = {
        {"forged token", forged.toUtf8() + "\n", 1, "The account service did not accept the sign-in"},
        {"no token", "x-kovraconnect://auth/apple?user_id=" + AppleUser.toUtf8() + "\n", 1, "The account service did not accept the sign-in"},
        {"another address", "https://example.invalid/\n", 1, "That is not the address Sign in with Apple ends on"},
        {"nothing", "", 1, "No address was given"},
    };
    // Each case runs against the same daemon, and none may leave an account behind.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run({QStringLiteral("sign-in"), QStringLiteral("--apple")}, c.input);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << text(outcome);
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << text(outcome);
        EXPECT_TRUE(daemonAccounts().isEmpty());
    }
    EXPECT_TRUE(world.service().requests(QStringLiteral("/computer/signinwpartner.php")).isEmpty()) << "nothing was signed in";
    // Only one validation request in all, for the forged token; the address without a token, the
    // foreign address and empty input are turned down before any request goes out.
    EXPECT_EQ(world.service().requests(QStringLiteral("/auth/apple/validate/index.php")).size(), 1) << "only the forged token was worth asking about";
}
