// The welcome guide and Preferences as a person meets them on a first run: their real windows on
// an X server of the test's own, against the real daemon on a private system bus. The account
// client signs in at the fake account service; the daemon, in a network namespace of its own with
// its fake service beside it, finds no router there (the router lab's test maps for real).

#include "AdvancedPreferencesViewController.h"
#include "EditingSecureTextField.h"
#include "FKWelcomeGuidePageController.h"
#include "FKWelcomeGuideWindowController.h"
#include "GeneralPreferencesViewController.h"
#include "KCAppLog.h"
#include "KCDaemonVocabulary.h"
#include "KCGuideWithDaemon.h"
#include "KCGuideWindows.h"
#include "KCPasswordPrompt.h"
#include "KCGuideScreenshot.h"
#include "KCWidgetAlertPresenter.h"
#include "PreferencesViewController.h"
#include "PreferencesWindowController.h"
#include "WelcomeCheckViewController.h"
#include "WelcomeServicesViewController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using GuideWithDaemon = KCGuideWithDaemon;

// The temporary stand-in of the sign-in page (its own window's tests show the real one).
FKWelcomeGuideViewController *signInStandIn()
{
    // Only its object name is set, so the guide's second page asks nothing; the tests sign in
    // through the fixture's signIn instead.
    auto *page = new FKWelcomeGuideViewController;
    page->setObjectName(QStringLiteral("SignIn"));
    return page;
}

