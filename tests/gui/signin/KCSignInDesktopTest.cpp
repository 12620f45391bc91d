// The four ways in, as a desktop user takes them, under an X server: the windows driven with
// Qt Test, the real desktop services opening the test browser (the program xdg-open), the
// account client on the fake account service, Google's stand-in on loopback, the password in a
// real Secret Service (gnome-keyring), and the real daemon on a private system bus taking the
// account. Each ends with the account in the shared defaults file, in the keyring and in the
// daemon. Also the code view's paste from the X clipboard and selection.

#include "AppKitVerificationCodeView.h"
#include "HelperToolClient.h"
#include "KCAccountStore.h"
#include "KCAccountTypes.h"
#include "KCAppLog.h"
#include "KCApplicationWindows.h"
#include "KCDaemonOnPrivateBus.h"
#include "KCDaemonVocabulary.h"
#include "KCFakeAccountService.h"
#include "KCFakeOAuthProvider.h"
#include "KCHTTPUtils.h"
#include "KCJsonDefaultsStore.h"
#include "KCMachineConfiguration.h"
#include "KCNotificationCenter.h"
#include "KCPrivateSessionBus.h"
#include "KCRecordingHelperToolClient.h"
#include "KCScreenshots.h"
#include "KCSignInWindows.h"
#include "KCTestAppleCallbackHandler.h"
#include "KCTestApplicationService.h"
#include "KCTestSecretService.h"
#include "KCTestUtils.h"
#include "KCTimerSource.h"
#include "KCUserAccountManager.h"
#include "KCUserKeychainFactory.h"
#include "KCWidgetAlertPresenter.h"
#include "ViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holds a space and a plus sign, so the last check in EmailAndPassword proves the service received
// the password with both characters intact.
const QString Alice = QStringLiteral("alice@example.com");
const QString Password = QStringLiteral("correct horse+battery");

// Skips the test, with the variable's text as the reason, whenever KC_TEST_DESKTOP_PROBLEM is set.
// GTEST_SKIP returns from the enclosing function, so in SetUp none of the later setup runs. The
// do/while(0) wrapper makes the macro one statement, so it can sit under an if without braces.
#define KC_REQUIRE_DESKTOP()                                                                                           \
    do {                                                                                                               \
        if (qEnvironmentVariableIsSet("KC_TEST_DESKTOP_PROBLEM"))                                                      \
            GTEST_SKIP() << qgetenv("KC_TEST_DESKTOP_PROBLEM").toStdString();                                          \
    } while (0)

