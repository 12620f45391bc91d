// The launcher as the desktop runs it at login: a copy of it in a folder of the test's own with a
// stand-in application beside it, on a private session bus.

#include "KCPrivateSessionBus.h"
#include "KovraConnectLauncher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KovraConnectLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        bus = KCPrivateSessionBus::forProcess(&error);
        ASSERT_TRUE(bus) << error.toStdString();
        ASSERT_TRUE(folder.isValid());
        launcher = QDir(folder.path()).filePath(QStringLiteral("kovra-connect-launcher"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KC_LAUNCHER), launcher));
        // The stand-in application notes that it was started.
        marker = QDir(folder.path()).filePath(QStringLiteral("started"));
        QFile application(QDir(folder.path()).filePath(QStringLiteral("kovra-connect")));
        ASSERT_TRUE(application.open(QIODevice::WriteOnly));
        application.write(QStringLiteral("#!/bin/sh\necho started >> '%1'\n").arg(marker).toUtf8());
        application.close();
        application.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the launcher to its end; its standard error.
    QString runLauncher()
    {
        QProcess process;
        process.setProcessEnvironment(bus->environment());
        process.start(launcher, {});
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        return QString::fromLocal8Bit(process.readAllStandardError());
    }

    KCPrivateSessionBus *bus = nullptr;
    QTemporaryDir folder;
    QString launcher;
    QString marker;
};

} // namespace

TEST_F(KovraConnectLauncherTest, StartsTheApplicationBesideItWhenItIsNotRunning)
{
    const QString log = runLauncher();
    EXPECT_TRUE(log.contains(QDir(folder.path()).filePath(QStringLiteral("kovra-connect")))) << log.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000)) << log.toStdString();
}

TEST_F(KovraConnectLauncherTest, LeavesARunningApplicationAloneAndNamesIt)
{
    QDBusConnection connection = bus->connect();
    ASSERT_TRUE(connection.registerService(QString::fromLatin1(KovraConnectLauncher::ApplicationService)));
    const QString log = runLauncher();
    connection.unregisterService(QString::fromLatin1(KovraConnectLauncher::ApplicationService));
    // This test process owns the name: the launcher names its executable.
    EXPECT_TRUE(log.contains(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget())) << log.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(KovraConnectLauncherTest, AnApplicationThatCannotBeStartedIsLoggedAndTheLauncherEnds)
{
    ASSERT_TRUE(QFile::remove(QDir(folder.path()).filePath(QStringLiteral("kovra-connect"))));
    const QString log = runLauncher();
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't relaunch app: file://%1/kovra-connect Error: ").arg(folder.path()))) << log.toStdString();
}
