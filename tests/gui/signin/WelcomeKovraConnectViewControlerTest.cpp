// The welcome guide's sign-in page: who it says is signed in, that the guide waits on it until
// someone is, and its Apple, Google and e-mail actions.

#include "FKWelcomeGuidePageController.h"
#include "FKWelcomeGuideWindowController.h"
#include "KCAccountTypes.h"
#include "KCSignInScreens.h"
#include "KCSignInTestWorld.h"
#include "WelcomeKovraConnectViewControler.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QWidget *plainPage(const QString &identifier, const QString &title)
{
    auto *page = new QWidget;
    page->setObjectName(identifier);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(title, page), 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Each test gets a fresh world and guide; page stays null until openGuide runs, so only tests that
// call it may touch page.
class WelcomePageTest : public ::testing::Test {
protected:
    // The page as the guide's second page.
    void openGuide()
    {
        // Built over the world's context, so it reads whatever account the world has stored.
        page = new WelcomeKovraConnectViewControler(world.context());
        guide.resize(620, 440);
        // The signed-in page sits between two plain pages, which is why the tests expect index 1
        // on opening and 2 after Continue.
        guide.setViewControllers({plainPage(QStringLiteral("WelcomeToKovraConnect"), QStringLiteral("Welcome")), page,
                                  plainPage(QStringLiteral("ThankYou"), QStringLiteral("Thank you"))});
        guide.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
        // Selecting the page waits until the window is exposed.
        guide.pageController()->setSelectedPageIndex(1);
    }
    FKWelcomeGuidePageController &pages() { return *guide.pageController(); }

    // Declared before guide and page, so world is constructed first and destroyed last, outliving
    // the page built on its context.
    KCSignInTestWorld world;
    FKWelcomeGuideWindowController guide;
    WelcomeKovraConnectViewControler *page = nullptr;
};

} // namespace

TEST_F(WelcomePageTest, ThePageNamesWhoIsSignedInAndHowTheGuideWaitsOnIt)
{
    // account is the stored identifier, authType decides how the status names it, password says
    // whether a password is stored with it, and status is the expected text, nullopt when nobody
    // counts as signed in; for example, the Apple case shows the service's name rather than its
    // opaque identifier.
    const struct {
        const char *name;
        QString account;
        qint64 authType;
        bool password;
        std::optional<QString> status;
    } cases[] = {
        {"e-mail", QStringLiteral("alice@example.com"), KCAuthTypeKovraID, true, QStringLiteral("Signed in as alice@example.com")},
        {"Apple", QStringLiteral("000123.0a1b2c3d.1234"), KCAuthTypeApple, true, QStringLiteral("Signed in as Apple")},
        {"Google", QStringLiteral("108234567890123456789"), KCAuthTypeGoogle, true, QStringLiteral("Signed in as Google")},
        {"no password", QStringLiteral("bob@example.com"), KCAuthTypeKovraID, false, std::nullopt},
    };
    for (const auto &c : cases) {
        // Resets this account's keychain entry before the case stores anything.
        world.keychain.setPassword(c.account, QString());
        // Without a password only the identifier and auth type reach the shared defaults, so the
        // page must not count anyone as signed in.
        if (c.password)
            world.storeAccount(c.account, QStringLiteral("pw"), c.authType);
        else
            world.store->writeSharedDefaults({{KCCurrentKovraIDKey, c.account}, {KCAuthTypeKey, c.authType}});
        // A page outside any guide, built fresh for each case so it reads the store exactly as
        // this case left it.
        WelcomeKovraConnectViewControler alone(world.context());
        alone.show();
        EXPECT_EQ(alone.isSignedIn(), c.password) << c.name;
        EXPECT_EQ(alone.signedInStatus(), c.status) << c.name;
        // The guide waits exactly when nobody is signed in: in every case this is the opposite of
        // isSignedIn.
        EXPECT_EQ(alone.requiresValidationBeforeContinuing(), !c.password) << c.name;
        EXPECT_TRUE(alone.canSignInWithPartners());
        // Empties the shared defaults so the next case starts with no current account.
        world.store->writeSharedDefaults({});
    }
    // Checked once after all cases, including the one with an identifier but no password.
    EXPECT_TRUE(world.service.requests(QStringLiteral("/computer/signout.php")).isEmpty())
        << "an identifier without a password has nothing the service would sign out";
}

TEST_F(WelcomePageTest, TheGuideMovesOnOnceGoogleSignedTheUserIn)
{
    openGuide();
    EXPECT_EQ(pages().selectedIndex(), 1);
    // Until someone signs in, the guide keeps Continue disabled on this page.
    EXPECT_TRUE(pages().disableContinueButton()) << "nobody is signed in yet";
    KCSignInScreens::saveLightAndDark(&guide, QStringLiteral("welcome-guide-sign-in-page"));

    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("googleButton")), Qt::LeftButton);
    // Polls for up to twenty seconds; on a timeout the world's log is printed to show where the
    // flow stopped.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->isSignedIn(); }, 20000)) << world.log().toStdString();
    EXPECT_EQ(page->signedInStatus(), QStringLiteral("Signed in as Google"));
    EXPECT_FALSE(pages().disableContinueButton());
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("signedInStatus"))->isVisible());
    KCSignInScreens::saveLightAndDark(&guide, QStringLiteral("welcome-guide-sign-in-page-signed-in"));
    // With Continue enabled, the click moves from index 1 to the last page, index 2.
    QTest::mouseClick(pages().contiueButton(), Qt::LeftButton);
    EXPECT_EQ(pages().selectedIndex(), 2);
}

TEST_F(WelcomePageTest, TheActionsOpenTheBrowserOrTheEmailWindowAndFailuresShow)
{
    openGuide();
    // The browser URL is only recorded and not followed, so the Apple attempt stays under way
    // instead of finishing.
    world.browserFollows = false;
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("appleButton")), Qt::LeftButton);
    EXPECT_EQ(world.opened.value(0), QUrl(world.service.origin() + QStringLiteral("/auth/apple/start")));
    EXPECT_TRUE(world.apple->isUnderWay());

    // Counts the center's signal; the e-mail button must emit it exactly once.
    int emailWindows = 0;
    QObject::connect(&world.center, &KCNotificationCenter::openSignInWithEmailWindow, [&emailWindows] { ++emailWindows; });
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("emailButton")), Qt::LeftButton);
    EXPECT_EQ(emailWindows, 1);

    world.browserFollows = true;
    // A server error during consent must end in the localized refusal text and a logged error
    // line.
    world.provider.consent = KCFakeOAuthProvider::Consent::ServerError;
    page->signInWithGoogle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->errorMessage().has_value(); }, 20000));
    EXPECT_EQ(page->errorMessage(), qtTrId("STR_GOOGLE_ERR_REFUSED"));
    EXPECT_TRUE(world.log().contains(QStringLiteral("Sign in with Google error: ")));

    // Denial: starting a new attempt clears the previous error at once, and once the flow stops
    // running there is still no error and nobody signed in.
    world.provider.consent = KCFakeOAuthProvider::Consent::Deny;
    page->signInWithGoogle();
    EXPECT_FALSE(page->errorMessage()) << "a new attempt clears the error";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !world.google->isRunning(); }, 20000));
    EXPECT_FALSE(page->errorMessage()) << "turning Google down is no error";
    EXPECT_FALSE(page->isSignedIn());
}