void click(QAbstractButton *button)
{
    // A mouse event at the button rather than a direct call, so the button reacts as it would to a
    // user.
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Walks the pages by index, 0 to 5, checking at each which of Back, Continue and Done the page
// offers before moving on.
TEST_F(GuideWithDaemon, AFirstRunGoesThroughTheWholeGuide)
{
    startDaemon(false);
    std::unique_ptr<FKWelcomeGuideWindowController> guide(KCGuideWindows::makeWelcomeGuide(clients->environment(), signInStandIn()));
    FKWelcomeGuidePageController &pages = *guide->pageController();
    int completions = 0;
    // Only calls with done set to true are counted; the end of the test requires exactly one.
    guide->showWindow([&](bool done) { completions += done ? 1 : 0; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guide.get()));

    // The welcome page.
    EXPECT_EQ(pages.selectedIndex(), 0);
    EXPECT_FALSE(pages.canGoBack());
    EXPECT_TRUE(pages.canContinue());
    EXPECT_FALSE(pages.disableContinueButton());
    click(pages.contiueButton());

    // The sign-in page.
    ASSERT_EQ(pages.selectedIndex(), 1);
    EXPECT_TRUE(pages.canGoBack());
    EXPECT_TRUE(pages.canContinue());
    signIn();
    click(pages.contiueButton());

    // The services page: Continue waits for a VNC server.
    ASSERT_EQ(pages.selectedIndex(), 2);
    auto *services = qobject_cast<WelcomeServicesViewController *>(pages.selectedViewController());
    ASSERT_TRUE(services);
    QSignalSpy checked(services, &WelcomeServicesViewController::servicesChecked);
    // The disabled Continue is asserted only after the page's first services check has reported,
    // so the first answer is known to be in.
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_TRUE(pages.disableContinueButton());
    EXPECT_FALSE(pages.contiueButton()->isEnabled());
    // A click on the disabled Continue must leave the guide on page 2.
    click(pages.contiueButton());
    EXPECT_EQ(pages.selectedIndex(), 2);
    // Continue is enabled only once the page's repeated checks see the fake VNC server listening.
    ASSERT_TRUE(clients->vncServer.listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages.disableContinueButton(); }, 5000));
    EXPECT_TRUE(pages.contiueButton()->isEnabled());
    click(pages.contiueButton());

    // The status check page shows what the daemon says: no router in its namespace.
    ASSERT_EQ(pages.selectedIndex(), 3);
    auto *check = qobject_cast<WelcomeCheckViewController *>(pages.selectedViewController());
    ASSERT_TRUE(check);
    // Polls for up to 60 s until the daemon's status is none of 0, 2 and 3, and the page shows
    // that same status with the text of its row for that status.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 status = clients->helper->status();
            return status != 0 && status != 2 && status != 3 && check->portMappingStatus() == status
                && check->serviceStatus() == qtTrId(WelcomeCheckViewController::rowForStatus(status).key);
        },
        60000))
        << "status " << clients->helper->status();
    EXPECT_FALSE(check->isServiceUpAndRunning());
    // The expected icon follows the status the daemon settled on: 8 gives the warning icon, any
    // other value the disabled one.
    EXPECT_EQ(check->serviceStatusIcon(), clients->helper->status() == 8 ? QStringLiteral("warning-large") : QStringLiteral("disabled-large"));
    EXPECT_FALSE(pages.canContinue());
    EXPECT_TRUE(pages.doneButton()->isVisible());
    EXPECT_FALSE(KCGuideScreenshot::save(guide.get(), QStringLiteral("guide-4-status-with-daemon")).isEmpty());

    // The user forwards the port by hand and says so in Preferences: the computer is reachable.
    auto preferences = openPreferences();
    AdvancedPreferencesViewController *advanced = preferences->contentViewController()->advanced();
    // Index 1 is shown before the advanced controls are clicked.
    preferences->contentViewController()->setCurrentIndex(1);
    click(advanced->manualRadioButton());
    advanced->customAddressField()->setFocus();
    QTest::keyClicks(advanced->customAddressField(), QStringLiteral("203.0.113.5"));
    // Closing succeeds because the address is public; the page then waits for status 10 with the
    // service running.
    EXPECT_TRUE(preferences->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->portMappingStatus() == 10 && check->isServiceUpAndRunning(); }, 60000))
        << "status " << clients->helper->status();
    EXPECT_EQ(check->serviceStatusIcon(), QStringLiteral("enabled-large"));
    EXPECT_TRUE(pages.canContinue());
    click(pages.contiueButton());

    ASSERT_EQ(pages.selectedIndex(), 4);
    EXPECT_TRUE(pages.canContinue());
    click(pages.contiueButton());
    ASSERT_EQ(pages.selectedIndex(), 5);
    EXPECT_TRUE(pages.canGoBack());
    EXPECT_FALSE(pages.contiueButton()->isVisible());
    ASSERT_TRUE(pages.doneButton()->isVisible());
    click(pages.doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 5000));
    EXPECT_FALSE(guide->isVisible());
    EXPECT_EQ(pages.selectedIndex(), 0) << "the guide starts over next time";
    // Lets queued events run, so a second completion, had one been queued, would now be counted.
    QTest::qWait(0);
    EXPECT_EQ(completions, 1);
}

