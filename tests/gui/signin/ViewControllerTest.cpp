// The e-mail sign-in window: when Sign In may be pressed, what each answer of the service leads
// to (the error line, the code sheet, the two-factor offer once per user), the log line of every
// answer, and the account pages.

#include "AppKitVerificationCodeView.h"
#include "KCAccountTypes.h"
#include "KCProgressSpinner.h"
#include "KCSignInScreens.h"
#include "KCSignInTestWorld.h"
#include "VerificationCodeViewController.h"
#include "ViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The plus, the ampersand and the space must reach the service unchanged in the request, and the
// password must never appear in the log.
const QString Password = QStringLiteral("s3cret+& pw");

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    // The window deletes itself when closed, so the QPointer may already be null. Deleting null
    // does nothing.
    void TearDown() override { delete view.data(); }

    // Makes a fresh window that deletes itself on close, so view becomes null once the window is
    // closed and deleted.
    void open()
    {
        view = new ViewController(world.context());
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    QLineEdit *field(const char *name) const { return view->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QPushButton *signInButton() const { return view->findChild<QPushButton *>(QStringLiteral("signInButton")); }
    // A deleted window and one that is merely hidden both count as closed.
    bool closed() const { return view.isNull() || !view->isVisible(); }
    // Both fields are cleared first, so each case starts from empty fields.
    void type(const QString &email, const QString &password)
    {
        field("email")->clear();
        field("password")->clear();
        QTest::keyClicks(field("email"), email);
        QTest::keyClicks(field("password"), password);
    }
    // Signs in with the answer given and waits for the window to have handled it.
    void signInAnswered(const KCFakeResponse &answer)
    {
        world.service.queueResponse(QStringLiteral("/computer/signin.php"), answer);
        // The address is padded with spaces and mixed in case. The request carries it trimmed and
        // lowercased, while the code sheet shows it trimmed with its case kept.
        type(QStringLiteral(" Alice@Example.com "), Password);
        const qsizetype before = world.service.requests(QStringLiteral("/computer/signin.php")).size();
        QTest::mouseClick(signInButton(), Qt::LeftButton);
        // The first wait is for the request to reach the service, and the second is for the window
        // to finish with it. Either closing or no longer working counts as finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.service.requests(QStringLiteral("/computer/signin.php")).size() > before; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed() || !view->isWorking(); }, 20000));
    }

    KCSignInTestWorld world;
    QPointer<ViewController> view;
};

} // namespace

TEST_F(ViewControllerTest, SignInIsPossibleOnlyWhileBothFieldsHoldSomething)
{
    const struct {
        const char *email;
        const char *password;
        bool enabled;
    } cases[] = {
        {"", "", false}, {"alice@example.com", "", false}, {"", "pw", false}, {"   ", "pw", false}, {"alice@example.com", "pw", true},
    };
    for (const auto &c : cases) {
        type(QString::fromLatin1(c.email), QString::fromLatin1(c.password));
        EXPECT_EQ(signInButton()->isEnabled(), c.enabled) << c.email << " / " << c.password;
        // For three spaces, email() still returns the spaces while Sign In stays disabled. So the
        // getter keeps the text as typed, yet blank text does not enable the button.
        EXPECT_EQ(view->email().value_or(QString()), QString::fromLatin1(c.email));
        EXPECT_EQ(view->password().value_or(QString()), QString::fromLatin1(c.password));
    }
    // Return in a field signs in only when Sign In could be pressed.
    type(QStringLiteral("alice@example.com"), QString());
    QTest::keyClick(field("password"), Qt::Key_Return);
    // Lets any sign-in queued by Return start before the check that no request was sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.service.requests(QStringLiteral("/computer/signin.php")).isEmpty());
    // The password field stays masked.
    EXPECT_EQ(field("password")->echoMode(), QLineEdit::Password);
    KCSignInScreens::saveLightAndDark(view, QStringLiteral("email-sign-in-window"));
}