// True only when the file opened for writing, with any old content truncated, and every byte was
// written. A short write reports false.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Each test gets the whole desktop stack: the keyring on the private session bus, the daemon
// world, the fake account service and OAuth provider, the objects the application composes, and
// the D-Bus application service that receives the scheme's URLs. Members are destroyed in reverse
// order of declaration, so home, declared first, outlives everything that writes into its folder.
class SignInDesktopTest : public ::testing::Test {
protected:
    // Each asynchronous step is awaited before the next object is built on it. The store finishes
    // loading before the account manager is made from it, and the daemon answers init before the
    // windows are installed.
    void SetUp() override
    {
        KC_REQUIRE_DESKTOP();
        KC_REQUIRE_ROOT();
        // A machine without gnome-keyring skips the test rather than failing it.
        if (!KCTestSecretService::isInstalled())
            GTEST_SKIP() << "needs gnome-keyring";
        QString error;
        // A null bus fails the test, and the reason forProcess wrote into error is printed.
        KCPrivateSessionBus *sessionBus = KCPrivateSessionBus::forProcess(&error);
        ASSERT_TRUE(sessionBus) << error.toStdString();
        keyring = std::make_unique<KCTestSecretService>(*sessionBus);
        ASSERT_TRUE(keyring->start()) << keyring->error().toStdString();
        ASSERT_TRUE(world.start({}, &error)) << error.toStdString();
        ASSERT_TRUE(home.isValid());
        // The application log goes to the temporary home folder. Failing assertions print all of
        // it through contentWithMaxSize(-1).
        KCAppLog::setUp({QDir(home.path()).filePath(QStringLiteral("logs")), false});

        ASSERT_TRUE(service.listen());
        ASSERT_TRUE(provider.listen());
        // The account client talks to the fake service. TearDown clears this again, so later tests
        // in the process do not inherit the URL.
        KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
        const QString configFile = QDir(home.path()).filePath(QStringLiteral("daemon.conf"));
        // An INI file that points the service URL at the fake account service and every Google
        // client setting at the fake provider. The configuration loaded from it is handed to the
        // sign-in windows, so the Google flow only ever reaches loopback.
        ASSERT_TRUE(writeFile(configFile, QStringLiteral("[Service]\nBaseURL=%1\n[Application]\nGoogleClientID=%2\nGoogleAuthorizationURL=%3\n"
                                                         "GoogleTokenURL=%4\nGoogleUserInfoURL=%5\n")
                                              .arg(service.baseURL(), provider.clientID, provider.url(KCFakeOAuthProvider::AuthorizationPath).toString(),
                                                   provider.url(KCFakeOAuthProvider::TokenPath).toString(),
                                                   provider.url(KCFakeOAuthProvider::UserInfoPath).toString())
                                              .toUtf8()));
        const auto configuration = KCMachineConfiguration::load(configFile, true, &error, nullptr);
        ASSERT_TRUE(configuration) << error.toStdString();

        // The application as its main() composes it.
        configFolder = QDir(home.path()).filePath(QStringLiteral("config/kovra-connect"));
        ASSERT_TRUE(QDir().mkpath(configFolder));
        // Two stores share one folder but use different domains. expectSignedIn reopens the shared
        // domain from disk to check what was actually written.
        sharedDefaults = std::make_unique<KCJsonDefaultsStore>(configFolder, KCSharedDefaultsDomain);
        standardDefaults = std::make_unique<KCJsonDefaultsStore>(configFolder, KCApplicationDefaultsDomain);
        // The password written here is what expectSignedIn later counts in the keyring started
        // above.
        keychain = KCUserKeychainFactory::createForDesktop();
        store = std::make_unique<KCAccountStore>(*sharedDefaults, *standardDefaults, *keychain);
        bool loaded = false;
        // load completes through its callback. The test waits up to 10 s for it, because the
        // manager below reads the store.
        store->load([&loaded] { loaded = true; });
        ASSERT_TRUE(QTest::qWaitFor([&loaded] { return loaded; }, 10000));
        HelperToolClient::Environment environment(center, *standardDefaults, KCTimerSource::system());
        environment.appVersion = QStringLiteral("3.9.0 (39000)");
        // The listening ports the client reports are fixed at 5900 and 22, so the test does not
        // depend on what runs on the machine.
        environment.services.vncListeningPort = [] { return quint16(5900); };
        environment.services.sshdListeningPort = [] { return quint16(22); };
        daemon = std::make_unique<HelperToolClient>(environment);
        KCAccountDevice device;
        device.macAddress = [] { return QStringLiteral("001A2B3C4D5E"); };
        device.computerName = [] { return QStringLiteral("Kitchen PC"); };
        // The manager takes the daemon client at construction, so the client can only be given the
        // manager afterwards, in the next step.
        accounts = std::make_unique<KCUserAccountManager>(
            KCUserAccountManager::Environment{*store, *daemon, center, KCTimerSource::system(), device, service.baseURL(), &alerts});
        daemon->setAccountManager(accounts.get());
        // An empty optional means no answer has arrived yet, and false means the daemon answered
        // with a failure. The first assertion waits for the answer, and the second requires it to
        // be a success.
        std::optional<bool> fetched;
        daemon->init([&fetched](bool success) { fetched = success; });
        ASSERT_TRUE(QTest::qWaitFor([&fetched] { return fetched.has_value(); }, 30000));
        ASSERT_TRUE(*fetched) << "the daemon answered";

        // Each support request from the windows only increments supportRequests.
        KCSignInWindows::install(windows, {*configuration, [this] { ++supportRequests; }, {}, accounts.get(), &center});
        // The desktop hands the scheme's URLs to the running application over D-Bus.
        appleHandler = std::make_unique<KCTestAppleCallbackHandler>(windows.validateSignIn, *accounts, center);
        // URLs the desktop delivers through the D-Bus Open call are passed straight to the Apple
        // callback handler. URLs that are not Apple callbacks are ignored there.
        application = std::make_unique<KCTestApplicationService>([this](const QList<QUrl> &urls) { appleHandler->open(urls); });
        ASSERT_TRUE(application->start());
        const QString desktopFile = QDir(home.path()).filePath(QStringLiteral("com.fendrel.Kovra-Connect.desktop"));
        // DBusActivatable together with the x-kovraconnect scheme handler is what lets the browser
        // hand the callback to the running application over D-Bus rather than starting a process.
        ASSERT_TRUE(writeFile(desktopFile, "[Desktop Entry]\nType=Application\nName=Kovra Connect\nExec=kovra-connect %u\nDBusActivatable=true\n"
                                           "MimeType=x-scheme-handler/x-kovraconnect;\n"));
        browserLog = QDir(home.path()).filePath(QStringLiteral("browser.jsonl"));
        // The desktop file and the log path reach the test browser only through these environment
        // variables, which TearDown removes.
        qputenv("KC_TEST_BROWSER_HANDLER", QFile::encodeName(desktopFile));
        qputenv("KC_TEST_BROWSER_LOG", QFile::encodeName(browserLog));
        // Clears the recorded alerts, so shown() counts only the alerts of this test.
        KCWidgetAlertPresenter::clearShown();
    }

