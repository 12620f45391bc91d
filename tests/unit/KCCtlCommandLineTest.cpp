// kovractl's command line and the settings of "set": what is taken, what is refused before
// anything is sent, and the valid values the refusal names.

#include "KCCtlCommandLine.h"
#include "KCCtlSettingsChange.h"
#include "KCDaemonVocabulary.h"

#include <gtest/gtest.h>

namespace {

using Command = KCCtlInvocation::Command;

// Splits on single spaces and drops empty pieces, so "" becomes an empty list; the first row of
// the next test expects that to mean status.
QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Every row must parse to an invocation and match all seven fields. The rows show the rules: no
// command means status with askPassword on; an option may stand before or after its command;
// --config takes its file as the next word or after "="; "--" ends the options, so a name that
// begins with a hyphen is still taken; and -h or --help after a command records that command in
// helpAbout without checking its arguments.
TEST(KCCtlCommandLine, TakesCommandsOptionsAndTheirArgumentsInAnyOrder)
{
    // helpAbout is the command whose usage was asked for, whether through --help after it or as
    // the word after help; it stays empty for a bare --help or help.
    const struct {
        const char *line;
        Command command;
        QString name;
        bool json;
        bool help;
        bool askPassword;
        std::optional<QString> configFile;
        std::optional<Command> helpAbout;
    } cases[] = {
        {"", Command::Status, {}, false, false, true, {}, {}},
        {"status --json", Command::Status, {}, true, false, true, {}, {}},
        {"--json status", Command::Status, {}, true, false, true, {}, {}},
        {"--config /etc/kc.conf status", Command::Status, {}, false, false, true, QStringLiteral("/etc/kc.conf"), {}},
        {"status --config=/etc/kc.conf", Command::Status, {}, false, false, true, QStringLiteral("/etc/kc.conf"), {}},
        {"add-account alice@example.com --no-ask-password", Command::AddAccount, QStringLiteral("alice@example.com"), false, false, false, {}, {}},
        {"remove-account -- -alice@example.com", Command::RemoveAccount, QStringLiteral("-alice@example.com"), false, false, true, {}, {}},
        {"watch --json", Command::Watch, {}, true, false, true, {}, {}},
        {"version", Command::Version, {}, false, false, true, {}, {}},
        {"--version", Command::Version, {}, false, false, true, {}, {}},
        {"--help", Command::Status, {}, false, true, true, {}, {}},
        {"set --help", Command::Set, {}, false, true, true, {}, Command::Set},
        // The usage of a command needs no valid arguments.
        {"add-account -h", Command::AddAccount, {}, false, true, true, {}, Command::AddAccount},
        {"help", Command::Help, {}, false, false, true, {}, {}},
        {"help watch", Command::Help, {}, false, false, true, {}, Command::Watch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = KCCtlCommandLine::parse(words(c.line));
        // The message is built only if the assertion fails, when parsed holds a KCCtlFailure, so
        // the get in it cannot throw.
        ASSERT_TRUE(std::holds_alternative<KCCtlInvocation>(parsed)) << std::get<KCCtlFailure>(parsed).message.toStdString();
        const KCCtlInvocation &invocation = std::get<KCCtlInvocation>(parsed);
        EXPECT_EQ(invocation.command, c.command);
        // name is compared as an empty QString on every row that names no account.
        EXPECT_EQ(invocation.name, c.name);
        EXPECT_EQ(invocation.json, c.json);
        EXPECT_EQ(invocation.help, c.help);
        EXPECT_EQ(invocation.askPassword, c.askPassword);
        // configFile is optional, so a line without --config must give nullopt, not an empty path.
        EXPECT_EQ(invocation.configFile, c.configFile);
        EXPECT_EQ(invocation.helpAbout, c.helpAbout);
    }

    // The words after set become settingsChange, while --json after the value is still read as an
    // option. "on" must arrive as the boolean true under the daemon's prevent-sleep key.
    const auto set = KCCtlCommandLine::parse(words("set prevent-sleep on --json"));
    ASSERT_TRUE(std::holds_alternative<KCCtlInvocation>(set));
    // The extra parentheses keep the braced map a single macro argument.
    EXPECT_EQ(std::get<KCCtlInvocation>(set).settingsChange, (QVariantMap{{KCDaemonSettingsPreventSleep, true}}));
}

// Each refusal must have the usage exit status, contain the given text and fit on one line. The
// rows cover unknown commands and options, surplus arguments, a --config with no file (alone or
// with "=") and a password after the account name. They also cover an account name with a space or
// a control character, one of 255 characters (one over the limit of 254), one made only of a
// space, and help with a bad or surplus command.
TEST(KCCtlCommandLine, RefusesMistakesAsUsageErrorsThatSayWhatIsWrong)
{
    const struct {
        // These rows are argument lists rather than lines, so a name holding a space or control
        // character can reach the parser as one argument, which words() would split.
        QStringList arguments;
        const char *error;
    } cases[] = {
        {words("frobnicate"), "Unknown command \"frobnicate\". See 'kovractl --help'."},
        {words("status --frob"), "Unknown option --frob. See 'kovractl --help'."},
        {words("status now"), "Unexpected argument \"now\" for status."},
        {words("watch later"), "Unexpected argument \"later\" for watch."},
        {words("status --config"), "Missing file after --config."},
        {words("status --config="), "Missing file after --config."},
        {words("watch --version"), "--version cannot go with the command watch."},
        {words("add-account"), "Missing account name: kovractl add-account NAME."},
        {words("add-account alice@example.com hunter2"), "the password is never taken from the command line"},
        {words("remove-account a b"), "Unexpected argument \"b\" for remove-account."},
        {{QStringLiteral("add-account"), QStringLiteral("alice @example.com")}, "Invalid account name \"alice @example.com\""},
        {{QStringLiteral("add-account"), QStringLiteral("alice\u0007@example.com")}, "without spaces or control characters"},
        {{QStringLiteral("add-account"), QString(255, QLatin1Char('a'))}, "longer than 254 characters"},
        {{QStringLiteral("remove-account"), QStringLiteral(" ")}, "it is empty"},
        {words("help frobnicate"), "Unknown command \"frobnicate\""},
        {words("help set watch"), "Unexpected argument \"watch\" for help."},
        {words("set"), "Missing setting"},
    };
    for (const auto &c : cases) {
        // The trace joins the arguments with spaces, so an argument that holds a space looks like
        // two in the output.
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto parsed = KCCtlCommandLine::parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<KCCtlFailure>(parsed));
        const KCCtlFailure &failure = std::get<KCCtlFailure>(parsed);
        EXPECT_EQ(failure.exitStatus, KCCtlExitStatus::Usage);
        // contains rather than equality, so a row may name only the part of the message it is
        // about.
        EXPECT_TRUE(failure.message.contains(QLatin1String(c.error))) << failure.message.toStdString();
        // A refusal must be a single line; any newline in it fails the row.
        EXPECT_FALSE(failure.message.contains(QLatin1Char('\n')));
    }
}

// Each "set" argument list must become exactly this map of daemon keys. In the rows, automatic
// mode is the number 2 and manual the number 1. Manual mode with one word takes it as the port and
// stores an empty address. The address may be IPv4, IPv6 or a host name. "05901" is read as the
// decimal port 5901.
TEST(KCCtlSettingsChange, EachSettingBecomesTheDaemonsKeysWithTheirKinds)
{
    const struct {
        const char *arguments;
        QVariantMap change;
    } cases[] = {
        {"service ssh", {{KCDaemonSettingsUseSSH, true}}},
        {"service screen-sharing", {{KCDaemonSettingsUseSSH, false}}},
        {"prevent-sleep on", {{KCDaemonSettingsPreventSleep, true}}},
        {"prevent-sleep no", {{KCDaemonSettingsPreventSleep, false}}},
        {"mode automatic", {{KCDaemonSettingsManualMode, qint64(2)}}},
        {"mode manual 203.0.113.5 2222",
         {{KCDaemonSettingsManualMode, qint64(1)}, {KCDaemonSettingsCustomAddress, QStringLiteral("203.0.113.5")}, {KCDaemonSettingsCustomPort, qint64(2222)}}},
        // Without an address, the one the router reports.
        {"mode manual 65535",
         {{KCDaemonSettingsManualMode, qint64(1)}, {KCDaemonSettingsCustomAddress, QString()}, {KCDaemonSettingsCustomPort, qint64(65535)}}},
        {"mode manual 2001:db8::1 1",
         {{KCDaemonSettingsManualMode, qint64(1)}, {KCDaemonSettingsCustomAddress, QStringLiteral("2001:db8::1")}, {KCDaemonSettingsCustomPort, qint64(1)}}},
        {"mode manual kc.example.net 5900",
         {{KCDaemonSettingsManualMode, qint64(1)}, {KCDaemonSettingsCustomAddress, QStringLiteral("kc.example.net")}, {KCDaemonSettingsCustomPort, qint64(5900)}}},
        {"ssh-port 22", {{KCDaemonSettingsLocalSshPort, qint64(22)}}},
        {"screen-sharing-port 05901", {{KCDaemonSettingsLocalVncPort, qint64(5901)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        // KCCtlSettingsChange::parse gets only the words after "set".
        const auto parsed = KCCtlSettingsChange::parse(words(c.arguments));
        // The streamed message is built only on failure, when parsed holds a KCCtlFailure.
        ASSERT_TRUE(std::holds_alternative<QVariantMap>(parsed)) << std::get<KCCtlFailure>(parsed).message.toStdString();
        const QVariantMap &change = std::get<QVariantMap>(parsed);
        // Equal maps alone do not pin down the stored types, so the loop below compares each
        // value's metatype with the expected one.
        EXPECT_EQ(change, c.change);
        // The daemon takes a number only as a number and a flag only as a boolean.
        for (auto it = change.cbegin(); it != change.cend(); ++it)
            EXPECT_EQ(it.value().metaType(), c.change.value(it.key()).metaType()) << it.key().toStdString();
    }
}

TEST(KCCtlSettingsChange, RefusesValuesOutOfRangeNamingTheValidOnes)
{
    const struct {
        const char *arguments;
        const char *error;
    } cases[] = {
        {"frobnicate 1", "Unknown setting \"frobnicate\": give service, prevent-sleep, mode, ssh-port or screen-sharing-port."},
        {"service", "Missing value for service: give ssh or screen-sharing."},
        {"service telnet", "Invalid service \"telnet\": give ssh or screen-sharing."},
        {"prevent-sleep maybe", "Invalid value \"maybe\" for prevent-sleep: give on or off."},
        {"prevent-sleep on off", "Unexpected argument \"off\": set one setting at a time."},
        {"ssh-port 0", "Invalid port \"0\" for ssh-port: give a number from 1 to 65535."},
        {"ssh-port 65536", "Invalid port \"65536\" for ssh-port: give a number from 1 to 65535."},
        {"ssh-port 100000000000000000000", "give a number from 1 to 65535"},
        {"ssh-port -22", "give a number from 1 to 65535"},
        {"ssh-port +22", "give a number from 1 to 65535"},
        {"ssh-port 0x16", "give a number from 1 to 65535"},
        {"screen-sharing-port 5900.5", "Invalid port \"5900.5\" for screen-sharing-port"},
        {"mode", "Missing value for mode: give automatic, or manual [ADDRESS] PORT."},
        {"mode auto", "Invalid mode \"auto\""},
        {"mode automatic now", "Unexpected argument \"now\" after mode automatic."},
        {"mode manual", "Missing public port for mode manual"},
        {"mode manual 203.0.113.5 22 33", "Unexpected argument \"33\""},
        {"mode manual 203.0.113.5 70000", "Invalid port \"70000\" for mode manual"},
        {"mode manual 192.168.1.20 22", "Invalid public address \"192.168.1.20\": it is a private address of the local network"},
        {"mode manual 10.1.2.3 22", "it is a private address"},
        {"mode manual 172.31.255.255 22", "it is a private address"},
        {"mode manual 127.0.0.1 22", "it is not a public address"},
        {"mode manual 169.254.1.1 22", "it is not a public address"},
        {"mode manual 0.0.0.0 22", "it is not a public address"},
        {"mode manual 999.1.1.1 22", "it is not an IPv4 address"},
        {"mode manual 1.2.3 22", "it is not an IPv4 address"},
        {"mode manual fe80::1 22", "it is not a public address"},
        {"mode manual fd00::1 22", "it is not a public address"},
        {"mode manual 2001:db8::zz 22", "it is neither an IP address nor a host name"},
        {"mode manual localhost 22", "it is neither an IP address nor a host name"},
        {"mode manual https://kc.example.net 22", "it is neither an IP address nor a host name"},
        {"mode manual -kc.example.net 22", "it is neither an IP address nor a host name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto parsed = KCCtlSettingsChange::parse(words(c.arguments));
        ASSERT_TRUE(std::holds_alternative<KCCtlFailure>(parsed));
        const KCCtlFailure &failure = std::get<KCCtlFailure>(parsed);
        EXPECT_EQ(failure.exitStatus, KCCtlExitStatus::Usage);
        // contains, so the long rows give the whole message while the short ones give only the
        // reason.
        EXPECT_TRUE(failure.message.contains(QLatin1String(c.error))) << failure.message.toStdString();
    }
    // Public addresses that look like private ones are taken.
    for (const char *address : {"172.32.0.1", "100.64.0.1", "8.8.8.8", "2001:db8::1", "my-host.example.org"})
        EXPECT_EQ(KCCtlSettingsChange::publicAddressProblem(QLatin1String(address)), QString()) << address;
}
