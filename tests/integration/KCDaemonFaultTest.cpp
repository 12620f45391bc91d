// The daemon executable on a private system bus under faults of what surrounds it: callers that
// vanish in the middle of a call, a state folder that stops taking writes, and SIGKILL at any
// moment while clients add accounts and change settings.

#include "KCDaemonOnPrivateBus.h"
#include "KCDaemonVocabulary.h"
#include "KCFakePolkitControl.h"
#include "KCRecordingHelperToolClient.h"
#include "KCTestUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

const QString Alice = QStringLiteral("alice@example.com");
const QString Bob = QStringLiteral("bob@example.com");
const QString Carol = QStringLiteral("carol@example.com");
const QString SettingsFile = QStringLiteral("com.fendrel.kovra.connect.json");
const QString KeychainFile = QStringLiteral("system-keychain.json");

QStringList accountsIn(const QVariantMap &status)
{
    return status.value(KCDaemonStatusAccounts).toMap().keys();
}

QVariant setting(const QVariantMap &status, const QString &key)
{
    return status.value(KCDaemonStatusSettings).toMap().value(key);
}

// Every file of a folder with its content.
std::map<QString, QByteArray> filesIn(const QString &folder)
{
    std::map<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

// The accounts of a credential file and a value of a settings file, as the daemon wrote them.
QStringList accountsInKeychainFile(const QByteArray &content)
{
    QStringList accounts;
    for (const QJsonValue &item : QJsonDocument::fromJson(content).object().value(QStringLiteral("items")).toArray())
        accounts.append(item.toObject().value(QStringLiteral("account")).toString());
    return accounts;
}

QString stringInSettingsFile(const QByteArray &content, const QString &key)
{
    return QJsonDocument::fromJson(content).object().value(QStringLiteral("values")).toObject().value(key).toObject().value(QStringLiteral("string")).toString();
}

class KCDaemonFaultTest : public ::testing::Test {
protected:
    void SetUp() override { KC_REQUIRE_ROOT(); }

    void start(const KCDaemonOnPrivateBus::Options &options)
    {
        QString error;
        ASSERT_TRUE(world.start(options, &error)) << error.toStdString();
    }

    KCDaemonOnPrivateBus world;
};

} // namespace

TEST_F(KCDaemonFaultTest, ACallerThatVanishesMidCallLeavesTheDaemonServingTheOthers)
{
    const auto nobody = KCPrivateSystemBus::testUser();
    if (!nobody)
        GTEST_SKIP() << "needs the user nobody";
    start({.accounts = {{Alice, QStringLiteral("pw-a")}}});
    KCFakePolkitControl polkit(world.control);
    KCRecordingHelperToolClient root;
    const QString client = KCPrivateSystemBus::fakeProgram(QStringLiteral("kc_test_bus_client"));

    // While polkit keeps it waiting, and while polkit takes its time to allow it: the call is
    // dropped once its caller leaves, and what it asked for is not done.
    const struct {
        const char *name;
        QString verdict;
        uint delayMs;
    } waiting[] = {{"polkit never answers", QStringLiteral("never"), 0}, {"polkit allows, too late", QStringLiteral("allow"), 5000}};
    const QString dropped = QStringLiteral("it left the bus before it was authorized");
    qsizetype droppedBefore = 0;
    for (const auto &c : waiting) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(polkit.setAnswer(QString(), nobody->uid, c.verdict, c.delayMs));
        const qsizetype asked = polkit.requests().size();
        const auto caller = world.bus.startProgram(
            client, {QStringLiteral("--interactive"), QStringLiteral("addKovraConnectAccount"), QStringLiteral("s:") + Carol, QStringLiteral("s:pw-c")},
            nobody);
        ASSERT_TRUE(caller);
        ASSERT_TRUE(QTest::qWaitFor([&] { return polkit.requests().size() > asked; }, 30000));
        caller->kill();
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.daemon().standardError().count(dropped) > droppedBefore; }, 30000))
            << world.daemon().standardError().toStdString();
        droppedBefore = world.daemon().standardError().count(dropped);
        EXPECT_TRUE(QTest::qWaitFor([&] { return polkit.requests().last().toMap().value(QStringLiteral("cancelled")).toBool(); }, 30000));
    }

    // Root is let in at once: the call runs or is dropped, depending on whether the bus could
    // still say who sent it; either way nobody hears a reply and the daemon goes on.
    const auto gone = world.bus.startProgram(
        client, {QStringLiteral("--exit-after-send"), QStringLiteral("addKovraConnectAccount"), QStringLiteral("s:") + Bob, QStringLiteral("s:pw-b")});
    ASSERT_TRUE(gone);
    ASSERT_TRUE(gone->waitForLine(QStringLiteral("sent")));
    ASSERT_TRUE(gone->waitForExit());

    ASSERT_TRUE(polkit.setAnswer(QString(), nobody->uid, QStringLiteral("allow")));
    const auto other = world.bus.startProgram(client, {QStringLiteral("getVersion")}, nobody);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->waitForLine(QStringLiteral("reply 1 3.9.0"))) << other->lines().join(u'|').toStdString();
    const auto status = root.getSettings();
    ASSERT_TRUE(status) << root.lastError.localizedDescription().toStdString();
    const QStringList accounts = accountsIn(*status);
    EXPECT_TRUE(accounts == QStringList({Alice}) || accounts == QStringList({Alice, Bob})) << accounts.join(u',').toStdString();
    EXPECT_TRUE(world.daemon().isRunning()) << world.daemon().standardError().toStdString();
}

