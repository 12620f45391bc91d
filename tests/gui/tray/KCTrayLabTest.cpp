// The tray in the router lab, as a user meets it: an account signed in with kovractl, the real
// daemon mapping on the lab's router, and kovra-connect started afterwards. The fake panel reads
// the tray over D-Bus: signed in as the account, reachable; the daemon stopped, the service is
// said not to run within seconds; started again, reachable again without touching the tray. The
// times are printed as figures.

#include "KCChildProcess.h"
#include "KCDaemonOnPrivateBus.h"
#include "KCPrivateSessionBus.h"
#include "KCRouterLab.h"
#include "KCTestSecretService.h"
#include "KCTestUtils.h"
#include "KCTrayPanel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const QString Alice = QStringLiteral("alice@example.com");
const QString Reachable = QStringLiteral("This computer can be reached");
const QString NotRunning = QStringLiteral("The port-mapping service is not running");

void printFigure(const char *what, qint64 milliseconds)
{
    std::printf("[ figure   ] %s: %lld ms\n", what, static_cast<long long>(milliseconds));
    std::fflush(stdout);
}

// What the panel shows now: the icon's name and the menu's visible labels.
struct PanelView {
    QString icon;
    QStringList labels;
};

std::optional<PanelView> look(const QString &service)
{
    const auto item = KCTrayPanel::panel().readItem(service, std::chrono::seconds(2));
    if (!item)
        return std::nullopt;
    const auto menu = KCTrayPanel::panel().readMenu(*item, std::chrono::seconds(2));
    if (!menu)
        return std::nullopt;
    return PanelView{item->iconName, menu->visibleLabels()};
}

// Waits until the panel shows the icon and the label; the view it saw last.
bool waitForView(const QString &service, const QString &icon, const QString &label, int milliseconds, PanelView *seen)
{
    return QTest::qWaitFor([&] {
        if (const auto view = look(service))
            *seen = *view;
        return seen->icon == icon && seen->labels.contains(label);
    }, milliseconds);
}

} // namespace

TEST(KCTrayLab, TheTrayShowsTheSignedInAccountAndFollowsTheDaemonAsItStopsAndStarts)
{
    KC_REQUIRE_ROOT();
    KC_REQUIRE_LAB(lab);
    if (lab->profile() != QLatin1String("full"))
        GTEST_SKIP() << "runs in the router lab's full profile";
    if (!KCTestSecretService::isInstalled())
        GTEST_SKIP() << "needs gnome-keyring";

    QString error;
    KCPrivateSessionBus *session = KCPrivateSessionBus::forProcess(&error);
    ASSERT_TRUE(session) << error.toStdString();
    KCTestSecretService keyring(*session);
    ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
    KCDaemonOnPrivateBus world;
    ASSERT_TRUE(world.start({.polkit = false, .logind = false, .serviceScript = R"({"/computer/signin.php": {"json": {"statusCode": 21}}})",
                             .inCurrentNetworkNamespace = true},
                            &error))
        << error.toStdString();

    // Signed in at the terminal; the account reaches the daemon, which maps on the lab's router.
    const QProcessEnvironment environment = world.bus.environment();
    KCChildProcess kovractl;
    ASSERT_TRUE(kovractl.start(QStringLiteral(KC_KOVRACTL), {QStringLiteral("--config"), world.configFile(), QStringLiteral("sign-in"), Alice},
                               environment));
    kovractl.writeStandardInput("lab password\n");
    kovractl.closeStandardInput();
    ASSERT_TRUE(kovractl.waitForExit(std::chrono::seconds(60)));
    ASSERT_EQ(kovractl.exitCode(), 0) << kovractl.lines().join(QLatin1Char('\n')).toStdString() << kovractl.standardError().toStdString();
    ASSERT_TRUE(world.daemon().waitForStandardError(QStringLiteral("Port 5900 mapped using "))) << world.daemon().standardError().toStdString();

    // The tray, started afterwards on the same configuration, keyring and daemon.
    QProcessEnvironment trayEnvironment = environment;
    trayEnvironment.insert(QStringLiteral("KOVRA_CONNECT_CONFIG"), world.configFile());
    const qsizetype items = KCTrayPanel::panel().registeredItems().size();
    QElapsedTimer sinceStart;
    sinceStart.start();
    KCChildProcess tray;
    ASSERT_TRUE(tray.start(QStringLiteral(KC_APPLICATION), {}, trayEnvironment));
    ASSERT_TRUE(QTest::qWaitFor([&] { return KCTrayPanel::panel().registeredItems().size() > items; }, 30000))
        << tray.standardError().toStdString();
    printFigure("tray: exec to tray item registered", sinceStart.elapsed());
    const QString service = KCTrayPanel::panel().registeredItems().last();

    PanelView view;
    ASSERT_TRUE(waitForView(service, QStringLiteral("kc-menubar"), Reachable, 30000, &view))
        << view.icon.toStdString() << ": " << view.labels.join(QStringLiteral(" | ")).toStdString() << "\n"
        << tray.standardError().toStdString();
    printFigure("tray: exec to the daemon's success shown", sinceStart.elapsed());
    EXPECT_TRUE(view.labels.contains(QStringLiteral("Signed in as %1").arg(Alice)));
    EXPECT_TRUE(view.labels.contains(QStringLiteral("Account › Sign Out")));
    EXPECT_TRUE(std::any_of(view.labels.cbegin(), view.labels.cend(), [&](const QString &label) {
        return label.startsWith(QStringLiteral("Reachable at %1:").arg(lab->value("KC_LAB_EXT_IP")));
    })) << view.labels.join(QStringLiteral(" | ")).toStdString();

    // The daemon stops (as systemctl stop does it): the tray says so within seconds.
    QElapsedTimer sinceStop;
    sinceStop.start();
    world.daemon().sendSignal(SIGTERM);
    ASSERT_TRUE(world.daemon().waitForExit());
    ASSERT_TRUE(waitForView(service, QStringLiteral("kc-menubar-error"), NotRunning, 10000, &view))
        << view.icon.toStdString() << ": " << view.labels.join(QStringLiteral(" | ")).toStdString();
    printFigure("tray: daemon stopped to failure shown", sinceStop.elapsed());
    EXPECT_TRUE(view.labels.contains(QStringLiteral("More Info…")));

    // And starts again: reachable again, nobody touched the tray.
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    ASSERT_TRUE(world.restartDaemon(&error)) << error.toStdString();
    ASSERT_TRUE(waitForView(service, QStringLiteral("kc-menubar"), Reachable, 60000, &view))
        << view.icon.toStdString() << ": " << view.labels.join(QStringLiteral(" | ")).toStdString() << "\n"
        << tray.standardError().right(3000).toStdString();
    printFigure("tray: daemon started to success shown", sinceRestart.elapsed());
    EXPECT_TRUE(view.labels.contains(QStringLiteral("Signed in as %1").arg(Alice)));
    EXPECT_TRUE(tray.isRunning());
    EXPECT_FALSE(tray.standardError().contains(QStringLiteral("lab password"))) << "a password in the log";
    tray.kill();
    ASSERT_TRUE(tray.waitForExit());
}
