// kovra-connect as the desktop runs it: one instance per session (a second start hands its URLs
// to the first and ends with 0), started by D-Bus activation, its tray item registered with the
// panel, and its executable replaced under it in a folder of the test's own.

#include "KCChildProcess.h"
#include "KCPrivateSessionBus.h"
#include "KCTrayPanel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const QString ApplicationName = QStringLiteral("com.fendrel.Kovra-Connect");

class KCTrayProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QString error;
        bus = KCPrivateSessionBus::forProcess(&error);
        ASSERT_TRUE(bus) << error.toStdString();
        // Its own folders and no system bus: the application finds no daemon, which is logged.
        environment = bus->environment();
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(variable), QDir(home.path()).filePath(QString::fromLatin1(variable).toLower()));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-system-bus").arg(home.path()));
    }

    void TearDown() override
    {
        // The name must be free for the next test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !nameOwned(); }, 10000));
    }

    bool nameOwned() const { return QDBusConnection::sessionBus().interface()->isServiceRegistered(ApplicationName).value(); }

    std::unique_ptr<KCChildProcess> start(const QString &program, const QStringList &arguments = {},
                                         const QProcessEnvironment &extra = {})
    {
        auto process = std::make_unique<KCChildProcess>();
        QProcessEnvironment full = environment;
        for (const QString &key : extra.keys())
            full.insert(key, extra.value(key));
        EXPECT_TRUE(process->start(program, arguments, full));
        return process;
    }

    static bool waitForError(KCChildProcess &process, const QString &text, int milliseconds = 20000)
    {
        return QTest::qWaitFor([&] { return process.standardError().contains(text); }, milliseconds);
    }

    QTemporaryDir home;
    KCPrivateSessionBus *bus = nullptr;
    QProcessEnvironment environment;
};

} // namespace

TEST_F(KCTrayProcessTest, ASecondStartHandsItsURLsToTheFirstAndEnds)
{
    const qsizetype items = KCTrayPanel::panel().registeredItems().size();
    auto first = start(QStringLiteral(KC_APPLICATION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return KCTrayPanel::panel().registeredItems().size() > items; }, 20000))
        << first->standardError().toStdString();
    ASSERT_TRUE(nameOwned());
    EXPECT_TRUE(waitForError(*first, QStringLiteral("The daemon is not running")));

    QProcessEnvironment token;
    token.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-of-the-second-start"));
    auto second = start(QStringLiteral(KC_APPLICATION),
                        {QStringLiteral("x-kovraconnect://auth/apple?code=abc"), QStringLiteral("x-kovraconnect://auth/apple?code=later")}, token);
    ASSERT_TRUE(second->waitForExit(std::chrono::seconds(20)));
    EXPECT_TRUE(second->exitedNormally());
    EXPECT_EQ(second->exitCode(), 0) << second->standardError().toStdString();
    EXPECT_TRUE(waitForError(*first, QStringLiteral("Asked to open 2 URL(s)")));
    // The callback reached its validation, which the account service (none here) could not confirm.
    EXPECT_TRUE(waitForError(*first, QStringLiteral("SIWAG: Validate sign in with Apple failed: ")));
    EXPECT_FALSE(first->standardError().contains(QStringLiteral("code=abc"))) << "the callback's code is not logged";

    auto third = start(QStringLiteral(KC_APPLICATION));
    ASSERT_TRUE(third->waitForExit(std::chrono::seconds(20)));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(waitForError(*first, QStringLiteral("Activated")));
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(KCTrayPanel::panel().registeredItems().size(), items + 1) << "one instance, one tray item";

    first->kill();
    ASSERT_TRUE(first->waitForExit());
}

