// The welcome guide's two pages with behaviour of their own, on the offscreen platform: the
// services page against a VNC and an SSH server of the test's own that start while it watches,
// and the status check page for every status the daemon client can report.

#include "FKLinkLabel.h"
#include "FKWelcomeGuidePageController.h"
#include "FKWelcomeGuideWindowController.h"
#include "KCAppLog.h"
#include "KCGuideTestClients.h"
#include "WelcomeCheckViewController.h"
#include "WelcomeServicesViewController.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page with nothing on it, named by identifier; it only fills a position in the guide around the
// page under test.
QWidget *plainPage(const QString &identifier)
{
    auto *page = new FKWelcomeGuideViewController;
    page->setObjectName(identifier);
    return page;
}

// gtest builds a new fixture for each test, so every test gets its own temporary log directory and
// fresh test clients, and log line counts start from that test's own log.
class GuidePagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its directory; without it there is nowhere to log and
        // every log count below would mean nothing.
        ASSERT_TRUE(logs.isValid());
        KCAppLog::setUp({logs.path(), false});
    }
    void TearDown() override { KCAppLog::tearDown(); }

    // Counts how often text occurs in the log content; tests take the count before a step and
    // after it to see that the step logged exactly one more line.
    int logLines(const QString &text) const { return int(KCAppLog::contentWithMaxSize(-1).count(text)); }

    QTemporaryDir logs;
    KCGuideTestClients clients;
};

} // namespace

TEST_F(GuidePagesTest, ContinueWaitsForAVNCServerAndTheButtonGoesOnceBothServersRun)
{
    // The guide lives on the stack and ends with the test; the pages passed to setViewControllers
    // are created with new and not deleted here.
    FKWelcomeGuideWindowController guide;
    auto *services = new WelcomeServicesViewController(*clients.helper, *clients.services);
    // The services page sits at index 1 between two plain pages, so one forward step from the
    // first page shows it and Continue from it has a page to go to.
    guide.setViewControllers({plainPage(QStringLiteral("WelcomeToKovraConnect")), services, plainPage(QStringLiteral("CheckingStatus"))});
    FKWelcomeGuidePageController &pages = *guide.pageController();
    QAbstractButton *openSettings = services->findChild<QAbstractButton *>(QStringLiteral("openSettingsButton"));
    ASSERT_TRUE(openSettings);
    // Only the first page is shown, so the services page exists but is not on screen and must not
    // be checking yet.
    guide.showWindow();
    EXPECT_FALSE(services->isChecking()) << "a page not on screen asks nothing";

    // The spy is attached before navigating so it catches the first servicesChecked the page emits
    // once it is shown.
    QSignalSpy checked(services, &WelcomeServicesViewController::servicesChecked);
    pages.navigateForward();
    ASSERT_EQ(pages.selectedIndex(), 1);
    EXPECT_TRUE(services->isChecking());
    // Right after navigation no check has answered yet, so Continue starts out disabled.
    EXPECT_TRUE(pages.disableContinueButton()) << "no answer yet: Continue waits";
    // Neither test server is listening yet, so the first answer must report both services off.
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_FALSE(services->isScreenSharingEnabled());
    EXPECT_EQ(services->screenSharingStatusIcon(), QStringLiteral("warning-small"));
    EXPECT_EQ(services->screenSharingStatus(), qtTrId("SCREEN_SHARING_DISABLED"));
    EXPECT_EQ(services->remoteLoginStatusIcon(), QStringLiteral("warning-small"));
    EXPECT_TRUE(pages.disableContinueButton());
    EXPECT_FALSE(pages.contiueButton()->isEnabled());
    EXPECT_TRUE(openSettings->isVisibleTo(&guide));
    // A forward step with Continue disabled must leave the index at 1, showing the block holds for
    // navigateForward and not only for the button.
    pages.navigateForward();
    EXPECT_EQ(pages.selectedIndex(), 1) << "Continue is blocked";

    // The button runs the clients' sharing settings hook; the counter shows one click opened it
    // once.
    openSettings->click();
    EXPECT_EQ(clients.sharingSettingsOpened, 1);

    // The VNC server starts: Continue unblocks at the next look; remote login is optional.
    ASSERT_TRUE(clients.vncServer.listen());
    // Nothing navigates here: the page looks again on its own, and qWaitFor polls up to 5 s for it
    // to see the listening server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->isScreenSharingEnabled(); }, 5000));
    EXPECT_EQ(services->screenSharingStatusIcon(), QStringLiteral("enabled-small"));
    EXPECT_EQ(services->screenSharingStatus(), qtTrId("SCREEN_SHARING_ENABLED"));
    EXPECT_FALSE(pages.disableContinueButton());
    EXPECT_TRUE(pages.contiueButton()->isEnabled());
    // Screen sharing alone enables Continue, but the settings button stays while remote login is
    // still off.
    EXPECT_TRUE(openSettings->isVisibleTo(&guide)) << "remote login is still off";

    ASSERT_TRUE(clients.sshServer.listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->isRemoteLoginEnabled(); }, 5000));
    EXPECT_EQ(services->remoteLoginStatus(), qtTrId("REMOTE_LOGIN_ENABLED"));
    // With both services on there is nothing left to turn on, so the button hides.
    EXPECT_FALSE(services->shouldShowOpenSettingsButton());
    EXPECT_FALSE(openSettings->isVisibleTo(&guide));

    // The server stops again: Continue waits again.
    clients.vncServer.close();
    // The page sees the closed server at a later look, which disables Continue again and brings
    // the settings button back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services->isScreenSharingEnabled(); }, 5000));
    EXPECT_TRUE(pages.disableContinueButton());
    EXPECT_TRUE(openSettings->isVisibleTo(&guide));

    guide.close();
    // Closing the window must stop the page's looking.
    EXPECT_FALSE(services->isChecking()) << "a closed guide asks nothing";
}