    void TearDown() override
    {
        // window is a QPointer, so if the test already deleted the window, data() is null and the
        // delete does nothing.
        delete window.data();
        // Destroying the service unregisters its object and bus name.
        application.reset();
        qunsetenv("KC_TEST_BROWSER_HANDLER");
        qunsetenv("KC_TEST_BROWSER_LOG");
        KCHTTPUtils::setAccountServiceBaseURL(QString());
        KCAppLog::tearDown();
    }

    void show(QWidget *made)
    {
        // The window is shown and activated, then waited on until it is active, because QTest key
        // clicks go to the focus widget and would be lost without focus.
        ASSERT_TRUE(made);
        window = made;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the window has the focus";
    }
    // The window counts as closed both when it was deleted (the QPointer is null) and when it was
    // only hidden. The wait gives up after 30 s.
    bool waitUntilClosed() { return QTest::qWaitFor([this] { return window.isNull() || !window->isVisible(); }, 30000); }

    // Asks the daemon through a new recording client and returns the keys of its accounts map.
    // With no reply the map is empty, so the list is empty too.
    QStringList daemonAccounts()
    {
        KCRecordingHelperToolClient client;
        return client.getSettings().value_or(QVariantMap()).value(KCDaemonStatusAccounts).toMap().keys();
    }

    // Signed in everywhere: the shared defaults file, the keyring and the daemon.
    void expectSignedIn(const QString &account, qint64 authType)
    {
        // Polls for up to 30 s until the daemon holds exactly this one account. Any other account,
        // or a second one, keeps the wait going.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemonAccounts() == QStringList{account}; }, 30000))
            << "the daemon holds the account\n" << KCAppLog::contentWithMaxSize(-1).toStdString();
        // A fresh store reads the file from disk, so the check covers what was written, not the
        // in-memory state of sharedDefaults.
        const KCJsonDefaultsStore written(configFolder, KCSharedDefaultsDomain);
        EXPECT_EQ(written.objectForKey(KCCurrentKovraIDKey).toString(), account);
        EXPECT_EQ(written.integerForKey(KCAuthTypeKey), authType);
        // Exactly one item must match both attributes. A password stored twice would give 2.
        EXPECT_EQ(keyring->countItems({{QStringLiteral("user"), account}, {QStringLiteral("server"), KCUserKeychainService}}), 1);
        // Passes only once the daemon world's service has received at least one update request.
        EXPECT_TRUE(world.service().waitForRequests(QStringLiteral("/computer/update.php"), 1)) << "and tells its service about this computer";
    }

