// The sign-in window: its three ways in, what closes it, what it shows when a sign-in fails, and
// the Apple and Google sign-ins through the test browser.

#include "KCAccountTypes.h"
#include "KCGoogleSignInError.h"
#include "KCSignInScreens.h"
#include "KCSignInTestWorld.h"
#include "SignInView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh world and a shown view. The view deletes itself when closed, and the
// QPointer then becomes null, so TearDown deletes only a view that is still alive.
class SignInViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = new SignInView(world.context());
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    void TearDown() override { delete view.data(); }

    QPushButton *button(const char *name) const { return view->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QLabel *label(const char *name) const { return view->findChild<QLabel *>(QString::fromLatin1(name)); }
    // Closed means either deleted by WA_DeleteOnClose, so the pointer is null, or merely hidden.
    bool closed() const { return view.isNull() || !view->isVisible(); }
    bool waitUntilClosed() const { return QTest::qWaitFor([this] { return closed(); }, 20000); }

    KCSignInTestWorld world;
    QPointer<SignInView> view;
};

} // namespace

TEST_F(SignInViewTest, TheWindowOffersTheThreeWaysInWithTextsNotKeys)
{
    EXPECT_EQ(view->windowTitle(), qtTrId("SIGN_IN_TITLE"));
    for (const char *name : {"appleButton", "googleButton", "emailButton"}) {
        ASSERT_TRUE(button(name)) << name;
        EXPECT_TRUE(button(name)->isVisible()) << name;
        EXPECT_FALSE(button(name)->icon().isNull()) << name;
        // A label still starting with STR_ would mean a localisation key reached the screen
        // instead of its text.
        EXPECT_FALSE(button(name)->text().startsWith(QStringLiteral("STR_"))) << name;
    }
    EXPECT_EQ(label("titleLabel")->text(), QStringLiteral("Kovra Connect"));
    EXPECT_FALSE(label("noteLabel")->text().contains(QStringLiteral("STR_")));
    EXPECT_FALSE(label("errorLabel")->isVisible());
    EXPECT_FALSE(label("iconLabel")->pixmap().isNull());
    EXPECT_EQ(view->width(), 480) << "the column of 320 with its margins";
    KCSignInScreens::saveLightAndDark(view, QStringLiteral("sign-in-window"));

    // Without a Google client on this machine there is no Google button.
    KCGoogleSignIn noGoogle(KCGoogleSignIn::Environment{KCGoogleSignIn::Configuration{}, {}});
    // An empty Google configuration hides the Google button. isVisibleTo checks this without
    // showing the second window.
    SignInView without({*world.accounts, world.center, *world.apple, noGoogle, {}, {}, {}, {}});
    EXPECT_FALSE(without.findChild<QPushButton *>(QStringLiteral("googleButton"))->isVisibleTo(&without));
}

TEST_F(SignInViewTest, TheEmailButtonClosesTheWindowBeforeAskingForTheEmailWindow)
{
    bool closedWhenAsked = false;
    int asked = 0;
    // The handler records whether the view was already closed at the moment the request arrives.
    // This proves the order: close first, then ask.
    QObject::connect(&world.center, &KCNotificationCenter::openSignInWithEmailWindow, [&] {
        ++asked;
        closedWhenAsked = closed();
    });
    QTest::mouseClick(button("emailButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }));
    EXPECT_TRUE(closedWhenAsked);
}

// Only a signed-in notification whose auth type is the integer 2 or 3 closes the window. The text
// "2", a missing type and type 1 leave it open.
TEST_F(SignInViewTest, OnlyAPartnerSignInClosesTheWindow)
{
    const struct {
        const char *name;
        QVariantMap defaults;
        bool closes;
    } cases[] = {
        {"e-mail", {{KCAuthTypeKey, qint64(1)}}, false},
        {"no kind", {{KCCurrentKovraIDKey, QStringLiteral("x")}}, false},
        {"kind as text", {{KCAuthTypeKey, QStringLiteral("2")}}, false},
        {"Apple", {{KCAuthTypeKey, qint64(2)}}, true},
        {"Google", {{KCAuthTypeKey, qint64(3)}}, true},
    };
    for (const auto &c : cases) {
        // A case that closed the window deleted it, so the next case builds a new one. Here the
        // Apple case closes the view and the Google case then runs on a fresh view.
        if (!view) {
            view = new SignInView(world.context());
            view->setAttribute(Qt::WA_DeleteOnClose);
            view->show();
        }
        world.center.postUserAccountManagerSettingsChanged({{KCSignedInKey, true}, {KCDefaultsKey, c.defaults}});
        QCoreApplication::processEvents();
        EXPECT_EQ(closed(), c.closes) << c.name;
    }
}

// An error is shown only when success is false and an errorMessage is present. Notifications
// missing either are logged as incomplete, and none of the cases closes the window. Only the final
// notification, with success true, closes it.
TEST_F(SignInViewTest, TheAppleFinishedNotificationShowsItsErrorOrClosesTheWindow)
{
    const struct {
        const char *name;
        QVariantMap userInfo;
        std::optional<QString> error;
        const char *logged;
    } cases[] = {
        {"failed", {{QStringLiteral("success"), false}, {QStringLiteral("errorMessage"), QStringLiteral("Wrong e-mail address or password.")}},
         QStringLiteral("Wrong e-mail address or password."), nullptr},
        {"no message", {{QStringLiteral("success"), false}}, std::nullopt, "SIWAG: Incomplete notification: {\"success\":false}"},
        {"success as text", {{QStringLiteral("success"), QStringLiteral("yes")}, {QStringLiteral("errorMessage"), QString()}}, std::nullopt,
         "SIWAG: Incomplete notification: "},
        {"nothing", {}, std::nullopt, "SIWAG: Incomplete notification: {}"},
    };
    for (const auto &c : cases) {
        // Clears any error from the previous case, so each case's expected error comes from its
        // own notification.
        view->setErrorMessage(std::nullopt);
        world.center.postSignInWithAppleFinished(c.userInfo);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->errorMessage(), c.error) << c.name;
        EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("errorLabel"))->isVisible(), c.error.has_value()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(world.log().contains(QString::fromUtf8(c.logged))) << c.name;
        }
        EXPECT_FALSE(closed()) << c.name;
    }
    world.center.postSignInWithAppleFinished(cases[0].userInfo);
    QCoreApplication::processEvents();
    KCSignInScreens::saveLightAndDark(view, QStringLiteral("sign-in-window-error"));
    world.center.postSignInWithAppleFinished({{QStringLiteral("success"), true}, {QStringLiteral("errorMessage"), QString()}});
    EXPECT_TRUE(waitUntilClosed());
}

