// kovractl, run as a program against the daemon executable on a private system bus (with the
// fake polkit, the fake logind and the fake account service): each command's main path and its
// mistakes, the exit statuses, the JSON it prints, a caller polkit refuses, and watch.

#include "KCDaemonOnPrivateBus.h"
#include "KCDaemonVocabulary.h"
#include "KCFakeLogindControl.h"
#include "KCFakePolkitControl.h"
#include "KCRecordingHelperToolClient.h"
#include "KCTestUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Both names are keys of the daemon's per-account maps, so tests look them up as they are (for
// example, Alice's entry in the mapped ports).
const QString Alice = QStringLiteral("alice@example.com");
const QString Bob = QStringLiteral("bob@example.com");
// The path on the fake account service whose recorded requests the account test reads; each added
// account should lead to a request here.
const QString UpdateEndpoint = QStringLiteral("/computer/update.php");
// The exact tail of the message kovractl prints when the daemon is unreachable; the test without
// the daemon compares the whole error line against it.
const QString StartHint = QStringLiteral("systemctl start com.fendrel.kovra.connect");

QString kovractl()
{
    // KC_KOVRACTL is a macro holding the path of the program under test, so every start site runs
    // the same executable.
    return QStringLiteral(KC_KOVRACTL);
}

// What one run of kovractl left behind.
struct Outcome {
    // Stays -1 when the program did not start, did not end or was killed by a signal, so a test
    // expecting 0, 1, 2 or 3 fails rather than passing by accident.
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Splitting "a\nb\n" gives ["a","b",""]; only the last empty element is dropped, giving ["a","b"].
// An empty text gives [""], which becomes [], so err.isEmpty() holds when nothing was printed.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Stdin is written and then closed, so a command that reads a password sees end of file instead of
// waiting forever. A run that is still going after 60 seconds yields exitCode -1 and one error
// line saying so.
Outcome finish(KCChildProcess &process, const QByteArray &input)
{
    process.writeStandardInput(input);
    process.closeStandardInput();
    Outcome run;
    if (!process.waitForExit(std::chrono::seconds(60))) {
        run.err = QStringList{QStringLiteral("kovractl did not end")};
        return run;
    }
    // A crash or a signal counts as -1, never as a status the program chose.
    run.exitCode = process.exitedNormally() ? process.exitCode() : -1;
    run.out = process.lines();
    run.err = linesOf(process.standardError());
    return run;
}

// Invalid JSON, or JSON that is not an object, records a non-fatal failure with the parse error
// and returns an empty object. Later checks on its keys then fail as well, without stopping the
// test.
QJsonObject parseObject(const QString &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    EXPECT_TRUE(document.isObject()) << line.toStdString() << ": " << error.errorString().toStdString();
    return document.object();
}

bool isInteger(const QJsonValue &value)
{
    // QJsonValue::toVariant gives LongLong for a number read as a whole value, so this tells a
    // printed 5900 apart from a string "5900", a bool or a number stored as double.
    return value.toVariant().typeId() == QMetaType::LongLong;
}

// Each test starts the private bus with the daemon through start(), then runs kovractl against it
// with run() and checks the result against daemonStatus().
class KovractlTest : public ::testing::Test {
protected:
    // KC_REQUIRE_ROOT guards every test of this fixture before any bus or daemon is started.
    void SetUp() override { KC_REQUIRE_ROOT(); }

    void start(const KCDaemonOnPrivateBus::Options &options = {})
    {
        QString error;
        // A failure is reported together with the reason world.start gave.
        ASSERT_TRUE(world.start(options, &error)) << error.toStdString();
    }

    // Runs kovractl to its end, with that standard input, as that user.
    Outcome run(const QStringList &arguments, const QByteArray &input = {}, const std::optional<KCTestUser> &user = std::nullopt)
    {
        const auto process = world.bus.startProgram(kovractl(), arguments, user);
        // A program that could not be started yields a default Outcome, whose exitCode of -1
        // matches no expected status.
        if (!process)
            return {};
        return finish(*process, input);
    }

    // Reads the daemon's state straight over the helper client, bypassing kovractl, so tests can
    // compare what kovractl printed or changed with the daemon's own view. It returns an empty map
    // when the call gives no answer.
    QVariantMap daemonStatus()
    {
        KCRecordingHelperToolClient client;
        return client.getSettings().value_or(QVariantMap());
    }