TEST_F(KCDaemonFaultTest, AStateFolderThatTakesNoWritesKeepsTheOldFilesAndTheDaemonRunning)
{
    start({.accounts = {{Alice, QStringLiteral("pw-a")}}, .stateOnOwnFileSystem = true});
    KCDaemonProcess &daemon = world.daemon();
    // The start-up's mapping attempt and update are over and saved; the next save is the test's.
    ASSERT_TRUE(daemon.waitForStandardError(QStringLiteral("Update sent"))) << daemon.standardError().toStdString();
    const QString state = world.stateDirectory();
    const QString seen = daemon.pathAsTheDaemonSeesIt(state);
    const QString filler = QDir(seen).filePath(QStringLiteral("filler"));
    const auto inItsNamespace = [&](const QStringList &command) { return daemon.runInItsMountNamespace(command); };
    const struct {
        const char *name;
        std::function<bool()> fail;
        std::function<bool()> recover;
        QString account;
    } faults[] = {
        {"read-only", [&] { return inItsNamespace({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("remount,ro"), state}); },
         [&] { return inItsNamespace({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("remount,rw"), state}); }, Bob},
        {"full",
         [&] {
             QFile file(filler);
             if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                 ADD_FAILURE() << file.errorString().toStdString();
                 return false;
             }
             const QByteArray block(4096, 'x');
             qint64 written = 0;
             while (file.write(block) == block.size())
                 written += block.size();
             EXPECT_GT(written, 0) << file.errorString().toStdString();
             return file.error() != QFileDevice::NoError;
         },
         [&] { return QFile::remove(filler); }, Carol},
    };
    KCRecordingHelperToolClient client;
    QStringList accounts{Alice};
    for (const auto &fault : faults) {
        SCOPED_TRACE(fault.name);
        const std::map<QString, QByteArray> before = filesIn(seen);
        ASSERT_EQ(accountsInKeychainFile(before.at(KeychainFile)), accounts);
        const QString version = QStringLiteral("7.0-") + QLatin1String(fault.name);

        ASSERT_TRUE(fault.fail());
        // A save that fails is answered as a failure and leaves the files as they were.
        EXPECT_EQ(client.addKovraConnectAccount(fault.account, QStringLiteral("pw")), std::make_pair(false, QString()));
        EXPECT_EQ(client.userSettingsChanged({{KCDaemonSettingsVersionInfo, version}}), true);
        std::map<QString, QByteArray> during = filesIn(seen);
        during.erase(QStringLiteral("filler"));
        EXPECT_TRUE(during == before) << "the state folder changed while it took no writes";
        EXPECT_TRUE(daemon.standardError().contains(QStringLiteral("Cannot save the credential file"))) << daemon.standardError().toStdString();
        EXPECT_TRUE(daemon.standardError().contains(QStringLiteral("Cannot save settings"))) << daemon.standardError().toStdString();

        // The daemon runs on with what it holds in memory.
        const auto status = client.getSettings();
        ASSERT_TRUE(status) << client.lastError.localizedDescription().toStdString();
        EXPECT_EQ(accountsIn(*status), accounts);
        EXPECT_EQ(setting(*status, KCDaemonSettingsVersionInfo), version);
        EXPECT_TRUE(daemon.isRunning());

        // Once the disk takes writes again, the next change saves everything.
        ASSERT_TRUE(fault.recover());
        EXPECT_EQ(client.addKovraConnectAccount(fault.account, QStringLiteral("pw")), std::make_pair(true, fault.account));
        accounts.append(fault.account);
        const std::map<QString, QByteArray> after = filesIn(seen);
        EXPECT_EQ(accountsInKeychainFile(after.at(KeychainFile)), accounts);
        EXPECT_EQ(stringInSettingsFile(after.at(SettingsFile), QStringLiteral("VersionInfo")), version);
        for (const auto &[name, content] : after)
            EXPECT_FALSE(name.contains(QStringLiteral(".damaged-")) || name.contains(QStringLiteral(".tmp"))) << name.toStdString();
    }
}