// Counts userSettingsSent emissions. A toggle undone before the tab is left sends nothing, a real
// change sends once when its tab is left or the window closes, and revisiting unchanged tabs adds
// nothing.
TEST_F(GuideWithDaemon, PreferencesSendEachChangeOnceAndKovractlSeesManualModeAndBack)
{
    startDaemon(false);
    signIn();
    QSignalSpy sent(clients->helper.get(), &HelperToolClient::userSettingsSent);
    auto preferences = openPreferences();
    PreferencesViewController &tabs = *preferences->contentViewController();
    GeneralPreferencesViewController *general = tabs.general();
    AdvancedPreferencesViewController *advanced = tabs.advanced();
    auto *secureShell = general->findChild<QCheckBox *>(QStringLiteral("useSecureConnectionBox"));
    auto *awake = general->findChild<QCheckBox *>(QStringLiteral("preventSleepBox"));
    ASSERT_TRUE(secureShell && awake);
    EXPECT_FALSE(secureShell->isChecked());
    EXPECT_FALSE(awake->isChecked());

    // On and off again before the tab goes: nothing to send.
    click(secureShell);
    click(secureShell);
    tabs.setCurrentIndex(1);
    tabs.setCurrentIndex(0);
    // Keep awake: sent when the tab goes, once.
    click(awake);
    tabs.setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() == 1; }, 30000));
    // The first argument of the send and the value the daemon stored both show keep-awake turned
    // on.
    EXPECT_TRUE(sent.first().at(0).toBool());
    EXPECT_TRUE(daemonSettings().value(KCDaemonSettingsPreventSleep).toBool());
    tabs.setCurrentIndex(0);
    tabs.setCurrentIndex(1);
    // Automatic while the daemon is automatic: nothing to send.
    click(advanced->automaticRadioButton());
    tabs.setCurrentIndex(0);
    tabs.setCurrentIndex(1);

    // Manual, with a URL for the address: its host is what the daemon gets.
    click(advanced->manualRadioButton());
    advanced->customAddressField()->setFocus();
    QTest::keyClicks(advanced->customAddressField(), QStringLiteral("https://203.0.113.5:8443/remote"));
    advanced->customPortField()->setFocus();
    QTest::keyClicks(advanced->customPortField(), QStringLiteral("40022"));
    EXPECT_TRUE(preferences->close());
    // One send carries mode, address and port together, taking the count from 1 to 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() == 2; }, 30000));
    // The field itself now shows the host, not the URL that was typed.
    EXPECT_EQ(advanced->customAddressField()->text(), QStringLiteral("203.0.113.5"));
    QVariantMap settings = daemonSettings();
    // The stored mode reads 1 after manual is chosen and 2 after automatic at the end; the test
    // checks only these values.
    EXPECT_EQ(settings.value(KCDaemonSettingsManualMode).toLongLong(), 1);
    EXPECT_EQ(settings.value(KCDaemonSettingsCustomAddress).toString(), QStringLiteral("203.0.113.5"));
    EXPECT_EQ(settings.value(KCDaemonSettingsCustomPort).toLongLong(), 40022);
    QString status = kovractlStatus();
    EXPECT_TRUE(status.contains(QStringLiteral("manual (the port is forwarded on the router by hand)"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("203.0.113.5"))) << status.toStdString();

    // A new window shows the daemon's settings; back to automatic.
    preferences = openPreferences();
    advanced = preferences->contentViewController()->advanced();
    EXPECT_TRUE(advanced->manualRadioButton()->isChecked());
    EXPECT_EQ(advanced->customAddressField()->text(), QStringLiteral("203.0.113.5"));
    EXPECT_EQ(advanced->customPortField()->text(), QStringLiteral("40022"));
    preferences->contentViewController()->setCurrentIndex(1);
    click(advanced->automaticRadioButton());
    // The port field is hidden as soon as automatic is chosen, before the window closes.
    EXPECT_FALSE(advanced->customPortField()->isVisible());
    EXPECT_TRUE(preferences->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() == 3; }, 30000));
    EXPECT_EQ(daemonSettings().value(KCDaemonSettingsManualMode).toLongLong(), 2);
    status = kovractlStatus();
    EXPECT_TRUE(status.contains(QStringLiteral("automatic (the daemon forwards the port on the router)"))) << status.toStdString();
    // Lets queued events run, so a late duplicate send would show in the count.
    QTest::qWait(0);
    EXPECT_EQ(sent.count(), 3) << "nothing was sent twice";
}