// Only an account of the e-mail type fills the field. Apple and Google identifiers leave it empty,
// with email() returning nullopt.
TEST_F(ViewControllerTest, TheWindowOpensWithTheLastAccountsEmailButNeverAPartnerIdentifier)
{
    const struct {
        const char *name;
        QString account;
        qint64 authType;
        QString shown;
    } cases[] = {
        {"e-mail", QStringLiteral("alice@example.com"), KCAuthTypeKovraID, QStringLiteral("alice@example.com")},
        {"Apple", QStringLiteral("000123.0a1b2c3d.1234"), KCAuthTypeApple, QString()},
        {"Google", QStringLiteral("108234567890123456789"), KCAuthTypeGoogle, QString()},
    };
    for (const auto &c : cases) {
        world.storeAccount(c.account, QStringLiteral("pw"), c.authType);
        // Each case reopens the window, so it reads the account just stored.
        delete view.data();
        open();
        EXPECT_EQ(field("email")->text(), c.shown) << c.name;
        EXPECT_EQ(view->email(), c.shown.isEmpty() ? std::nullopt : std::optional<QString>(c.shown)) << c.name;
        // Focus goes to the password when the address is filled in, and to the address otherwise.
        EXPECT_EQ(view->focusWidget(), c.shown.isEmpty() ? field("email") : field("password")) << c.name;
    }
}

TEST_F(ViewControllerTest, AFailedSignInShowsWhyAndLeavesTheWindowReadyForAnotherTry)
{
    // Each case gives the answer, the error text it shows, and the line it logs. An unreadable or
    // missing answer is logged as a no-response error.
    const struct {
        const char *name;
        KCFakeResponse answer;
        const char *errorKey;
        const char *logged;
    } cases[] = {
        {"rejected", KCFakeResponse::json(R"({"statusCode":19})"), "ERROR_WRONG_KOVRA_ID_OR_PASSWORD", R"(Sign in response: {"statusCode":19})"},
        {"wrong password", KCFakeResponse::json(R"({"statusCode":20})"), "ERROR_WRONG_KOVRA_ID_OR_PASSWORD", R"(Sign in response: {"statusCode":20})"},
        {"not verified", KCFakeResponse::json(R"({"statusCode":25})"), "ERROR_KOVRA_ID_NOT_VERIFIED", R"(Sign in response: {"statusCode":25})"},
        {"resend failed", KCFakeResponse::json(R"({"statusCode":44})"), "ERROR_UNKNOWN", R"(Sign in response: {"statusCode":44})"},
        {"garbage", KCFakeResponse::withContentType("<html>Bad gateway</html>", "text/html", 502), "ERROR_UNKNOWN",
         R"(Sign in response: {"Error":"No response"})"},
        {"unreachable", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer), "ERROR_UNKNOWN",
         R"(Sign in response: {"Error":"No response"})"},
    };
    for (const auto &c : cases) {
        // All cases run in the same window, so it must be ready again after each failure.
        signInAnswered(c.answer);
        EXPECT_FALSE(closed()) << c.name;
        EXPECT_EQ(view->errorMessage(), qtTrId(c.errorKey)) << c.name;
        EXPECT_TRUE(view->findChild<QLabel *>(QStringLiteral("errorMessage"))->isVisible()) << c.name;
        EXPECT_FALSE(view->isWorking()) << c.name;
        EXPECT_FALSE(view->progressIndicator()->isAnimating()) << c.name;
        EXPECT_TRUE(signInButton()->isEnabled()) << c.name;
        EXPECT_TRUE(world.log().contains(QString::fromUtf8(c.logged))) << c.name << "\n" << world.log().toStdString();
        // No current account is recorded in the shared defaults after a failure.
        EXPECT_TRUE(world.sharedDefaults.objectForKey(KCCurrentKovraIDKey).isNull()) << c.name;
    }
    EXPECT_FALSE(world.log().contains(Password)) << "the password is never logged";
    const auto sent = world.service.requests(QStringLiteral("/computer/signin.php"));
    EXPECT_EQ(sent.last().field(QStringLiteral("kovraID")), QStringLiteral("alice@example.com"));
    EXPECT_EQ(sent.last().field(QStringLiteral("password")), Password);
    KCSignInScreens::saveLightAndDark(view, QStringLiteral("email-sign-in-window-error"));
}