    // The browser log has one JSON object per line, and the last line is the latest visit. A
    // missing file returns an empty object. An empty file yields a single empty line that does not
    // parse, so it also gives an empty object, and every value() check then sees an empty string.
    QJsonObject lastBrowserVisit() const
    {
        QFile file(browserLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }

    QTemporaryDir home;
    KCDaemonOnPrivateBus world;
    std::unique_ptr<KCTestSecretService> keyring;
    KCFakeAccountService service;
    KCFakeOAuthProvider provider;
    KCNotificationCenter center;
    KCWidgetAlertPresenter alerts;
    QString configFolder;
    std::unique_ptr<KCJsonDefaultsStore> sharedDefaults;
    std::unique_ptr<KCJsonDefaultsStore> standardDefaults;
    std::unique_ptr<KCUserKeychain> keychain;
    std::unique_ptr<KCAccountStore> store;
    std::unique_ptr<HelperToolClient> daemon;
    std::unique_ptr<KCUserAccountManager> accounts;
    KCApplicationWindows windows;
    std::unique_ptr<KCTestAppleCallbackHandler> appleHandler;
    std::unique_ptr<KCTestApplicationService> application;
    QString browserLog;
    // Becomes null on its own when the widget is deleted, for example when a window deletes itself
    // on closing.
    QPointer<QWidget> window;
    int supportRequests = 0;
};

} // namespace

// The test starts with focus in the e-mail field. Tab must move focus to the password field, and
// Return submits from there.
TEST_F(SignInDesktopTest, EmailAndPassword)
{
    show(windows.emailSignInWindow());
    auto *email = window->findChild<QLineEdit *>(QStringLiteral("email"));
    EXPECT_EQ(QApplication::focusWidget(), email) << "the e-mail field has the focus";
    QTest::keyClicks(email, Alice);
    QTest::keyClick(email, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), Password);
    KCScreenshots::save(window, QStringLiteral("desktop-email-sign-in-window"));
    // Queues the answer to the next alert before submitting. The flow shows exactly one alert,
    // which the check after closing confirms.
    KCWidgetAlertPresenter::answerNextWith({1});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntilClosed()) << KCAppLog::contentWithMaxSize(-1).toStdString();
    EXPECT_EQ(KCWidgetAlertPresenter::shown().size(), 1) << "the two-factor offer";
    expectSignedIn(Alice, KCAuthTypeKovraID);
    // value(0) on an empty request list gives a default request whose field is empty, so a missing
    // request fails the comparison rather than crashing.
    EXPECT_EQ(service.requests(QStringLiteral("/computer/signin.php")).value(0).field(QStringLiteral("password")), Password);
}

TEST_F(SignInDesktopTest, EmailWithACode)
{
    // The two queued replies are answered in order to the two endpoints. After the first one the
    // window must show the verification sheet, as the wait below requires.
    service.queueResponse(QStringLiteral("/computer/signin.php"), KCFakeResponse::json(R"({"statusCode":42})"));
    service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(R"({"statusCode":21,"wants2fa":true})"));
    show(windows.emailSignInWindow());
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("email")), Alice);
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("password")), Password);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
    ViewController *emailWindow = qobject_cast<ViewController *>(window.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return emailWindow->verificationSheet() && emailWindow->verificationSheet()->isVisible(); }, 30000));
    QDialog *sheet = emailWindow->verificationSheet();
    // The code view must hold the keyboard focus, because the digits are typed into whatever
    // widget has focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AppKitVerificationCodeView *>(QApplication::focusWidget()) != nullptr; }, 10000))
        << "the code view takes the keyboard";
    // The six digits are typed in two halves, with a screenshot between them. The service must
    // still receive them as the single vc value 482913.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("482"));
    KCScreenshots::save(sheet, QStringLiteral("desktop-code-sheet"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("913"));
    ASSERT_TRUE(waitUntilClosed()) << KCAppLog::contentWithMaxSize(-1).toStdString();
    EXPECT_EQ(service.requests(QStringLiteral("/computer/signinConfirm.php")).value(0).field(QStringLiteral("vc")), QStringLiteral("482913"));
    expectSignedIn(Alice, KCAuthTypeKovraID);
}