// A private address is refused both on close and on Return. Each alert is answered in advance by
// script, and nothing is sent until a public address lets the window close.
TEST_F(GuideWithDaemon, APrivateAddressKeepsPreferencesOpenAndNeverReachesTheDaemon)
{
    startDaemon(false);
    signIn();
    QSignalSpy sent(clients->helper.get(), &HelperToolClient::userSettingsSent);
    auto preferences = openPreferences();
    AdvancedPreferencesViewController *advanced = preferences->contentViewController()->advanced();
    preferences->contentViewController()->setCurrentIndex(1);
    click(advanced->manualRadioButton());
    QLineEdit *address = advanced->customAddressField();
    address->setFocus();
    QTest::keyClicks(address, QStringLiteral("192.168.1.20"));

    // Scripts the answer, button 0, for the next alert.
    KCWidgetAlertPresenter::answerNextWith({0});
    // close returns false and the window stays open, because the private address blocks it.
    EXPECT_FALSE(preferences->close());
    EXPECT_TRUE(preferences->isVisible());
    ASSERT_EQ(KCWidgetAlertPresenter::shown().size(), 1);
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().title, qtTrId("STR_INCORRECT_CUST_ADDR_MSG"));
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().text, qtTrId("STR_INCORRECT_PRIVATE_CUST_ADDR_INFO"));
    // Waits for the alert to go before the window is used again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return noAlertOpen(preferences.get()); }, 5000));
    EXPECT_EQ(address->text(), QStringLiteral("192.168.1.20")) << "closing leaves the address to be corrected";

    // Return ends the editing: the address is refused, emptied and has the focus again.
    preferences->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preferences.get()));
    address->setFocus();
    KCWidgetAlertPresenter::answerNextWith({0});
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(KCWidgetAlertPresenter::shown().size(), 2);
    // Unlike closing, Return also empties the field, which made a second alert.
    EXPECT_TRUE(address->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return noAlertOpen(preferences.get()); }, 5000));
    EXPECT_TRUE(sent.isEmpty());
    // Nothing was sent, and the daemon still holds the same mode value as before.
    EXPECT_EQ(daemonSettings().value(KCDaemonSettingsManualMode).toLongLong(), 2);

    // The field is empty now, so the typed text is the whole address. A public IPv6 address closes
    // the window with no new alert, the count staying at 2.
    QTest::keyClicks(address, QStringLiteral("2001:db8::1"));
    EXPECT_TRUE(preferences->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() == 1; }, 30000));
    EXPECT_EQ(daemonSettings().value(KCDaemonSettingsCustomAddress).toString(), QStringLiteral("2001:db8::1"));
    EXPECT_EQ(KCWidgetAlertPresenter::shown().size(), 2);
}