TEST_F(ViewControllerTest, WhileTheServiceThinksTheWindowSpinsAndTakesNoSecondSignIn)
{
    KCFakeResponse slow = KCFakeResponse::json(R"({"statusCode":20})");
    // The 800 ms delay keeps the window working right after the click, so the state checks and the
    // Return below happen while the request is still open.
    slow.delay = std::chrono::milliseconds(800);
    world.service.queueResponse(QStringLiteral("/computer/signin.php"), slow);
    type(QStringLiteral("alice@example.com"), Password);
    QTest::mouseClick(signInButton(), Qt::LeftButton);
    EXPECT_TRUE(view->isWorking());
    EXPECT_TRUE(view->progressIndicator()->isAnimating());
    EXPECT_FALSE(signInButton()->isEnabled());
    QTest::keyClick(field("password"), Qt::Key_Return);
    KCSignInScreens::saveLightAndDark(view, QStringLiteral("email-sign-in-window-working"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view->isWorking(); }, 20000));
    // The Return pressed while working sent no second request.
    EXPECT_EQ(world.service.requests(QStringLiteral("/computer/signin.php")).size(), 1);
}

TEST_F(ViewControllerTest, TheFirstSignInOfAUserOffersTwoFactorOnceAndTheNextClosesAtOnce)
{
    // Not now.
    KCWidgetAlertPresenter::answerNextWith({1});
    signInAnswered(KCFakeResponse::json(R"({"statusCode":21,"wants2fa":false})"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return closed(); }, 20000));
    ASSERT_EQ(KCWidgetAlertPresenter::shown().size(), 1);
    const auto offer = KCWidgetAlertPresenter::shown().first();
    EXPECT_EQ(offer.style, KCAlertPresenter::Style::Critical);
    EXPECT_EQ(offer.title, qtTrId("STR_ENABLE_2FA_ALERT_TITLE"));
    EXPECT_EQ(offer.buttons, (QStringList{qtTrId("STR_ENABLE_2FA_BUTTON"), qtTrId("STR_NO_BUTTON")}));
    // Being asked is remembered in the standard defaults, and declining sends no update request.
    EXPECT_TRUE(world.standardDefaults.objectForKey(ViewController::AskedToEnable2FAKey).toBool());
    EXPECT_TRUE(world.accounts->isSignedIn());
    EXPECT_EQ(world.sharedDefaults.objectForKey(KCCurrentKovraIDKey).toString(), QStringLiteral("alice@example.com"));
    EXPECT_TRUE(world.service.requests(QStringLiteral("/2FA/update2FA.php")).isEmpty());

    // The same user again: no offer.
    KCWidgetAlertPresenter::clearShown();
    // A new window for the same user closes straight after success. signInAnswered's wait already
    // ends on closed(), and no alert is shown.
    open();
    signInAnswered(KCFakeResponse::json(R"({"statusCode":21,"wants2fa":false})"));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(KCWidgetAlertPresenter::shown().isEmpty());
}

TEST_F(ViewControllerTest, AcceptingTheTwoFactorOfferSwitchesItOnThenCloses)
{
    // Index 0 accepts the offer, which sends one update request with wants2fa set to 1 before the
    // window closes.
    KCWidgetAlertPresenter::answerNextWith({0});
    world.service.queueResponse(QStringLiteral("/2FA/update2FA.php"), KCFakeResponse::json(R"({"statusCode":46,"wants2fa":true})"));
    signInAnswered(KCFakeResponse::json(R"({"statusCode":21,"wants2fa":false})"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return closed(); }, 20000));
    const auto update = world.service.requests(QStringLiteral("/2FA/update2FA.php"));
    ASSERT_EQ(update.size(), 1);
    EXPECT_EQ(update.first().field(QStringLiteral("wants2fa")), QStringLiteral("1"));
}