TEST_F(SignInDesktopTest, SignInWithApple)
{
    show(windows.signInWindow());
    KCScreenshots::save(window, QStringLiteral("desktop-sign-in-window"));
    // The click goes through the real desktop services to the test browser. The browser then hands
    // the callback over D-Bus to the application service, and from there to appleHandler.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("appleButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntilClosed()) << KCAppLog::contentWithMaxSize(-1).toStdString();
    const QJsonObject visit = lastBrowserVisit();
    // The visit records the URL the browser opened, the callback it handed off under the
    // x-kovraconnect scheme, and an empty error.
    EXPECT_EQ(visit.value(QStringLiteral("opened")).toString(), service.origin() + QStringLiteral("/auth/apple/start"));
    EXPECT_TRUE(visit.value(QStringLiteral("handedOff")).toString().startsWith(QStringLiteral("x-kovraconnect://auth/apple?")));
    EXPECT_EQ(visit.value(QStringLiteral("error")).toString(), QString());
    // Exactly one callback reached the handler. A duplicate delivery would make this 2.
    EXPECT_EQ(appleHandler->handled(), 1);
    expectSignedIn(service.appleUserID(), KCAuthTypeApple);
}

TEST_F(SignInDesktopTest, SignInWithGoogle)
{
    show(windows.signInWindow());
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("googleButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntilClosed()) << KCAppLog::contentWithMaxSize(-1).toStdString();
    const QJsonObject visit = lastBrowserVisit();
    // Only the prefix is compared, because the opened authorization URL also carries its query.
    EXPECT_TRUE(visit.value(QStringLiteral("opened")).toString().startsWith(provider.url(KCFakeOAuthProvider::AuthorizationPath).toString()));
    EXPECT_EQ(visit.value(QStringLiteral("status")).toInt(), 200) << "the browser shows our page from the loopback listener";
    EXPECT_TRUE(provider.problems().isEmpty()) << provider.problems().join(QLatin1Char('\n')).toStdString();
    expectSignedIn(provider.subject, KCAuthTypeGoogle);
}

namespace {

// The code view under X11, with the desktop's clipboard and selection.
class CodeViewOnDesktopTest : public ::testing::Test {
protected:
    // The code check records every code the view submits and reports each one as wrong through
    // done(false).
    void SetUp() override
    {
        KC_REQUIRE_DESKTOP();
        view = std::make_unique<AppKitVerificationCodeView>(
            QStringLiteral("alice@example.com"), [this](const QString &code, std::function<void(bool)> done) {
                checks.append(code);
                done(false);
            },
            [] {}, [] {}, [] {});
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // qWaitFor without a timeout waits for up to 5 s.
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); })) << "the view asks for the keyboard when it appears";
    }
    std::unique_ptr<AppKitVerificationCodeView> view;
    QStringList checks;
};

} // namespace

// Three paste paths each submit one code: Ctrl+V and Shift+Insert both paste the clipboard, so
// 135790 appears twice, and a middle click pastes the X selection. The final paste of 12 456
// produces no fourth entry, so text with a space reaches no check.
TEST_F(CodeViewOnDesktopTest, PastesFromTheClipboardAndTheSelection)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("135790"));
    // The test waits until the clipboard reads back the new text before pasting, so the paste
    // cannot pick up an older value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == QStringLiteral("135790"); }));
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Insert, Qt::ShiftModifier);
    // X11 has a separate selection buffer. Without it the middle-click step would mean nothing, so
    // the test stops here.
    ASSERT_TRUE(clipboard->supportsSelection());
    clipboard->setText(QStringLiteral("+24680"), QClipboard::Selection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->text(QClipboard::Selection) == QStringLiteral("+24680"); }));
    QTest::mouseClick(view.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
    clipboard->setText(QStringLiteral("12 456"));
    QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(checks, (QStringList{QStringLiteral("135790"), QStringLiteral("135790"), QStringLiteral("+24680")}));
}