TEST_F(GuidePagesTest, TheStatusPageShowsEveryStatusWithItsTextPictureAndLogLine)
{
    FKWelcomeGuideWindowController guide;
    // The base ends in a slash so QUrl::resolved appends a topic instead of replacing the last
    // path segment: topics/ with double-nat resolves to topics/double-nat.
    const QUrl helpBase(QStringLiteral("https://help.kovra.test/topics/"));
    QList<QUrl> opened;
    // The opener records each URL and reports success instead of opening anything, so the test can
    // see which help page a click asks for.
    auto *check = new WelcomeCheckViewController(*clients.helper, clients.center, *clients.services, helpBase, [&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    guide.setViewControllers({check, plainPage(QStringLiteral("ClientApps"))});
    FKWelcomeGuidePageController &pages = *guide.pageController();
    guide.showWindow();
    QSignalSpy refreshed(check, &WelcomeCheckViewController::refreshed);
    // Waiting for the first refresh after showing means the loop below starts from a page that has
    // already read the helper.
    ASSERT_TRUE(refreshed.wait(5000));

    // One row per status: the text key and icon expected, the log line each refresh at that status
    // writes, and the help topic it links to; 0 and 2 share the not-signed-in text and line, while
    // 3 and 25 log their bare number.
    const struct {
        qint64 status;
        const char *key;
        const char *icon;
        const char *logLine; // nullptr: none
        const char *helpTopic; // nullptr: no help link
    } cases[] = {
        {0, "MENU_NOT_SIGNED_IN", "disabled-large", "WG: notSet or notSignedIn", nullptr},
        {2, "MENU_NOT_SIGNED_IN", "disabled-large", "WG: notSet or notSignedIn", nullptr},
        {3, "MENU_STATUS_INITIALIZING", "caution", "WG: 3", nullptr},
        {4, "MENU_STATUS_SUCCESS", "enabled-large", nullptr, nullptr},
        {5, "MENU_STATUS_FAILED", "disabled-large", "WG: failed", "port-mapping-issues"},
        {6, "MENU_STATUS_UNAVAILABLE", "disabled-large", "WG: unavailable", "port-mapping-issues"},
        {7, "MENU_STATUS_DISABLED", "disabled-large", "WG: disabledOnRouter", "port-mapping-issues"},
        {8, "MENU_STATUS_DOUBLE_NAT", "warning-large", "WG: doubleNAT", "double-nat"},
        {9, "MENU_STATUS_UNAVAILABLE", "disabled-large", "WG: systemError", "other-issues"},
        {10, "MENU_STATUS_MANUAL_SETTINGS", "enabled-large", nullptr, nullptr},
        {11, "MENU_STATUS_NO_IP_ADDRESS", "disabled-large", "WG: noPublicIPAddress", "ip-address-issues"},
        {12, "MENU_STATUS_SHARED_IP_ADDRESS", "disabled-large", "WG: sharedIPAddress", "shared-address"},
        {13, "MENU_STATUS_TIMEOUT", "disabled-large", "WG: timeout", "port-mapping-issues"},
        {14, "MENU_STATUS_SERVICE_NOT_RUNNING", "disabled-large", "WG: serviceNotRunning", "port-mapping-issues"},
        {15, "MENU_STATUS_UNKNOWN_ERROR", "disabled-large", "WG: unknownError", "port-mapping-issues"},
        {16, "MENU_STATUS_NO_ROUTER", "disabled-large", "WG: noRouter", "port-mapping-issues"},
        {17, "MENU_STATUS_NAT_TRAVERSAL", "disabled-large", "WG: natTravelsal", "port-mapping-issues"},
        {25, "MENU_STATUS_INITIALIZING", "caution", "WG: 25", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // The count is taken before the status changes so the check afterwards can demand exactly
        // one new line.
        const int before = c.logLine ? logLines(QString::fromLatin1(c.logLine)) : 0;
        // Cleared so that only refreshes caused by this row's status are looked at.
        refreshed.clear();
        clients.helper->setStatus(c.status);
        // A refresh carries the status it shows as its first argument; waiting for this row's
        // value skips any late refresh from the previous row.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty() && refreshed.last().at(0).toLongLong() == c.status; }, 5000));
        EXPECT_EQ(check->serviceStatus(), qtTrId(c.key));
        EXPECT_EQ(check->serviceStatusIcon(), QLatin1String(c.icon));
        // Only 4 and 10 count as up, and both expect the enabled-large icon.
        const bool up = c.status == 4 || c.status == 10;
        EXPECT_EQ(check->isServiceUpAndRunning(), up);
        // The guide moves on only from a reachable computer; otherwise Done ends it here.
        EXPECT_EQ(pages.canContinue(), up);
        // When up, Continue shows and Done hides; at every other status it is the reverse.
        EXPECT_EQ(pages.contiueButton()->isVisibleTo(&guide), up);
        EXPECT_EQ(pages.doneButton()->isVisibleTo(&guide), !up);
        if (c.logLine) {
            EXPECT_EQ(logLines(QString::fromLatin1(c.logLine)), before + 1) << KCAppLog::contentWithMaxSize(2000).toStdString();
        }
        // The timer belongs to status 1, which no row uses, so it must stay off throughout the
        // table.
        EXPECT_EQ(check->isRemoteManagementEnabledTimerActive(), false);
        // Rows without a topic expect an empty URL, that is no help link at all.
        EXPECT_EQ(check->helpPage(), c.helpTopic ? helpBase.resolved(QUrl(QString::fromLatin1(c.helpTopic))) : QUrl());
    }
    // The link opens its page.
    clients.helper->setStatus(8);
    // Waiting for the help page as well as the status makes sure the link has its target before it
    // is clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->portMappingStatus() == 8 && !check->helpPage().isEmpty(); }, 5000));
    auto *link = check->findChild<FKLinkLabel *>(QStringLiteral("helpLink"));
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    // Exactly one URL is recorded: the click went through the opener passed to the page.
    EXPECT_EQ(opened, QList<QUrl>{helpBase.resolved(QUrl(QStringLiteral("double-nat")))});
}

TEST_F(GuidePagesTest, ScreenSharingOffIsLookedAtTwiceASecondOnlyWhileThePageIsShown)
{
    FKWelcomeGuideWindowController guide;
    // Built without a help base or opener; this test looks only at status 1 and the timer it
    // starts.
    auto *check = new WelcomeCheckViewController(*clients.helper, clients.center, *clients.services);
    guide.setViewControllers({check});
    guide.showWindow();
    QSignalSpy refreshed(check, &WelcomeCheckViewController::refreshed);
    // Status 1 is the one state that starts the page's repeated look at screen sharing.
    clients.helper->setStatus(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->portMappingStatus() == 1 && check->isRemoteManagementEnabledTimerActive(); }, 5000));
    EXPECT_EQ(check->serviceStatus(), qtTrId("MENU_STATUS_NO_SCREEN_SHARING_SERVICE"));
    // Every look refreshes the page and logs again.
    const QString line = QStringLiteral("WG: noScreenSharingService");
    const int before = logLines(line);
    // At least three more lines within 5 s show the page logging on each look rather than once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines(line) >= before + 3; }, 5000));

    clients.helper->setStatus(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->portMappingStatus() == 4 && check->isServiceUpAndRunning(); }, 5000));
    // Leaving status 1 for 4 must stop the timer.
    EXPECT_FALSE(check->isRemoteManagementEnabledTimerActive()) << "the timer exists only while the status is 1";

    clients.helper->setStatus(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->isRemoteManagementEnabledTimerActive(); }, 5000));
    // Closing the guide while at status 1 must stop the timer as well.
    guide.close();
    EXPECT_FALSE(check->isRemoteManagementEnabledTimerActive()) << "a page not on screen follows nothing";
    refreshed.clear();
    clients.helper->setStatus(5);
    // Two rounds of event processing let a queued status change reach the page; no refresh
    // afterwards shows the hidden page stopped observing.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(refreshed.isEmpty()) << "a page not on screen does not observe the status";
}