TEST_F(ViewControllerTest, ACodeSentOpensTheSheetAndTheRightCodeSignsIn)
{
    // Two confirm answers are queued: the first refuses the code and the second accepts it.
    world.service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(R"({"statusCode":43})"));
    world.service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(R"({"statusCode":21,"wants2fa":true})"));
    // This answer leaves the window open with a window-modal sheet as its child.
    signInAnswered(KCFakeResponse::json(R"({"statusCode":42})"));
    EXPECT_FALSE(closed());
    QPointer<QDialog> sheet = view->verificationSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << "a sheet on the e-mail window";
    EXPECT_EQ(sheet->parentWidget(), view.data());
    auto *code = sheet->findChild<AppKitVerificationCodeView *>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->email(), QStringLiteral("Alice@Example.com")) << "the address as typed, trimmed";

    // The first confirm request refuses this code. The input is cleared, and the sheet stays open.
    QTest::keyClicks(code, QStringLiteral("000000"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.service.requests(QStringLiteral("/computer/signinConfirm.php")).size() == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !code->isChecking() && code->input().isEmpty(); }, 20000)) << "a wrong code is cleared";
    EXPECT_TRUE(sheet) << "and the sheet stays for another try";
    EXPECT_TRUE(world.log().contains(QStringLiteral("Verify verification code failed with error: ") + qtTrId("ERROR_VERIF_CODE_INVALID")));

    // The second code is accepted. The window closes and the sheet is gone or hidden.
    QTest::keyClicks(code, QStringLiteral("123456"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return closed(); }, 20000));
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    const auto confirms = world.service.requests(QStringLiteral("/computer/signinConfirm.php"));
    ASSERT_EQ(confirms.size(), 2);
    // The last confirm request carries the code and the password as typed.
    EXPECT_EQ(confirms.last().field(QStringLiteral("vc")), QStringLiteral("123456"));
    EXPECT_EQ(confirms.last().field(QStringLiteral("password")), Password);
    EXPECT_TRUE(world.accounts->isSignedIn());
}

TEST_F(ViewControllerTest, CancellingTheSheetSignsOutAndClosesTheWindowToo)
{
    signInAnswered(KCFakeResponse::json(R"({"statusCode":42})"));
    QPointer<QDialog> sheet = view->verificationSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto *code = sheet->findChild<AppKitVerificationCodeView *>();
    // Escape on the code view cancels the sheet. The window then closes, and the account ends
    // signed out.
    QTest::keyClick(code, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return closed(); }, 20000));
    EXPECT_FALSE(world.accounts->isSignedIn());
}

TEST_F(ViewControllerTest, TheAccountPagesOpenInTheBrowserAndCloseTheWindow)
{
    const struct {
        const char *link;
        QString page;
    } cases[] = {
        {"createKovraID", QStringLiteral("https://www.kovra.invalid/account/create")},
        {"resetPassword", QStringLiteral("https://www.kovra.invalid/account/reset-password")},
    };
    // Each link opens its page in world.opened and closes the window, so the loop reopens it when
    // needed.
    for (const auto &c : cases) {
        if (closed())
            open();
        world.opened.clear();
        auto *link = view->findChild<QLabel *>(QString::fromLatin1(c.link));
        ASSERT_TRUE(link && link->isVisible()) << c.link;
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(world.opened, QList<QUrl>{QUrl(c.page)}) << c.link;
        EXPECT_TRUE(QTest::qWaitFor([this] { return closed(); })) << c.link;
    }
    // A fresh window, because the last link closed the previous one.
    open();
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return closed(); })) << "Escape closes the window";
}