TEST_F(SignInViewTest, ContinueWithAppleSignsInThroughTheBrowserAndTheValidatedCallback)
{
    QTest::mouseClick(button("appleButton"), Qt::LeftButton);
    // Exactly one URL is opened, synchronously, by the time the click returns.
    ASSERT_EQ(world.opened.size(), 1);
    EXPECT_EQ(world.opened.first(), QUrl(world.service.origin() + QStringLiteral("/auth/apple/start")));
    EXPECT_TRUE(label("browserLabel")->isVisible()) << "the window says where the sign-in goes on";
    ASSERT_TRUE(waitUntilClosed()) << world.log().toStdString();

    const QString user = world.service.appleUserID();
    EXPECT_EQ(world.sharedDefaults.objectForKey(KCCurrentKovraIDKey).toString(), user);
    EXPECT_EQ(world.sharedDefaults.integerForKey(KCAuthTypeKey), KCAuthTypeApple);
    // The stored password is the Apple user id with .apple.com appended, and the partner request
    // carries at=2.
    EXPECT_EQ(world.keychain.passwords().value(user), user + QStringLiteral(".apple.com"));
    const auto partner = world.service.requests(QStringLiteral("/computer/signinwpartner.php"));
    ASSERT_EQ(partner.size(), 1);
    EXPECT_EQ(partner.first().field(QStringLiteral("at")), QStringLiteral("2"));
}

