// A first run behind a home router: the whole welcome guide under an X server of the test's own,
// with the real daemon in the router lab's client mapping the screen-sharing port on miniupnpd,
// up to the status check page showing success.

#include "FKWelcomeGuidePageController.h"
#include "FKWelcomeGuideWindowController.h"
#include "KCGuideWindows.h"
#include "KCDaemonVocabulary.h"
#include "KCGuideWithDaemon.h"
#include "KCRecordingHelperToolClient.h"
#include "KCRouterLab.h"
#include "KCGuideScreenshot.h"
#include "WelcomeCheckViewController.h"

#include <QAbstractButton>
#include <QTest>

namespace {

using GuideInTheRouterLab = KCGuideWithDaemon;

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

TEST_F(GuideInTheRouterLab, AFirstRunReachesAReachableComputer)
{
    KC_REQUIRE_LAB(lab);
    startDaemon(true);
    // The sign-in page is its own window's to test; here the account client signs in in its place.
    auto *signInPage = new FKWelcomeGuideViewController;
    signInPage->setObjectName(QStringLiteral("SignIn"));
    std::unique_ptr<FKWelcomeGuideWindowController> guide(KCGuideWindows::makeWelcomeGuide(clients->environment(), signInPage));
    FKWelcomeGuidePageController &pages = *guide->pageController();
    int completions = 0;
    guide->showWindow([&](bool) { ++completions; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guide.get()));

    click(pages.contiueButton());
    ASSERT_EQ(pages.selectedIndex(), 1);
    signIn();
    click(pages.contiueButton());
    ASSERT_EQ(pages.selectedIndex(), 2);
    EXPECT_TRUE(pages.disableContinueButton()) << "no VNC server yet";
    ASSERT_TRUE(clients->vncServer.listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages.disableContinueButton(); }, 5000));
    click(pages.contiueButton());

    ASSERT_EQ(pages.selectedIndex(), 3);
    auto *check = qobject_cast<WelcomeCheckViewController *>(pages.selectedViewController());
    ASSERT_TRUE(check);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->portMappingStatus() == 4 && check->isServiceUpAndRunning(); }, 60000))
        << "status " << clients->helper->status() << "\n" << world.daemon().standardError().toStdString();
    EXPECT_EQ(check->serviceStatus(), qtTrId("MENU_STATUS_SUCCESS"));
    EXPECT_EQ(check->serviceStatusIcon(), QStringLiteral("enabled-large"));
    EXPECT_FALSE(KCGuideScreenshot::save(guide.get(), QStringLiteral("guide-4-status-success-router-lab")).isEmpty());
    // The router forwards the public port the daemon reports to this computer.
    KCRecordingHelperToolClient daemon;
    const QString publicPort
        = daemon.getSettings().value_or(QVariantMap()).value(KCDaemonStatusMappedPorts).toMap().value(Alice).toString();
    ASSERT_FALSE(publicPort.isEmpty());
    const QString mapping = QStringLiteral("TCP %1 %2:").arg(publicPort, lab->clientAddress().toString());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList table = lab->mappings().value_or(QStringList());
            return std::any_of(table.cbegin(), table.cend(), [&](const QString &line) { return line.startsWith(mapping); });
        },
        30000))
        << lab->mappings().value_or(QStringList()).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(kovractlStatus().contains(QStringLiteral("%1:%2").arg(lab->externalAddress().toString(), publicPort)));

    EXPECT_TRUE(pages.canContinue());
    click(pages.contiueButton());
    click(pages.contiueButton());
    ASSERT_EQ(pages.selectedIndex(), 5);
    click(pages.doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 5000));
    EXPECT_FALSE(guide->isVisible());
}