TEST_F(KCDaemonFaultTest, EveryAcknowledgedAccountSurvivesSigkillAtAnyMoment)
{
    constexpr int Rounds = 8;
    constexpr int RequestsPerRound = 12;
    start({});
    // One client stays connected through every restart, as the tray application would.
    KCRecordingHelperToolClient client;
    ASSERT_TRUE(client.getVersion());

    QStringList attempted;
    QStringList acknowledged;
    int versionsSent = 0;
    int versionAcknowledged = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        // After a few answered requests, somewhere in the next ones: before one arrives, while
        // the daemon writes its files, or between its write and its reply.
        QTimer killer;
        killer.setSingleShot(true);
        QObject::connect(&killer, &QTimer::timeout, [&] { world.daemon().sendSignal(SIGKILL); });
        const int armAt = QRandomGenerator::global()->bounded(1, RequestsPerRound);
        for (int n = 0; n < RequestsPerRound && world.daemon().isRunning(); ++n) {
            if (n == armAt)
                killer.start(QRandomGenerator::global()->bounded(0, 20));
            if (n % 3 == 2) {
                const int version = ++versionsSent;
                if (client.userSettingsChanged({{KCDaemonSettingsVersionInfo, QString::number(version)}}) == true)
                    versionAcknowledged = version;
                continue;
            }
            const QString account = QStringLiteral("user%1-%2@example.com").arg(round).arg(n);
            attempted.append(account);
            if (client.addKovraConnectAccount(account, QStringLiteral("pw-") + account) == std::make_pair(true, account))
                acknowledged.append(account);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !world.daemon().isRunning(); }, 30000));
        ASSERT_TRUE(world.daemon().waitForExit());
        EXPECT_EQ(world.daemon().exitStatus(), QProcess::CrashExit);

        QString error;
        ASSERT_TRUE(world.restartDaemon(&error, SIGKILL)) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client.isConnected(); }, 30000));
        const auto status = client.getSettings();
        ASSERT_TRUE(status) << client.lastError.localizedDescription().toStdString();
        const QStringList loaded = accountsIn(*status);
        for (const QString &account : std::as_const(acknowledged))
            EXPECT_TRUE(loaded.contains(account)) << account.toStdString() << " was acknowledged and is gone";
        for (const QString &account : loaded)
            EXPECT_TRUE(attempted.contains(account)) << account.toStdString();
        // A change that was not acknowledged may have been saved all the same, never an older one.
        const int version = setting(*status, KCDaemonSettingsVersionInfo).toString().toInt();
        EXPECT_GE(version, versionAcknowledged);
        EXPECT_LE(version, versionsSent);
        EXPECT_TRUE(QDir(world.stateDirectory()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).isEmpty());
    }
    std::printf("%lld of %lld accounts and %d of %d settings changes acknowledged across %d kills\n", qint64(acknowledged.size()),
                qint64(attempted.size()), versionAcknowledged, versionsSent, Rounds);
    EXPECT_FALSE(acknowledged.isEmpty());
}
