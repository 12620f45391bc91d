/*
 * Runs the daemon executable in KCDaemonProcess and checks how it starts, what it writes and how
 * it ends. Each test gets a fresh scratch folder with a state folder inside it, a configuration
 * file written from a template, and a private bus when it needs one. The tests tell outcomes apart
 * by exit code: 0 for a clean stop on a signal, 2 for a bad configuration, bad usage or an
 * unusable state folder, and 1 when the daemon cannot get onto the bus. Most tests also read the
 * settings file and the file modes the daemon left behind. Tests that mount, change owners or need
 * the bus name require root, while those that only parse arguments do not.
 */
#include "KCDaemonProcess.h"
#include "KCPrivateSystemBus.h"
#include "KCTestUtils.h"

#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The settings file the daemon keeps in its state folder; storedValues() reads its "values"
// object.
const QString SettingsFile = QStringLiteral("com.fendrel.kovra.connect.json");

// Returns the permission bits, including setuid, setgid and sticky, following symbolic links; 0
// when stat fails, so a missing path compares as 0.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// True only when the file opened and every byte was written; Truncate lets each case overwrite the
// last one's file.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

class KCDaemonProcessTest : public ::testing::Test {
protected:
    QString stateDir() const { return QDir(scratch.path()).filePath(QStringLiteral("state")); }
    // A configuration for a run in the scratch folder; "@STATE@" in the content is its state
    // folder, "@SCRATCH@" the scratch folder itself.
    QString configFile(QByteArray content = "[Service]\nBaseURL=http://127.0.0.1:9/app/6.0\n[Daemon]\nStateDirectory=@STATE@\n") const
    {
        const QString path = QDir(scratch.path()).filePath(QStringLiteral("daemon.conf"));
        EXPECT_TRUE(writeFile(path, content.replace("@STATE@", stateDir().toUtf8()).replace("@SCRATCH@", scratch.path().toUtf8())));
        return path;
    }
    // The private system bus the daemon is reached on.
    QString startBus()
    {
        // EXPECT rather than ASSERT lets the test go on; an empty address then makes
        // KCDaemonProcess point the daemon at a socket where no bus listens.
        EXPECT_TRUE(bus.start()) << bus.error().toStdString();
        return bus.address();
    }
    QJsonObject storedValues() const
    {
        // A missing or unreadable file gives an empty object, so checks on it fail instead of
        // throwing.
        QFile file(QDir(stateDir()).filePath(SettingsFile));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("values")).toObject();
    }

    QTemporaryDir scratch;
    KCPrivateSystemBus bus;
};

} // namespace