    // The private bus with the daemon and its fakes; start() must run before run() or
    // daemonStatus().
    KCDaemonOnPrivateBus world;
};

} // namespace

TEST_F(KovractlTest, StatusVersionAndTheirJsonWithoutAnAccount)
{
    // Started without accounts, so the port mapping line reports that no account is held.
    start();
    // The machine's configuration names the account service that status shows.
    QTemporaryDir folder;
    // The config file lives in a temporary directory that is deleted when folder leaves scope at
    // the end of the test.
    const QString config = QDir(folder.path()).filePath(QStringLiteral("daemon.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Service]\nBaseURL=https://accounts.example.net/app/6.0\n");
    file.close();

    // --config makes status read this file in place of the machine's own configuration.
    const Outcome status = run({QStringLiteral("status"), QStringLiteral("--config"), config});
    EXPECT_EQ(status.exitCode, 0) << status.err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(status.err.isEmpty());
    // The text labels are right-aligned to one width: "Account service" is 15 characters, so "Port
    // mapping" gets 3 leading spaces and "Prevent sleep" gets 2. That is why the whole line,
    // spaces included, is compared.
    EXPECT_TRUE(status.out.contains(QStringLiteral("   Port mapping: Not signed in: the daemon holds no account; add one with: kovractl add-account NAME")))
        << status.out.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("Account service: https://accounts.example.net/app/6.0")));
    EXPECT_TRUE(status.out.contains(QStringLiteral("  Prevent sleep: off")));

    // Without a command, status.
    EXPECT_EQ(run({}).exitCode, 0);

    // JSON output is one line. With no account the object has only three keys, and
    // QJsonObject::keys() returns them sorted, so the expected list must be in that order.
    const Outcome json = run({QStringLiteral("status"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0);
    ASSERT_EQ(json.out.size(), 1);
    const QJsonObject object = parseObject(json.out.first());
    EXPECT_EQ(object.keys(), QStringList({KCDaemonSettingsUUID, KCDaemonStatusPortMapping, KCDaemonStatusSettings}));
    EXPECT_EQ(object.value(KCDaemonStatusPortMapping).toString(), KCDaemonStatusNoAccounts);

    // Plain version prints kovractl's own line and then the daemon's, which needs an answer from
    // the daemon.
    const Outcome version = run({QStringLiteral("version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringList({QStringLiteral("kovractl: 3.9.0 (build 39000)"), QStringLiteral("  daemon: 3.9.0")}));
    // --json is accepted before the command as well as after it.
    const Outcome versionJson = run({QStringLiteral("--json"), QStringLiteral("version")});
    ASSERT_EQ(versionJson.out.size(), 1);
    const QJsonObject versions = parseObject(versionJson.out.first());
    EXPECT_EQ(versions.value(QStringLiteral("kovractl")).toObject().value(QStringLiteral("build")).toString(), QStringLiteral("39000"));
    EXPECT_EQ(versions.value(QStringLiteral("daemon")).toObject().value(QStringLiteral("version")).toString(), QStringLiteral("3.9.0"));
}

TEST_F(KovractlTest, StatusJsonHoldsEveryKeyOfTheStatusWithItsKind)
{
    // The accounts option starts the daemon already holding Alice with that password.
    start({.accounts = {{Alice, QStringLiteral("pw")}}});
    const Outcome json = run({QStringLiteral("status"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0);
    ASSERT_EQ(json.out.size(), 1);
    const QJsonObject object = parseObject(json.out.first());

    const QVariantMap status = daemonStatus();
    // The JSON keys equal the daemon's own status keys, so kovractl neither drops nor adds any.
    // The fixed list below catches a key that goes missing on both sides at once.
    EXPECT_EQ(object.keys(), status.keys());
    for (const QString &key : {KCDaemonStatusPortMapping, KCDaemonStatusAccounts, KCDaemonStatusLastMappingStatus, KCDaemonStatusSettings,
                               KCDaemonStatusExternalIPAddress, KCDaemonStatusCustomAddresses, KCDaemonStatusMappedPorts,
                               KCDaemonStatusMappingBackends, KCDaemonSettingsUUID})
        EXPECT_TRUE(object.contains(key)) << key.toStdString();
    // The UUID passes through unchanged as a string.
    EXPECT_EQ(object.value(KCDaemonSettingsUUID).toString(), status.value(KCDaemonSettingsUUID).toString());
    EXPECT_TRUE(object.value(KCDaemonStatusAccounts).toObject().contains(Alice));
    // Each account's mapped port must be a JSON integer, not a string or a double.
    EXPECT_TRUE(isInteger(object.value(KCDaemonStatusMappedPorts).toObject().value(Alice)));
    // No router answers in the daemon's namespace: NAT-PMP/PCP first, then the UPnP fallback.
    const QString backend = object.value(KCDaemonStatusMappingBackends).toObject().value(Alice).toString();
    EXPECT_TRUE(backend == QStringLiteral("natpmp-pcp") || backend == QStringLiteral("miniupnpc")) << backend.toStdString();

    const QJsonObject settings = object.value(KCDaemonStatusSettings).toObject();
    EXPECT_EQ(settings.keys(), status.value(KCDaemonStatusSettings).toMap().keys());
    // The count pins the set of settings: adding or removing a daemon setting means changing this
    // 13.
    EXPECT_EQ(settings.size(), 13);
    EXPECT_TRUE(settings.value(KCDaemonSettingsUseSSH).isBool());
    EXPECT_TRUE(settings.value(KCDaemonSettingsPreventSleep).isBool());
    // Manual mode is an integer: the set test below stores 1 for manual and 2 for automatic.
    for (const QString &key : {KCDaemonSettingsManualMode, KCDaemonSettingsCustomPort, KCDaemonSettingsLocalVncPort, KCDaemonSettingsLocalSshPort})
        EXPECT_TRUE(isInteger(settings.value(key))) << key.toStdString();
    // With nothing set, the screen sharing port is 5900.
    EXPECT_EQ(settings.value(KCDaemonSettingsLocalVncPort).toInteger(), 5900);
    EXPECT_TRUE(settings.value(KCDaemonSettingsKCServiceLastLocalPorts).isObject());
    EXPECT_TRUE(settings.value(KCDaemonSettingsRouterInfo).isString());

    const Outcome text = run({QStringLiteral("status")});
    EXPECT_EQ(text.exitCode, 0);
    // The text form names the backends: natpmp-pcp is shown as NAT-PMP/PCP and miniupnpc as UPnP
    // IGD.
    EXPECT_TRUE(text.out.contains(QStringLiteral("Mapping backend: NAT-PMP/PCP")) || text.out.contains(QStringLiteral("Mapping backend: UPnP IGD")))
        << text.out.join(QLatin1Char('\n')).toStdString();
    // Only the prefix is checked, because the account's state after the colon depends on how far
    // mapping has got.
    EXPECT_TRUE(std::any_of(text.out.cbegin(), text.out.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("       Accounts: %1: ").arg(Alice));
    }));
}

TEST_F(KovractlTest, UsageMistakesAreRefusedBeforeAnythingIsSent)
{
    // The unprivileged user is needed so that kovractl would have to pass polkit if it reached the
    // daemon at all.
    const auto user = KCPrivateSystemBus::testUser();
    if (!user)
        GTEST_SKIP() << "needs the user nobody";
    start();
    // Polkit would let this user do anything, and records every check: none may come.
    KCFakePolkitControl polkit(world.control);
    ASSERT_TRUE(polkit.setAnswer(QString(), user->uid, QStringLiteral("allow")));
    // A snapshot of the settings, to prove afterwards that no case changed anything.
    const QVariantMap before = daemonStatus().value(KCDaemonStatusSettings).toMap();

    // Each case gives the arguments, the stdin, and a part of the single error line. "add-account
    // alice secret" is refused because a password is taken only from stdin, and "add-account
    // alice" with an empty stdin is refused too. 70000, 0 and -1 all fall outside 1 to 65535. A
    // private manual address is refused, while a public one with port 0 fails on the port. A
    // missing --config file also counts as a usage mistake.
    const struct {
        QStringList arguments;
        QByteArray input;
        const char *error;
    } cases[] = {
        {{QStringLiteral("frobnicate")}, {}, "Unknown command \"frobnicate\""},
        {{QStringLiteral("status"), QStringLiteral("--frob")}, {}, "Unknown option --frob"},
        {{QStringLiteral("status"), QStringLiteral("now")}, {}, "Unexpected argument \"now\" for status"},
        {{QStringLiteral("add-account")}, {}, "Missing account name"},
        {{QStringLiteral("add-account"), Alice, QStringLiteral("secret")}, {}, "never taken from the command line"},
        {{QStringLiteral("add-account"), Alice}, {}, "No password on standard input"},
        {{QStringLiteral("remove-account"), QStringLiteral("two words")}, {}, "Invalid account name"},
        {{QStringLiteral("set")}, {}, "Missing setting"},
        {{QStringLiteral("set"), QStringLiteral("ssh-port"), QStringLiteral("70000")}, {}, "give a number from 1 to 65535"},
        {{QStringLiteral("set"), QStringLiteral("screen-sharing-port"), QStringLiteral("0")}, {}, "give a number from 1 to 65535"},
        {{QStringLiteral("set"), QStringLiteral("ssh-port"), QStringLiteral("-1")}, {}, "give a number from 1 to 65535"},
        {{QStringLiteral("set"), QStringLiteral("mode"), QStringLiteral("manual"), QStringLiteral("192.168.1.20"), QStringLiteral("22")},
         {}, "it is a private address"},
        {{QStringLiteral("set"), QStringLiteral("mode"), QStringLiteral("manual"), QStringLiteral("203.0.113.5"), QStringLiteral("0")},
         {}, "give a number from 1 to 65535"},
        {{QStringLiteral("set"), QStringLiteral("prevent-sleep"), QStringLiteral("maybe")}, {}, "give on or off"},
        {{QStringLiteral("set"), QStringLiteral("service"), QStringLiteral("telnet")}, {}, "give ssh or screen-sharing"},
        {{QStringLiteral("status"), QStringLiteral("--config"), QStringLiteral("/nonexistent/daemon.conf")}, {}, "no such file"},
    };
    // A usage mistake ends with status 2, nothing on stdout and exactly one line on stderr.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome result = run(c.arguments, c.input, user);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.isEmpty());
        ASSERT_EQ(result.err.size(), 1) << result.err.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(result.err.first().contains(QLatin1String(c.error))) << result.err.first().toStdString();
    }
    // With polkit answering allow and recording checks, an empty request list shows that kovractl
    // refused each case before calling the daemon.
    EXPECT_TRUE(polkit.requests().isEmpty());
    EXPECT_EQ(daemonStatus().value(KCDaemonStatusSettings).toMap(), before);
}

TEST_F(KovractlTest, SetChangesTheSettingAndShowsWhatTheDaemonNowHolds)
{
    start();
    // The order of the cases matters. ssh is chosen while the ssh port is still 22, hence "local
    // port 22". Port 5901 is set before switching back to screen sharing, so the last case shows
    // "local port 5901". Manual mode stores 1 with the address and port, and automatic stores 2.
    const struct {
        QStringList arguments;
        QVariantMap expected;
        const char *shown;
    } cases[] = {
        {{QStringLiteral("service"), QStringLiteral("ssh")}, {{KCDaemonSettingsUseSSH, true}}, "Service: secure shell (local port 22)"},
        {{QStringLiteral("prevent-sleep"), QStringLiteral("on")}, {{KCDaemonSettingsPreventSleep, true}}, "Prevent sleep: on"},
        {{QStringLiteral("ssh-port"), QStringLiteral("2222")}, {{KCDaemonSettingsLocalSshPort, qint64(2222)}}, "Secure shell port: 2222"},
        {{QStringLiteral("screen-sharing-port"), QStringLiteral("5901")}, {{KCDaemonSettingsLocalVncPort, qint64(5901)}}, "Screen sharing port: 5901"},
        {{QStringLiteral("mode"), QStringLiteral("manual"), QStringLiteral("203.0.113.5"), QStringLiteral("4242")},
         {{KCDaemonSettingsManualMode, qint64(1)}, {KCDaemonSettingsCustomAddress, QStringLiteral("203.0.113.5")}, {KCDaemonSettingsCustomPort, qint64(4242)}},
         "public address 203.0.113.5:4242"},
        {{QStringLiteral("mode"), QStringLiteral("automatic")}, {{KCDaemonSettingsManualMode, qint64(2)}}, "Mode: automatic"},
        {{QStringLiteral("service"), QStringLiteral("screen-sharing")}, {{KCDaemonSettingsUseSSH, false}}, "Service: screen sharing (local port 5901)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The text printed after a change must contain the new value, and the daemon's settings
        // must hold it.
        const Outcome result = run(QStringList{QStringLiteral("set")} + c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(result.err.isEmpty());
        ASSERT_FALSE(result.out.isEmpty());
        EXPECT_TRUE(result.out.join(QLatin1Char('\n')).contains(QLatin1String(c.shown))) << result.out.join(QLatin1Char('\n')).toStdString();
        const QVariantMap settings = daemonStatus().value(KCDaemonStatusSettings).toMap();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(settings.value(it.key()), it.value()) << it.key().toStdString();
    }

    // Prevent sleep was turned on by the second case, so turning it off reports changed as true,
    // and the returned settings show false.
    const Outcome json = run({QStringLiteral("set"), QStringLiteral("--json"), QStringLiteral("prevent-sleep"), QStringLiteral("off")});
    EXPECT_EQ(json.exitCode, 0);
    ASSERT_EQ(json.out.size(), 1);
    const QJsonObject answer = parseObject(json.out.first());
    EXPECT_TRUE(answer.value(QStringLiteral("changed")).toBool());
    EXPECT_EQ(answer.value(QStringLiteral("settings")).toObject().value(KCDaemonSettingsPreventSleep), QJsonValue(false));
}

TEST_F(KovractlTest, AccountsComeAndGoWithThePasswordFromStandardInput)
{
    start();
    // The line end is not part of the password; spaces are.
    const Outcome added = run({QStringLiteral("add-account"), Alice}, "pass word\r\n");
    EXPECT_EQ(added.exitCode, 0) << added.err.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(added.out, QStringList{QStringLiteral("Added the account %1; follow its progress with: kovractl watch").arg(Alice)});
    // Adding an account makes the daemon post to the account service. If no request comes, the
    // daemon's stderr is shown to explain why.
    ASSERT_TRUE(world.service().waitForRequests(UpdateEndpoint, 1)) << world.daemon().standardError().toStdString();
    // The service records each form field as an array, and the first value is the one sent.
    const QJsonObject form = world.service().requests(UpdateEndpoint).last().value(QStringLiteral("form")).toObject();
    EXPECT_EQ(form.value(QStringLiteral("kovraID")).toArray().first().toString(), Alice);
    EXPECT_EQ(form.value(QStringLiteral("password")).toArray().first().toString(), QStringLiteral("pass word"));

    // A password without a line end is taken as it stands.
    const Outcome json = run({QStringLiteral("add-account"), QStringLiteral("--json"), Bob}, "pw-b");
    EXPECT_EQ(json.exitCode, 0);
    ASSERT_EQ(json.out.size(), 1);
    EXPECT_EQ(parseObject(json.out.first()), (QJsonObject{{QStringLiteral("account"), Bob}, {QStringLiteral("added"), true}}));
    // QVariantMap keys come out sorted, so Alice precedes Bob.
    EXPECT_EQ(daemonStatus().value(KCDaemonStatusAccounts).toMap().keys(), QStringList({Alice, Bob}));

    const Outcome removed = run({QStringLiteral("remove-account"), Alice});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_EQ(removed.out, QStringList{QStringLiteral("Removed the account %1.").arg(Alice)});
    EXPECT_EQ(daemonStatus().value(KCDaemonStatusAccounts).toMap().keys(), QStringList({Bob}));

    // Removing an account the daemon no longer holds is the daemon's refusal, exit 1, not a usage
    // mistake, exit 2.
    const Outcome again = run({QStringLiteral("remove-account"), Alice});
    EXPECT_EQ(again.exitCode, 1);
    ASSERT_EQ(again.err.size(), 1);
    EXPECT_TRUE(again.err.first().contains(QStringLiteral("it holds no such account"))) << again.err.first().toStdString();
}

TEST_F(KovractlTest, ACallerPolkitRefusesIsToldItIsNotAuthorisedAndChangesNothing)
{
    // Two distinct users: polkit allows the first and refuses the second, in the way each case
    // sets.
    const auto allowed = KCPrivateSystemBus::testUser();
    const auto refused = KCPrivateSystemBus::secondTestUser();
    if (!allowed || !refused)
        GTEST_SKIP() << "needs the users nobody and daemon";
    start({.accounts = {{Alice, QStringLiteral("pw")}}});
    KCFakePolkitControl polkit(world.control);
    ASSERT_TRUE(polkit.setAnswer(QString(), allowed->uid, QStringLiteral("allow")));
    // A snapshot of the whole status, to show that no refused call changed the settings or the
    // accounts.
    const QVariantMap before = daemonStatus();

    // The verdict is what polkit answers for the refused user. deny yields "polkit refused this
    // user", while challenge yields "an administrator must authenticate".
    const struct {
        const char *verdict;
        QStringList arguments;
        QByteArray input;
        const char *error;
    } cases[] = {
        {"deny", {QStringLiteral("status")}, {}, "Not authorised to read the status of Kovra Connect: polkit refused this user"},
        {"deny", {QStringLiteral("watch")}, {}, "Not authorised to read the status of Kovra Connect"},
        {"deny", {QStringLiteral("set"), QStringLiteral("prevent-sleep"), QStringLiteral("on")}, {},
         "Not authorised to change the settings of Kovra Connect: polkit refused this user; run it as root, or ask an administrator to "
         "allow the polkit action com.fendrel.kovra.connect.manage"},
        {"deny", {QStringLiteral("add-account"), Bob}, "pw-b\n", "Not authorised to add the account bob@example.com"},
        {"challenge", {QStringLiteral("remove-account"), Alice}, {},
         "Not authorised to remove the account alice@example.com: an administrator must authenticate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The answer is set again before each run because the cases differ in verdict.
        ASSERT_TRUE(polkit.setAnswer(QString(), refused->uid, QLatin1String(c.verdict)));
        const Outcome result = run(c.arguments, c.input, refused);
        // A caller that polkit refuses gets status 1, the same status as any other refusal by the
        // daemon.
        EXPECT_EQ(result.exitCode, 1);
        ASSERT_EQ(result.err.size(), 1) << result.err.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(result.err.first().contains(QLatin1String(c.error))) << result.err.first().toStdString();
    }
    EXPECT_EQ(daemonStatus().value(KCDaemonStatusSettings), before.value(KCDaemonStatusSettings));
    // Alice is still the only account: Bob was not added and Alice was not removed.
    EXPECT_EQ(daemonStatus().value(KCDaemonStatusAccounts).toMap().keys(), QStringList{Alice});

    // A user polkit lets in is served like root.
    const Outcome served = run({QStringLiteral("status")}, {}, allowed);
    EXPECT_EQ(served.exitCode, 0) << served.err.join(QLatin1Char('\n')).toStdString();
}

// The bus runs but no daemon is started on it, so every command, version included, must fail with
// status 3 and one exact line.
TEST(KovractlWithoutTheDaemonTest, EveryCommandSaysHowToStartItAndEndsWithThree)
{
    KC_REQUIRE_ROOT_FOR_BUS();
    KCPrivateSystemBus bus;
    ASSERT_TRUE(bus.start()) << bus.error().toStdString();
    const struct {
        QStringList arguments;
        QByteArray input;
    } cases[] = {
        {{QStringLiteral("status")}, {}},
        {{QStringLiteral("status"), QStringLiteral("--json")}, {}},
        {{QStringLiteral("version")}, {}},
        {{QStringLiteral("add-account"), Alice}, "pw\n"},
        {{QStringLiteral("remove-account"), Alice}, {}},
        {{QStringLiteral("set"), QStringLiteral("prevent-sleep"), QStringLiteral("on")}, {}},
        {{QStringLiteral("watch")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // The program is started directly rather than through a fixture, so a failure to start
        // stops the test here.
        const auto process = bus.startProgram(kovractl(), c.arguments);
        ASSERT_TRUE(process);
        const Outcome result = finish(*process, c.input);
        EXPECT_EQ(result.exitCode, 3);
        ASSERT_EQ(result.err.size(), 1) << result.err.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(result.err.first(), QStringLiteral("The Kovra Connect daemon is not running. Start it with: ") + StartHint);
    }

    // No system bus at all.
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The address points at a socket path inside a new empty temporary directory, so connecting
    // fails. That is still status 3, but with a different message.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + QDir(folder.path()).filePath(QStringLiteral("no-bus")));
    KCChildProcess process;
    ASSERT_TRUE(process.start(kovractl(), {QStringLiteral("status")}, environment));
    const Outcome result = finish(process, {});
    EXPECT_EQ(result.exitCode, 3);
    ASSERT_EQ(result.err.size(), 1);
    EXPECT_TRUE(result.err.first().startsWith(QStringLiteral("Cannot connect to the system bus"))) << result.err.first().toStdString();
}

TEST_F(KovractlTest, WatchPrintsStatusChangesAndEventsUntilSigterm)
{
    start({.accounts = {{Alice, QStringLiteral("pw")}}});
    // The fake logind logs the delay inhibitor the daemon takes; suspending before that line would
    // race the daemon's start.
    ASSERT_TRUE(world.logind()->waitForLine(QStringLiteral("inhibit sleep:shutdown delay Kovra Connect")));
    KCFakeLogindControl logind(world.control);

    // The same daemon serves a text watch and then a JSON watch.
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        const auto watch = world.bus.startProgram(kovractl(), json ? QStringList{QStringLiteral("watch"), QStringLiteral("--json")}
                                                                   : QStringList{QStringLiteral("watch")});
        ASSERT_TRUE(watch);
        // Compact JSON has no spaces, so the status record is found by "type":"status". Text lines
        // carry " status: " after the time.
        const QString statusMark = json ? QStringLiteral("\"type\":\"status\"") : QStringLiteral(" status: ");
        // The current status first: from now on the daemon calls this watch back.
        ASSERT_TRUE(watch->waitForLine(statusMark)) << watch->standardError().toStdString();

        // Sleep sends the account service an update, which changes the account's status.
        const QDBusPendingCall suspend = logind.suspend();
        // The line is kept to check its format once the program has ended.
        const auto slept = watch->waitForLine(QStringLiteral("Will sleep..."));
        ASSERT_TRUE(slept);
        ASSERT_TRUE(watch->waitForLine(statusMark));
        // The fake logind's answer reports that the daemon let go of its inhibitor before the
        // suspend went ahead.
        EXPECT_TRUE(KCFakeLogindControl::answerOf(suspend).value(QStringLiteral("released")).toBool());
        ASSERT_TRUE(logind.resume());
        ASSERT_TRUE(watch->waitForLine(QStringLiteral("Did wake...")));

        ::kill(pid_t(watch->processId()), SIGTERM);
        const Outcome result = finish(*watch, {});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.err.isEmpty()) << result.err.join(QLatin1Char('\n')).toStdString();
        if (json) {
            // In JSON each line is one object carrying a time and a type.
            for (const QString &line : result.out) {
                const QJsonObject object = parseObject(line);
                EXPECT_TRUE(object.contains(QStringLiteral("time")));
                EXPECT_TRUE(object.contains(QStringLiteral("type")));
            }
            EXPECT_EQ(parseObject(*slept).value(QStringLiteral("message")).toString(), QStringLiteral("Will sleep..."));
        } else {
            EXPECT_TRUE(slept->endsWith(QStringLiteral(" event: Will sleep..."))) << slept->toStdString();
        }
        // Ready for the next sleep.
        ASSERT_TRUE(world.logind()->waitForLine(QStringLiteral("inhibit sleep:shutdown delay Kovra Connect")));
    }
}

TEST_F(KovractlTest, WatchFollowsTheDaemonThroughARestart)
{
    start({.accounts = {{Alice, QStringLiteral("pw")}}});
    const auto watch = world.bus.startProgram(kovractl(), {QStringLiteral("watch")});
    ASSERT_TRUE(watch);
    ASSERT_TRUE(watch->waitForLine(QStringLiteral(" status: ")));

    QString error;
    // The watch reports the stop and the start, then prints a fresh status from the new daemon.
    ASSERT_TRUE(world.restartDaemon(&error)) << error.toStdString();
    ASSERT_TRUE(watch->waitForLine(QStringLiteral(" daemon: stopped; waiting for it to start again")));
    ASSERT_TRUE(watch->waitForLine(QStringLiteral(" daemon: started")));
    ASSERT_TRUE(watch->waitForLine(QStringLiteral(" status: "))) << watch->standardError().toStdString();

    // The new daemon calls this watch back.
    ASSERT_TRUE(world.logind()->waitForLine(QStringLiteral("inhibit sleep:shutdown delay Kovra Connect")));
    KCFakeLogindControl logind(world.control);
    const QDBusPendingCall suspend = logind.suspend();
    ASSERT_TRUE(watch->waitForLine(QStringLiteral(" event: Will sleep...")));
    // The pending suspend is answered so that it completes; its result is not checked.
    KCFakeLogindControl::answerOf(suspend);

    ::kill(pid_t(watch->processId()), SIGTERM);
    EXPECT_EQ(finish(*watch, {}).exitCode, 0);
}