TEST_F(KCTrayProcessTest, TheSessionBusStartsTheApplicationWhenItIsAskedFor)
{
    // A session bus of its own that knows how to start the application, as the installed
    // activation file tells the desktop's.
    KCPrivateSessionBus activating;
    activating.addStartableService(ApplicationName, QStringLiteral(KC_APPLICATION));
    ASSERT_TRUE(activating.start()) << activating.error().toStdString();
    QDBusConnection connection = activating.connect();
    QDBusMessage activate = QDBusMessage::createMethodCall(ApplicationName, QStringLiteral("/com/fendrel/Kovra_Connect"),
                                                           QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    activate.setArguments({QVariantMap{}});
    const QDBusMessage reply = connection.call(activate, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QDBusMessage unknown = connection.call(
        QDBusMessage::createMethodCall(ApplicationName, QStringLiteral("/com/fendrel/Kovra_Connect"), QStringLiteral("org.freedesktop.Application"),
                                       QStringLiteral("ActivateAction"))
            << QStringLiteral("no-such-action") << QVariantList() << QVariantMap(),
        QDBus::Block, 10000);
    EXPECT_EQ(unknown.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    // Ended by ending its bus, as a session that ends takes its applications with it.
    const uint pid = connection.interface()->servicePid(ApplicationName).value();
    ASSERT_GT(pid, 0u);
    ::kill(pid_t(pid), SIGTERM);
}

TEST_F(KCTrayProcessTest, AnExecutableReplacedUnderTheRunningInstanceIsNoticed)
{
    // The application in a prefix of the test's own, as a package manager would install it.
    const QString prefix = QDir(home.path()).filePath(QStringLiteral("prefix/bin"));
    ASSERT_TRUE(QDir().mkpath(prefix));
    const QString installed = QDir(prefix).filePath(QStringLiteral("kovra-connect"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KC_APPLICATION), installed));
    auto running = start(installed);
    ASSERT_TRUE(waitForError(*running, QStringLiteral("App finished launching!"))) << running->standardError().toStdString();

    // The upgrade: the new file beside the old one, renamed over it.
    const QString incoming = installed + QStringLiteral(".dpkg-new");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KC_APPLICATION), incoming));
    ASSERT_EQ(std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(installed).constData()), 0);
    EXPECT_TRUE(waitForError(*running, QStringLiteral("The application's executable %1 was replaced or removed while running").arg(installed)))
        << running->standardError().toStdString();
    EXPECT_TRUE(running->isRunning()) << "it asks before it relaunches";
    running->kill();
    ASSERT_TRUE(running->waitForExit());
}

TEST_F(KCTrayProcessTest, WithoutATrayOnTheDesktopItSaysSoAndOpeningItAgainShowsItsWindow)
{
    // A session of its own without a panel, on this X server, which has no tray either.
    KCPrivateSessionBus panelless;
    ASSERT_TRUE(panelless.start()) << panelless.error().toStdString();
    QProcessEnvironment session;
    session.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), panelless.address());
    auto first = start(QStringLiteral(KC_APPLICATION), {}, session);
    // It waits a while for a panel that starts late, then says there is none.
    ASSERT_TRUE(waitForError(*first, QStringLiteral("Tray: none on this desktop"), 30000)) << first->standardError().toStdString();
    EXPECT_TRUE(waitForError(*first, QStringLiteral("No tray on this desktop: activating the application opens its window instead")));
    EXPECT_TRUE(waitForError(*first, QStringLiteral("No notification service on this desktop")));

    auto second = start(QStringLiteral(KC_APPLICATION), {}, session);
    ASSERT_TRUE(second->waitForExit(std::chrono::seconds(20)));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForError(*first, QStringLiteral("Showing Preferences")));
    first->kill();
    ASSERT_TRUE(first->waitForExit());
}

TEST_F(KCTrayProcessTest, APanelThatStartsAfterTheApplicationStillGetsItsItem)
{
    // At login the panel often comes up after the applications.
    KCPrivateSessionBus late;
    ASSERT_TRUE(late.start()) << late.error().toStdString();
    QProcessEnvironment session;
    session.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), late.address());
    auto application = start(QStringLiteral(KC_APPLICATION), {}, session);
    ASSERT_TRUE(waitForError(*application, QStringLiteral("App finished launching!"))) << application->standardError().toStdString();
    KCFakeStatusNotifierWatcher panel(late.address());
    QString error;
    ASSERT_TRUE(panel.start(&error)) << error.toStdString();
    const auto service = panel.waitForItem();
    ASSERT_TRUE(service) << application->standardError().toStdString();
    const auto item = panel.readItem(*service);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->iconName, QStringLiteral("kc-menubar-disabled")) << "signed out";
    EXPECT_FALSE(application->standardError().contains(QStringLiteral("Tray: none on this desktop")));
    application->kill();
    ASSERT_TRUE(application->waitForExit());
}