TEST_F(GuideWithDaemon, TheTwoFactorSwitchAsksForThePasswordAndTurnsBackWhenItFails)
{
    startDaemon(false);
    signIn();
    // update2FA.php is scripted to answer status 46 with wants2fa true, the answer this test
    // treats as success.
    service.setResponse(QStringLiteral("/2FA/update2FA.php"), KCFakeResponse::json(R"({"statusCode": 46, "wants2fa": true})"));
    auto preferences = openPreferences();
    GeneralPreferencesViewController *general = preferences->contentViewController()->general();
    auto *box = general->findChild<QCheckBox *>(QStringLiteral("twoFactorBox"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(general->canUse2FA());
    // The box becomes usable only after the account's two-factor state has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isEnabled(); }, 10000));
    EXPECT_FALSE(box->isChecked());
    const auto twoFactorRequests = [&] { return service.requests(QStringLiteral("/2FA/update2FA.php")); };

    // A wrong password, then, trying again, the right one.
    click(box);
    QPointer<KCPasswordPrompt> prompt = shownPrompt(general);
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(box->isEnabled()) << "one change at a time";
    QTest::keyClicks(prompt->passwordField(), QStringLiteral("wrong"));
    // Answer 0 picks the first button, Try Again, so a new prompt replaces the old one. The
    // QPointer still holds the first prompt, which is how the wait below tells them apart.
    KCWidgetAlertPresenter::answerNextWith({0});
    click(prompt->okButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return general->passwordPrompt() && general->passwordPrompt() != prompt; }, 5000));
    ASSERT_EQ(KCWidgetAlertPresenter::shown().size(), 1);
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().title, qtTrId("STR_OPERATION_FAILED"));
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().text, qtTrId("STR_INVALID_PASSWORD"));
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().buttons, (QStringList{qtTrId("STR_TRY_AGAIN_BUTTON"), qtTrId("STR_CANCEL_BUTTON")}));
    EXPECT_TRUE(twoFactorRequests().isEmpty()) << "a wrong password asks the service nothing";
    prompt = shownPrompt(general);
    ASSERT_TRUE(prompt);
    QSignalSpy ended(general, &GeneralPreferencesViewController::twoFactorChangeEnded);
    // Password is the fixture's account password, the right one this time.
    QTest::keyClicks(prompt->passwordField(), Password);
    click(prompt->okButton());
    ASSERT_TRUE(ended.wait(30000));
    // twoFactorChangeEnded carries true, the box is checked and enabled again, and exactly one
    // request went out with wants2fa "1".
    EXPECT_TRUE(ended.first().at(0).toBool());
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    ASSERT_EQ(twoFactorRequests().size(), 1);
    EXPECT_EQ(twoFactorRequests().first().field(QStringLiteral("wants2fa")), QStringLiteral("1"));

    // Turning it off, cancelled at the password: the box turns back, the service hears nothing.
    ended.clear();
    click(box);
    ASSERT_TRUE(shownPrompt(general));
    // Cancel ends the change at once: the count is 1 without any wait, and the box stays checked.
    click(general->passwordPrompt()->cancelButton());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(twoFactorRequests().size(), 1);

    // The service refuses: the failure alert, cancelled, turns the box back.
    service.setResponse(QStringLiteral("/2FA/update2FA.php"), KCFakeResponse::json(R"({"statusCode": 20})"));
    ended.clear();
    KCWidgetAlertPresenter::clearShown();
    click(box);
    ASSERT_TRUE(shownPrompt(general));
    QTest::keyClicks(general->passwordPrompt()->passwordField(), Password);
    // Answer 1 picks Cancel on the failure alert. The request still went out, so there are 2, and
    // the box stays checked; only the alert's title is fixed, its text must just not be empty.
    KCWidgetAlertPresenter::answerNextWith({1});
    click(general->passwordPrompt()->okButton());
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(twoFactorRequests().size(), 2);
    ASSERT_EQ(KCWidgetAlertPresenter::shown().size(), 1);
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().title, qtTrId("STR_OPERATION_FAILED"));
    EXPECT_FALSE(KCWidgetAlertPresenter::shown().first().text.isEmpty());
    preferences->close();
}

TEST_F(GuideWithDaemon, WhenTheDaemonGoesPreferencesKeepTheirValuesAndCloseAtOnce)
{
    startDaemon(false);
    auto preferences = openPreferences();
    // The daemon is ended with SIGTERM, and the test waits until it has exited before touching
    // either window.
    world.daemon().sendSignal(SIGTERM);
    ASSERT_TRUE(world.daemon().waitForExit(30000));

    // A change to send, and a window made while the daemon is gone.
    click(preferences->contentViewController()->general()->findChild<QCheckBox *>(QStringLiteral("preventSleepBox")));
    // WA_DeleteOnClose is turned off because the unique_ptr owns this window, so close() only
    // hides it.
    auto second = std::make_unique<PreferencesWindowController>(clients->environment());
    second->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy loaded(second->contentViewController()->general(), &GeneralPreferencesViewController::settingsLoaded);
    second->show();
    ASSERT_TRUE(loaded.wait(30000));
    // settingsLoaded reports false for the failed load; the app log records the error, and the
    // advanced tab's mode stays notLoaded.
    EXPECT_FALSE(loaded.first().at(0).toBool());
    EXPECT_TRUE(KCAppLog::contentWithMaxSize(-1).contains(QStringLiteral("ERROR: Couldn't update settings in the preferences window!")));
    EXPECT_EQ(second->contentViewController()->advanced()->portMappingMode(), AdvancedPreferencesViewController::notLoaded);

    // Both windows must close in under a second, even with a change pending and no daemon to send
    // it to.
    QElapsedTimer closing;
    closing.start();
    EXPECT_TRUE(preferences->close());
    EXPECT_TRUE(second->close());
    EXPECT_LT(closing.elapsed(), 1000) << "closing waits for nobody";
}