TEST_F(KCDaemonProcessTest, WritesPrivateSettingsWithEveryKeyAndEndsWithZeroOnSignal)
{
    KC_REQUIRE_ROOT();
    // Both signals must give the same clean stop, so the whole run repeats for each.
    const struct {
        const char *name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    const QString busAddress = startBus();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no state folder, so every key checked below must have been written
        // by this run.
        QDir(stateDir()).removeRecursively();
        KCDaemonProcess daemon({QStringLiteral("--config"), configFile()}, scratch.path(), nullptr, busAddress);
        ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
        // The account count is printed before the listener line; with no keychain file it is zero
        // with an empty list.
        ASSERT_TRUE(daemon.waitForStandardError(QStringLiteral("0 accounts found. ()"))) << daemon.standardError().toStdString();
        // Once it listens, the daemon says where.
        ASSERT_TRUE(daemon.waitForStandardError(QStringLiteral("Listener: com.fendrel.kovra.connect, object /com/fendrel/kovra/connect, on the system bus as :")))
            << daemon.standardError().toStdString();

        // Each stored value is an object keyed by its kind, e.g. "UseSSH" must map to an object
        // holding a "bool" member.
        const QJsonObject values = storedValues();
        const struct {
            const char *key;
            const char *kind;
        } keys[] = {
            {"UseSSH", "bool"},          {"PreventSleep", "bool"},          {"ManualMode", "integer"},
            {"CustomPort", "integer"},   {"KCServiceLastLocalPorts", "dictionary"}, {"LastKeyboardLocale", "string"},
            {"HotKeys", "string"},       {"RouterInfo", "string"},          {"VersionInfo", "string"},
            {"vncPort", "integer"},      {"sshPort", "integer"},            {"UUID", "string"},
            {"CustomAddress", "string"},
        };
        for (const auto &k : keys) {
            EXPECT_TRUE(values.value(QLatin1String(k.key)).toObject().contains(QLatin1String(k.kind)))
                << k.key << " should hold a " << k.kind << " in " << QJsonDocument(values).toJson().toStdString();
        }
        const QString uuid = values.value(QStringLiteral("UUID")).toObject().value(QStringLiteral("string")).toString();
        // The UUID is exactly 32 uppercase hexadecimal digits with no dashes.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(uuid).hasMatch()) << uuid.toStdString();
        // The folder must be 0700 and each file in it 0600; Hidden also brings in dot files.
        EXPECT_EQ(modeOf(stateDir()), 0700u);
        for (const QString &name : QDir(stateDir()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_EQ(modeOf(QDir(stateDir()).filePath(name)), 0600u) << name.toStdString();

        // Sent after the listener line, so this checks a stop of a running daemon rather than one
        // still starting.
        daemon.sendSignal(c.signal);
        ASSERT_TRUE(daemon.waitForExit());
        EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(daemon.exitCode(), 0);
    }
}

TEST_F(KCDaemonProcessTest, StartsFromADamagedSettingsFileAndReadsTheStoredAccounts)
{
    KC_REQUIRE_ROOT();
    ASSERT_TRUE(QDir().mkpath(stateDir()));
    // The settings file is cut off in the middle of a JSON object, while the keychain file beside
    // it is well formed.
    ASSERT_TRUE(writeFile(QDir(stateDir()).filePath(SettingsFile), "{\"version\": 1, \"values\": {\"UUID\": "));
    // Two password items for the daemon's service, which the daemon must list in this order as
    // "alice, bob".
    ASSERT_TRUE(writeFile(QDir(stateDir()).filePath(QStringLiteral("system-keychain.json")),
                          R"({"version": 1, "items": [
                              {"class": "genp", "service": "com.fendrel.kovra.connect.tool", "account": "alice", "password": "a"},
                              {"class": "genp", "service": "com.fendrel.kovra.connect.tool", "account": "bob", "password": "b"}]})"));

    KCDaemonProcess daemon({QStringLiteral("--config"), configFile()}, scratch.path(), nullptr, startBus());
    ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
    ASSERT_TRUE(daemon.waitForStandardError(QStringLiteral("2 accounts found. (alice, bob)"))) << daemon.standardError().toStdString();
    // The daemon must report the damage, move exactly one ".damaged-*" copy aside and write a new
    // settings file that has a UUID.
    EXPECT_TRUE(daemon.standardError().contains(QStringLiteral("is damaged"))) << daemon.standardError().toStdString();
    EXPECT_EQ(QDir(stateDir()).entryList({SettingsFile + QStringLiteral(".damaged-*")}, QDir::Files).size(), 1);
    EXPECT_TRUE(storedValues().contains(QStringLiteral("UUID")));

    // Stopped while it is still starting, the daemon ends as cleanly as once it runs.
    daemon.sendSignal(SIGTERM);
    ASSERT_TRUE(daemon.waitForExit());
    EXPECT_EQ(daemon.exitCode(), 0);
}

// Tries four kinds of state folder: the daemon must tighten its own folder to 0700 and refuse the
// other three with exit code 2 without touching them.
TEST_F(KCDaemonProcessTest, AStateFolderOfItsOwnIsMadePrivateAndAnyOtherRefused)
{
    // Another user's folder can only be made by root, and the daemon runs as root.
    KC_REQUIRE_ROOT();
    const QString busAddress = startBus();
    const QString elsewhere = QDir(scratch.path()).filePath(QStringLiteral("elsewhere"));
    const QByteArray state = QFile::encodeName(stateDir());
    const struct {
        const char *name;
        std::function<bool()> make;
        // A null refusal means the daemon is expected to start; otherwise this is the message
        // tail, with @STATE@ standing for the state folder's path.
        const char *refusal; // none: the daemon starts
    } cases[] = {
        {"own folder open to all", [&] { return QDir().mkpath(stateDir()) && ::chmod(state.constData(), 0755) == 0; }, nullptr},
        {"another user's folder",
         [&] { return QDir().mkpath(stateDir()) && ::chmod(state.constData(), 0755) == 0 && ::chown(state.constData(), 65534, 65534) == 0; },
         "@STATE@ belongs to user 65534, not to user 0"},
        {"link to a folder elsewhere", [&] { return QDir().mkpath(elsewhere) && QFile::link(elsewhere, stateDir()); },
         "@STATE@ is a symbolic link; name the folder itself"},
        {"a file", [&] { return writeFile(stateDir(), "not a folder"); }, "@STATE@ is not a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // QFile::remove clears a plain file or a symbolic link left by the previous case before
        // the folder itself is removed; the link's target, elsewhere, is cleared separately.
        QFile::remove(stateDir());
        QDir(stateDir()).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(c.make());
        // Taken before the daemon runs so a refused folder can be shown to keep its mode; for the
        // link case stat follows the link to elsewhere.
        const mode_t modeBefore = modeOf(stateDir());
        KCDaemonProcess daemon({QStringLiteral("--config"), configFile()}, scratch.path(), nullptr, busAddress);
        ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
        if (!c.refusal) {
            ASSERT_TRUE(daemon.waitForStandardError(QStringLiteral("0 accounts found. ()"))) << daemon.standardError().toStdString();
            // A folder made 0755 must come out 0700, and the settings file in it 0600.
            EXPECT_EQ(modeOf(stateDir()), 0700u);
            EXPECT_EQ(modeOf(QDir(stateDir()).filePath(SettingsFile)), 0600u);
            daemon.sendSignal(SIGTERM);
            ASSERT_TRUE(daemon.waitForExit());
            EXPECT_EQ(daemon.exitCode(), 0);
            continue;
        }
        ASSERT_TRUE(daemon.waitForExit());
        EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(daemon.exitCode(), 2);
        const QString message = QStringLiteral("Cannot keep the daemon's state in [Daemon] StateDirectory: ")
            + QString::fromUtf8(c.refusal).replace(QStringLiteral("@STATE@"), stateDir());
        EXPECT_TRUE(daemon.standardError().contains(message)) << daemon.standardError().toStdString();
        // Nothing written or changed.
        EXPECT_EQ(modeOf(stateDir()), modeBefore);
        EXPECT_TRUE(QDir(stateDir()).isEmpty());
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}

TEST_F(KCDaemonProcessTest, VersionAndHelpNeedNoConfiguration)
{
    // Started without a bus address or root, so both options must work without configuration or
    // system bus.
    KCDaemonProcess version({QStringLiteral("--version")}, scratch.path());
    ASSERT_TRUE(version.started()) << version.error().toStdString();
    ASSERT_TRUE(version.waitForExit());
    EXPECT_EQ(version.exitCode(), 0);
    // The version goes to standard output followed by exactly one newline and nothing else.
    EXPECT_EQ(version.standardOutput(), QStringLiteral("3.9.0\n"));

    KCDaemonProcess help({QStringLiteral("--help")}, scratch.path());
    ASSERT_TRUE(help.waitForExit());
    EXPECT_EQ(help.exitCode(), 0);
    for (const char *option : {"--config <FILE>", "--version", "--help"})
        EXPECT_TRUE(help.standardOutput().contains(QLatin1String(option))) << help.standardOutput().toStdString();
}

// A wrapper runs with the daemon's command line, and what they print is timed as it is read: the
// benchmarks count from a wrapper's mark printed just before the daemon's exec.
TEST_F(KCDaemonProcessTest, RunsUnderAWrapperAndTimesWhatItPrints)
{
    // The shell wrapper prints a mark to standard error and then execs the daemon with its
    // arguments; the unknown option makes the daemon exit with 2 right away.
    KCDaemonProcess daemon({QStringLiteral("--verbose")}, scratch.path(), nullptr, QString(), QString(),
                           {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo wrapped >&2; exec \"$@\""), QStringLiteral("sh")});
    ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
    ASSERT_TRUE(daemon.waitForExit());
    EXPECT_EQ(daemon.exitCode(), 2);
    // Each time is taken from the first standard-error read whose total length covers the end of
    // the text, so both texts can fall in the same read and get the same time.
    const std::optional<qint64> wrapped = daemon.nanosecondsSinceStartWhenPrinted(QStringLiteral("wrapped\n"));
    const std::optional<qint64> usage = daemon.nanosecondsSinceStartWhenPrinted(QStringLiteral("Unknown option 'verbose'"));
    ASSERT_TRUE(wrapped && usage) << daemon.standardError().toStdString();
    EXPECT_GT(*wrapped, 0);
    // Less than or equal because the two texts may arrive in one read; the usage time must also
    // lie within the elapsed milliseconds, rounded up by one and turned into nanoseconds.
    EXPECT_LE(*wrapped, *usage);
    EXPECT_LT(*usage, (daemon.millisecondsSinceStart() + 1) * 1000000);
    // Text that never appeared gives no value rather than a time.
    EXPECT_FALSE(daemon.nanosecondsSinceStartWhenPrinted(QStringLiteral("never printed")));
}

TEST_F(KCDaemonProcessTest, MalformedConfigurationOrUsageExitsTwoAndWritesNothing)
{
    const struct {
        const char *name;
        QByteArray content;
        // When arguments are given, they replace --config and the file; the configuration is still
        // written but the daemon is not told about it.
        QStringList arguments; // empty: --config with the file
        const char *message;
    } cases[] = {
        {"base URL of another service", "[Service]\nBaseURL=https://example.org/app/5.0\n[Daemon]\nStateDirectory=@STATE@\n", {}, "[Service] BaseURL"},
        {"unreadable CA file", "[Service]\nCAFile=/nonexistent/ca.pem\n[Daemon]\nStateDirectory=@STATE@\n", {}, "[Service] CAFile"},
        {"CA file without a certificate", "[Service]\nCAFile=@SCRATCH@/not-a-certificate.pem\n[Daemon]\nStateDirectory=@STATE@\n", {},
         "Cannot use the certificate authority file @SCRATCH@/not-a-certificate.pem: The certificate authority file holds no certificate."},
        {"relative state folder", "[Daemon]\nStateDirectory=relative/state\n", {}, "[Daemon] StateDirectory"},
        {"configuration file that is not there", "", {QStringLiteral("--config"), QStringLiteral("/nonexistent/daemon.conf")}, "no such file"},
        {"unknown option", "", {QStringLiteral("--verbose")}, "Unknown option 'verbose'"},
        {"stray argument", "", {QStringLiteral("start")}, "Unexpected argument: start"},
    };
    // The file looks like PEM but holds no certificate, for the case that expects that message.
    ASSERT_TRUE(writeFile(QDir(scratch.path()).filePath(QStringLiteral("not-a-certificate.pem")), "-----BEGIN NOTHING-----\n"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = configFile(c.content);
        // Run without a bus or root, so these errors must be found before the daemon needs either.
        KCDaemonProcess daemon(c.arguments.isEmpty() ? QStringList{QStringLiteral("--config"), config} : c.arguments, scratch.path());
        ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
        ASSERT_TRUE(daemon.waitForExit());
        EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(daemon.exitCode(), 2);
        const QString message = QString::fromUtf8(c.message).replace(QStringLiteral("@SCRATCH@"), scratch.path());
        EXPECT_TRUE(daemon.standardError().contains(message)) << daemon.standardError().toStdString();
        // Every refusal happens before the state folder is created.
        EXPECT_FALSE(QFileInfo::exists(stateDir()));
    }
}

TEST_F(KCDaemonProcessTest, UnreachableOnTheBusItEndsWithOneBeforeWritingAnything)
{
    KC_REQUIRE_ROOT();
    const QString busAddress = startBus();
    // Another process holds the daemon's name, as a daemon already running would.
    QDBusConnection holder = bus.connect();
    ASSERT_TRUE(holder.registerService(QStringLiteral("com.fendrel.kovra.connect"))) << holder.lastError().message().toStdString();

    const struct {
        const char *name;
        QString busAddress;
        const char *message;
    } cases[] = {
        {"no system bus", QString(), "Cannot connect to the system bus: "},
        {"name already owned", busAddress, "Another process already owns com.fendrel.kovra.connect on the system bus"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KCDaemonProcess daemon({QStringLiteral("--config"), configFile()}, scratch.path(), nullptr, c.busAddress);
        ASSERT_TRUE(daemon.started()) << daemon.error().toStdString();
        ASSERT_TRUE(daemon.waitForExit());
        EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
        // Exit code 1 separates bus failures from the code 2 for configuration errors, and no
        // state folder exists, so the bus is reached before any state is written.
        EXPECT_EQ(daemon.exitCode(), 1);
        EXPECT_TRUE(daemon.standardError().contains(QLatin1String(c.message))) << daemon.standardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(stateDir()));
    }
}