TEST_F(SignInViewTest, AnAppleSignInTheServiceRefusesShowsWhy)
{
    // The queued reply answers the partner sign-in, so the browser flow completes but the service
    // refuses the account.
    world.service.queueResponse(QStringLiteral("/computer/signinwpartner.php"), KCFakeResponse::json(R"({"statusCode":19})"));
    QTest::mouseClick(button("appleButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->errorMessage().has_value(); }, 20000)) << world.log().toStdString();
    EXPECT_EQ(view->errorMessage(), qtTrId("ERROR_WRONG_KOVRA_ID_OR_PASSWORD"));
    EXPECT_FALSE(label("browserLabel")->isVisible());
    EXPECT_FALSE(world.accounts->isSignedIn());
    // The refusal leaves nothing behind: no sign-in and no password in the keychain.
    EXPECT_TRUE(world.keychain.passwords().isEmpty()) << "nothing half signed in";
}

TEST_F(SignInViewTest, ABrowserThatDoesNotOpenIsSaid)
{
    // An opener that reports failure makes the Apple sign-in fail immediately. The error is set
    // synchronously, with no waiting.
    KCSignInWithApple noBrowser({QUrl(world.service.origin()), [](const QUrl &) { return false; }});
    SignInView view2({*world.accounts, world.center, noBrowser, *world.google, {}, {}, {}, {}});
    view2.signInWithApple();
    EXPECT_EQ(view2.errorMessage(), qtTrId("STR_BROWSER_NOT_OPENED"));
}

TEST_F(SignInViewTest, ContinueWithGoogleSignsInWithTheUsersGoogleIdentifier)
{
    QTest::mouseClick(button("googleButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilClosed()) << world.log().toStdString();
    EXPECT_EQ(world.sharedDefaults.objectForKey(KCCurrentKovraIDKey).toString(), world.provider.subject);
    EXPECT_EQ(world.sharedDefaults.integerForKey(KCAuthTypeKey), KCAuthTypeGoogle);
    // The Google subject becomes the account, and the stored password is the subject with
    // .google.com appended.
    EXPECT_EQ(world.keychain.passwords().value(world.provider.subject), world.provider.subject + QStringLiteral(".google.com"));
    EXPECT_TRUE(world.log().contains(QStringLiteral("SIWAG: Sign in with Google success: ") + world.provider.subject));
    EXPECT_TRUE(world.provider.problems().isEmpty()) << world.provider.problems().join(QLatin1Char('\n')).toStdString();
}

// Every case ends with a logged Google error, the window open and nothing stored. A user denying
// consent is the only case with no error shown.
TEST_F(SignInViewTest, AGoogleSignInThatFailsShowsWhyUnlessTheUserCancelledIt)
{
    using Consent = KCFakeOAuthProvider::Consent;
    const struct {
        const char *name;
        Consent consent;
        KCFakeOAuthProvider::TokenAnswer token;
        std::optional<KCFakeResponse> partner;
        std::optional<QString> error;
    } cases[] = {
        {"the user said no", Consent::Deny, KCFakeOAuthProvider::TokenAnswer::Issue, std::nullopt, std::nullopt},
        {"wrong state", Consent::WrongState, KCFakeOAuthProvider::TokenAnswer::Issue, std::nullopt, qtTrId("STR_GOOGLE_ERR_STATE")},
        {"token reply not JSON", Consent::Grant, KCFakeOAuthProvider::TokenAnswer::NotJson, std::nullopt, qtTrId("STR_GOOGLE_ERR_TOKEN")},
        {"service refuses", Consent::Grant, KCFakeOAuthProvider::TokenAnswer::Issue, KCFakeResponse::json(R"({"statusCode":20})"),
         qtTrId("ERROR_WRONG_KOVRA_ID_OR_PASSWORD")},
        {"service not verified", Consent::Grant, KCFakeOAuthProvider::TokenAnswer::Issue, KCFakeResponse::json(R"({"statusCode":25})"), qtTrId("ERROR_UNKNOWN")},
        {"service garbage", Consent::Grant, KCFakeOAuthProvider::TokenAnswer::Issue,
         KCFakeResponse::withContentType("<html>oops</html>", "text/html", 500), qtTrId("ERROR_UNKNOWN")},
        {"service unreachable", Consent::Grant, KCFakeOAuthProvider::TokenAnswer::Issue,
         KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer), qtTrId("ERROR_UNKNOWN")},
    };
    for (const auto &c : cases) {
        world.provider.consent = c.consent;
        world.provider.tokenAnswer = c.token;
        // Only cases that get as far as the account service queue a partner reply. The others fail
        // before reaching it.
        if (c.partner)
            world.service.queueResponse(QStringLiteral("/computer/signinwpartner.php"), *c.partner);
        const qsizetype visitsBefore = world.visits.size();
        // The log is captured so that only lines written during this attempt are searched for the
        // error line.
        const QString logBefore = world.log();
        // A stale error is set before the click, to prove that starting a new attempt clears it.
        view->setErrorMessage(QStringLiteral("an earlier error"));
        QTest::mouseClick(button("googleButton"), Qt::LeftButton);
        EXPECT_FALSE(view->errorMessage()) << c.name << ": a new attempt starts without the old error";
        // Waits until the total number of visits grows by one, which means the browser has
        // finished this attempt's page.
        ASSERT_TRUE(world.waitForBrowser(int(visitsBefore) + 1)) << c.name;
        const QString expectedLine = QStringLiteral("SIWAG: Sign in with Google error: ");
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.log().size() > logBefore.size() && world.log().mid(logBefore.size()).contains(expectedLine); }, 20000))
            << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(view->errorMessage(), c.error) << c.name;
        EXPECT_FALSE(closed()) << c.name;
        EXPECT_FALSE(world.accounts->isSignedIn()) << c.name;
        EXPECT_TRUE(world.keychain.passwords().isEmpty()) << c.name << ": nothing half signed in";
        EXPECT_TRUE(world.sharedDefaults.objectForKey(KCCurrentKovraIDKey).isNull()) << c.name;
    }
}

TEST_F(SignInViewTest, ClosingTheWindowEndsItsGoogleSignIn)
{
    // With the browser not following, the Google sign-in stays pending, so the window can be
    // closed while it is still running.
    world.browserFollows = false;
    QTest::mouseClick(button("googleButton"), Qt::LeftButton);
    // Pressed again: the first attempt ends quietly, the second is the window's.
    QTest::mouseClick(button("googleButton"), Qt::LeftButton);
    EXPECT_FALSE(view->errorMessage());
    EXPECT_TRUE(label("browserLabel")->isVisible());
    ASSERT_TRUE(world.google->isRunning());
    // Closing the window must stop the running Google sign-in and its loopback listener.
    view->close();
    EXPECT_FALSE(world.google->isRunning()) << "the listener does not outlive the window";
}
