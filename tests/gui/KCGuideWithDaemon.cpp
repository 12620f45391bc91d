/*
 * Fixture for the guide tests against the real daemon, and it skips unless run as root. SetUp
 * sends logs to a temporary directory and starts the fake account service, whose URL the HTTP
 * utilities then use. A test calls startDaemon() before anything else that needs the clients.
 * signIn(), daemonSettings(), kovractlStatus() and openPreferences() all depend on it. TearDown
 * destroys the clients before logging is torn down and the URL is cleared.
 */
#include "KCGuideWithDaemon.h"

#include "AdvancedPreferencesViewController.h"
#include "GeneralPreferencesViewController.h"
#include "KCAppLog.h"
#include "KCDaemonVocabulary.h"
#include "KCHTTPUtils.h"
#include "KCPasswordPrompt.h"
#include "KCRecordingHelperToolClient.h"
#include "KCTestUtils.h"
#include "KCWidgetAlertPresenter.h"
#include "PreferencesViewController.h"
#include "PreferencesWindowController.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

const QString KCGuideWithDaemon::Alice = QStringLiteral("alice@example.com");
const QString KCGuideWithDaemon::Password = QStringLiteral("correct horse & battery");

void KCGuideWithDaemon::SetUp()
{
    KC_REQUIRE_ROOT();
    ASSERT_TRUE(logs.isValid());
    KCAppLog::setUp({logs.path(), false});
    KCWidgetAlertPresenter::clearShown();
    ASSERT_TRUE(service.listen());
    KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
}

void KCGuideWithDaemon::TearDown()
{
    clients.reset();
    KCAppLog::tearDown();
    KCHTTPUtils::setAccountServiceBaseURL(QString());
}

void KCGuideWithDaemon::startDaemon(bool inRouterLab)
{
    QString error;
    // The network namespace flag follows inRouterLab, so the lab's daemon shares the test's
    // namespace.
    ASSERT_TRUE(world.start({.polkit = false, .logind = false, .inCurrentNetworkNamespace = inRouterLab}, &error)) << error.toStdString();
    // The clients are built only after the daemon is up, because init() below must reach it.
    clients = std::make_unique<KCGuideTestClients>(service.baseURL());
    std::optional<bool> fetched;
    clients->helper->init([&](bool success) { fetched = success; });
    // The helper's callback fires after the settings have been fetched; the wait lasts up to 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched.has_value(); }, 30000));
    ASSERT_TRUE(*fetched);
}

void KCGuideWithDaemon::signIn()
{
    // The spy exists before signIn(), so a hand-over signal sent during the sign-in is not missed;
    // the check below then reads the count before it waits.
    QSignalSpy handedOver(clients->helper.get(), &HelperToolClient::helperToolSignInFinished);
    std::optional<bool> signedIn;
    clients->accounts->signIn(Alice, Password, [&](bool success, qint64, const std::optional<KCError> &, const auto &) { signedIn = success; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedIn.has_value(); }, 30000));
    ASSERT_TRUE(*signedIn);
    ASSERT_TRUE(handedOver.count() > 0 || handedOver.wait(30000));
    ASSERT_TRUE(handedOver.first().at(0).toBool());
}

QVariantMap KCGuideWithDaemon::daemonSettings()
{
    KCRecordingHelperToolClient daemon;
    // A separate recording client reads the settings directly; a failed read gives an empty map.
    return daemon.getSettings().value_or(QVariantMap()).value(KCDaemonStatusSettings).toMap();
}

QString KCGuideWithDaemon::kovractlStatus()
{
    const auto process
        = world.startInNamespace(QStringLiteral(KC_KOVRACTL), {QStringLiteral("--config"), world.configFile(), QStringLiteral("status")});
    // An empty string stands for a process that did not start or did not exit within 60 s.
    if (!process || !process->waitForExit(std::chrono::seconds(60)))
        return {};
    return process->lines().join(QLatin1Char('\n'));
}

std::unique_ptr<PreferencesWindowController> KCGuideWithDaemon::openPreferences()
{
    auto window = std::make_unique<PreferencesWindowController>(clients->environment());
    // The unique_ptr owns the window, so closing it must not delete it as well.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy generalLoaded(window->contentViewController()->general(), &GeneralPreferencesViewController::settingsLoaded);
    QSignalSpy advancedLoaded(window->contentViewController()->advanced(), &AdvancedPreferencesViewController::settingsLoaded);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !generalLoaded.isEmpty() && !advancedLoaded.isEmpty(); }, 30000));
    // value(0) gives an empty QVariant when nothing was emitted, so a tab that never loaded reads
    // as false here.
    EXPECT_TRUE(generalLoaded.value(0).value(0).toBool());
    EXPECT_TRUE(advancedLoaded.value(0).value(0).toBool());
    return window;
}

bool KCGuideWithDaemon::noAlertOpen(QWidget *window)
{
    return window->findChildren<QMessageBox *>().isEmpty();
}

KCPasswordPrompt *KCGuideWithDaemon::shownPrompt(GeneralPreferencesViewController *general)
{
    KCPasswordPrompt *prompt = general->passwordPrompt();
    // Null when no prompt exists or it is not exposed within qWaitForWindowExposed's default time.
    return prompt && QTest::qWaitForWindowExposed(prompt) ? prompt : nullptr;
}
