// The two-factor code: typing, deleting, pasting, the check on the sixth character, the shake of
// a rejected code, the missing-code choices, and the sheet's controller on the account client.

#include "AppKitVerificationCodeView.h"
#include "KCProgressSpinner.h"
#include "KCScreenshots.h"
#include "KCSignInScreens.h"
#include "KCSignInTestWorld.h"
#include "VerificationCodeViewController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The code view alone, with its closures recorded: checks are answered when the test says.
class CodeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The check closure only records the code and parks its completion in pending, so no check
        // finishes until a test calls answer. The resend closure records what input() holds at the
        // moment it runs, which lets a test see whether the digits were cleared before the resend.
        view = std::make_unique<AppKitVerificationCodeView>(
            QStringLiteral("alice@example.com"),
            [this](const QString &code, std::function<void(bool)> completion) {
                checks.append(code);
                pending.append(std::move(completion));
            },
            [this] {
                resends.append(view->input());
            },
            [this] { ++supportRequests; }, [this] { ++cancels; });
        // The size hint is only enlarged, never shrunk, so the view is at least 400 by 200.
        view->resize(view->sizeHint().expandedTo(QSize(400, 200)));
        view->show();
        // The assertion ends SetUp at once if the window is never exposed, so focus is only set on
        // a shown view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->setFocus();
    }

    // Renders every cell, with an empty one as an underscore, so three typed digits read "123___"
    // and a comparison checks each position as well as the content.
    QString cells() const
    {
        QString shown;
        for (int i = 0; i < AppKitVerificationCodeView::numberOfCharacters; ++i)
            shown += view->cellText(i).isEmpty() ? QStringLiteral("_") : view->cellText(i);
        return shown;
    }
    // Completes the oldest parked check first. The assertion stops a test that answers a check
    // that was never started.
    void answer(bool success)
    {
        ASSERT_FALSE(pending.isEmpty());
        pending.takeFirst()(success);
    }

    std::unique_ptr<AppKitVerificationCodeView> view;
    QStringList checks;
    // Completions are kept in the order their checks began, and answer takes them from the front.
    QList<std::function<void(bool)>> pending;
    QStringList resends;
    int supportRequests = 0;
    int cancels = 0;
};

} // namespace

TEST_F(CodeViewTest, TypedDigitsFillTheCellsAndTheSixthStartsOneCheck)
{
    KCScreenshots::save(view.get(), QStringLiteral("code-view-empty"));
    QTest::keyClicks(view.get(), QStringLiteral("123"));
    EXPECT_EQ(cells(), QStringLiteral("123___"));
    KCSignInScreens::saveLightAndDark(view.get(), QStringLiteral("code-view-three-digits"));
    // Backspace removes only the last digit: "123___" becomes "12____".
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    EXPECT_EQ(cells(), QStringLiteral("12____"));
    QTest::keyClicks(view.get(), QStringLiteral("a-.x "));
    EXPECT_EQ(cells(), QStringLiteral("12____")) << "letters and punctuation are ignored";
    // With Ctrl held, the 1 key must not enter a digit.
    QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(cells(), QStringLiteral("12____")) << "a shortcut is no digit";
    // The two kept digits plus these four make six, and the sixth starts exactly one check with
    // the whole code.
    QTest::keyClicks(view.get(), QStringLiteral("3456"));
    EXPECT_EQ(cells(), QStringLiteral("123456"));
    EXPECT_EQ(checks, QStringList{QStringLiteral("123456")});
    EXPECT_TRUE(view->isChecking());
    KCSignInScreens::saveLightAndDark(view.get(), QStringLiteral("code-view-checking"));

    // While checking, the code stays, but a further digit checks it again.
    QTest::keyClick(view.get(), Qt::Key_7);
    // The seventh digit does not change the six-character input, yet it records a second check, so
    // two completions are now pending.
    EXPECT_EQ(view->input(), QStringLiteral("123456"));
    EXPECT_EQ(checks.size(), 2);
    // isChecking stays true until both pending completions have been called, not just the first.
    answer(true);
    EXPECT_TRUE(view->isChecking()) << "one check is still out";
    answer(true);
    EXPECT_FALSE(view->isChecking());
    EXPECT_EQ(view->input(), QStringLiteral("123456")) << "an accepted code stays";
    EXPECT_EQ(cancels, 0);
    // Escape reaches the cancel closure exactly once.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

TEST_F(CodeViewTest, OnlyASixCharacterNumberPastes)
{
    // Only six characters forming a number, with at most one leading sign, paste. A trailing
    // newline, an inner space, a letter, two signs, five or seven characters, empty text, or
    // digits from another script leave the input as it was.
    const struct {
        const char *text;
        bool pastes;
    } cases[] = {
        {"123456", true}, {"+12345", true}, {"-12345", true}, {"000000", true},
        {"12345", false}, {"1234567", false}, {"12 456", false}, {"12a456", false}, {"+-1234", false}, {"123456\n", false}, {"", false},
        {"١٢٣٤٥٦", false},
    };
    // Six backspaces empty every cell. The single 9 lets a refused paste be told apart from one
    // that cleared the input, and checks is cleared so only a check started by the paste is
    // counted.
    for (const auto &c : cases) {
        for (int i = 0; i < AppKitVerificationCodeView::numberOfCharacters; ++i)
            QTest::keyClick(view.get(), Qt::Key_Backspace);
        QTest::keyClicks(view.get(), QStringLiteral("9"));
        checks.clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.text));
        // Ctrl+V reads the application clipboard set just above.
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        if (c.pastes) {
            EXPECT_EQ(view->input(), QString::fromUtf8(c.text)) << c.text;
            EXPECT_EQ(checks, QStringList{QString::fromUtf8(c.text)}) << c.text;
        } else {
            EXPECT_EQ(view->input(), QStringLiteral("9")) << c.text << ": nothing changes";
            EXPECT_TRUE(checks.isEmpty()) << c.text;
        }
        // Every check a paste started is answered here, so pending carries no completions into the
        // next case.
        while (!pending.isEmpty())
            answer(true);
    }
}

TEST_F(CodeViewTest, EveryPasteKeyPastes)
{
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
        {"Ctrl+.", Qt::Key_Period, Qt::ControlModifier},
    };
    // The clipboard is set once, so each key combination must paste the same code and start one
    // check with it.
    QGuiApplication::clipboard()->setText(QStringLiteral("246802"));
    for (const auto &c : cases) {
        for (int i = 0; i < AppKitVerificationCodeView::numberOfCharacters; ++i)
            QTest::keyClick(view.get(), Qt::Key_Backspace);
        checks.clear();
        QTest::keyClick(view.get(), c.key, c.modifiers);
        EXPECT_EQ(checks, QStringList{QStringLiteral("246802")}) << c.name;
        while (!pending.isEmpty())
            answer(true);
    }
}

TEST_F(CodeViewTest, ARejectedCodeShakesThreeStepsRedThenClears)
{
    // Six digits start a check, and answer(false) below refuses it, which starts the shake.
    QTest::keyClicks(view.get(), QStringLiteral("111111"));
    // The first cell's border before any refusal is the normal colour the shake must return to.
    const QColor blue = view->cellBorderColour(0);
    QList<int> offsets;
    QList<QColor> colours;
    // The refusal empties the input and the cells at once, while the shake is still running.
    answer(false);
    EXPECT_EQ(view->input(), QString());
    EXPECT_EQ(cells(), QStringLiteral("______")) << "the cells are emptied";
    EXPECT_TRUE(view->isShaking());
    // The first sample is taken right after the refusal. The loop below adds an entry only when
    // the offset or the colour changes, so each step is recorded once.
    offsets.append(view->rowOffset());
    colours.append(view->cellBorderColour(0));
    KCSignInScreens::saveLightAndDark(view.get(), QStringLiteral("code-view-rejected"));
    while (view->isShaking()) {
        // Polls four times per shake step until the view reports the shake is over.
        QTest::qWait(AppKitVerificationCodeView::ShakeStepMilliseconds / 4);
        if (view->rowOffset() != offsets.last() || view->cellBorderColour(0) != colours.last()) {
            offsets.append(view->rowOffset());
            colours.append(view->cellBorderColour(0));
        }
    }
    // Right, left, right in red; then back in place in blue.
    EXPECT_EQ(offsets, (QList<int>{10, 0, 10, 0}));
    // Four recorded steps: the first and third share the same non-normal colour, and the last has
    // the normal colour back.
    ASSERT_EQ(colours.size(), 4);
    EXPECT_NE(colours.at(0), blue);
    EXPECT_EQ(colours.at(0), colours.at(2));
    EXPECT_EQ(colours.at(3), blue);
    // Once the shake ends, no check is left running.
    EXPECT_FALSE(view->isChecking());
}

TEST_F(CodeViewTest, TheMissingCodeChoicesResendAfterClearingOrAskForSupport)
{
    QTest::keyClicks(view.get(), QStringLiteral("12"));
    // Empties the record of shown alerts and queues index 0, the first button, as the answer to
    // the next alert, which is resend.
    KCWidgetAlertPresenter::clearShown();
    KCWidgetAlertPresenter::answerNextWith({0});
    QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("noCodeButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return resends.size() == 1; }));
    // The resend closure saw an empty input, although two digits were typed before the button was
    // clicked.
    EXPECT_EQ(resends.first(), QString()) << "the digits are cleared before the new code is asked for";
    ASSERT_EQ(KCWidgetAlertPresenter::shown().size(), 1);
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().title, qtTrId("STR_CODE_OPTIONS_TITLE"));
    EXPECT_EQ(KCWidgetAlertPresenter::shown().first().buttons,
              (QStringList{qtTrId("STR_RESEND_CODE"), qtTrId("STR_CONTACT_SUPPORT"), qtTrId("STR_CANCEL")}));

    // Index 1 answers the next alert with support, and index 2 answers the one after with the
    // third button. didTapNoCode is called directly here instead of clicking the button.
    KCWidgetAlertPresenter::answerNextWith({1, 2});
    view->didTapNoCode();
    ASSERT_TRUE(QTest::qWaitFor([this] { return supportRequests == 1; }));
    view->didTapNoCode();
    // The third choice calls no closure that could be waited for, so a fixed wait gives it time
    // before both counters are checked as unchanged.
    QTest::qWait(50);
    EXPECT_EQ(resends.size(), 1);
    EXPECT_EQ(supportRequests, 1) << "the third choice does nothing";

    // Without a support request, support is not offered.
    AppKitVerificationCodeView plain(QStringLiteral("a@b.c"), {}, {}, {}, {});
    KCWidgetAlertPresenter::clearShown();
    KCWidgetAlertPresenter::answerNextWith({1});
    plain.didTapNoCode();
    EXPECT_EQ(KCWidgetAlertPresenter::shown().last().buttons, (QStringList{qtTrId("STR_RESEND_CODE"), qtTrId("STR_CANCEL")}));
    QTest::qWait(20);
}

namespace {

// The sheet's controller on the account client and the fake service.
class CodeSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The support closure counts in world, so support requests can be checked there. Email and
        // password are set before show.
        controller = std::make_unique<VerificationCodeViewController>(*world.accounts, [this] { ++world.supportRequests; });
        controller->email = QStringLiteral("alice@example.com");
        controller->password = QStringLiteral("pw");
        controller->onSuccess = [this] { outcomes.append(QStringLiteral("success")); };
        controller->onFailure = [this] { outcomes.append(QStringLiteral("failure")); };
        controller->onCancel = [this] { outcomes.append(QStringLiteral("cancel")); };
        // The code view does not exist until the sheet is shown, and SetUp asserts both sides of
        // that.
        EXPECT_FALSE(controller->verificationCodeView()) << "made when the sheet appears";
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
        ASSERT_TRUE(controller->verificationCodeView());
    }
    // Dereferences without a check, so it is usable only after SetUp has asserted that the view
    // exists.
    AppKitVerificationCodeView &code() { return *controller->verificationCodeView(); }

    KCSignInTestWorld world;
    std::unique_ptr<VerificationCodeViewController> controller;
    QStringList outcomes;
};

} // namespace

TEST_F(CodeSheetTest, AWrongOrExpiredCodeShakesAndStaysTheRightOneSucceeds)
{
    // Three confirm answers are queued in order: the first two refuse a code and the third
    // accepts. Each attempt below takes the next one.
    for (const char *status : {R"({"statusCode":43})", R"({"statusCode":45})"})
        world.service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(status));
    world.service.queueResponse(QStringLiteral("/computer/signinConfirm.php"), KCFakeResponse::json(R"({"statusCode":21})"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::keyClicks(&code(), QStringLiteral("654321"));
        // Waits up to 20 seconds for the check to finish. A refused code must clear the input and
        // report no outcome.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !code().isChecking(); }, 20000));
        EXPECT_TRUE(code().input().isEmpty());
        EXPECT_TRUE(outcomes.isEmpty());
    }
    // The second refusal's log line names the expired-code error.
    EXPECT_TRUE(world.log().contains(QStringLiteral("Verify verification code failed with error: ") + qtTrId("ERROR_VERIF_CODE_EXPIRED")));
    QTest::keyClicks(&code(), QStringLiteral("123456"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !outcomes.isEmpty(); }, 20000));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("success")});
    // Success leaves the account client signed in.
    EXPECT_TRUE(world.accounts->isSignedIn());
}

TEST_F(CodeSheetTest, AFailedResendIsToldAndEndsTheSheet)
{
    // Each case holds the resend answer and whether it ends the sheet. A failed or unreadable
    // resend ends it with failure and an alert titled operation failed, while a sent code leaves
    // the sheet open.
    const struct {
        const char *name;
        KCFakeResponse answer;
        bool ends;
    } cases[] = {
        {"sent", KCFakeResponse::json(R"({"statusCode":42})"), false},
        {"could not send", KCFakeResponse::json(R"({"statusCode":44})"), true},
        {"garbage", KCFakeResponse::withContentType("nope", "text/plain", 500), true},
    };
    for (const auto &c : cases) {
        outcomes.clear();
        KCWidgetAlertPresenter::clearShown();
        world.service.queueResponse(QStringLiteral("/computer/resendVerificationCode.php"), c.answer);
        // The request count before the resend lets the else branch wait for the new request
        // instead of a fixed time.
        const qsizetype before = world.service.requests(QStringLiteral("/computer/resendVerificationCode.php")).size();
        // Resend; then OK on the failure's alert, when there is one.
        KCWidgetAlertPresenter::answerNextWith(c.ends ? QList<int>{0, 0} : QList<int>{0});
        code().didTapNoCode();
        if (c.ends) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return !outcomes.isEmpty(); }, 20000)) << c.name;
            EXPECT_EQ(outcomes, QStringList{QStringLiteral("failure")}) << c.name;
            EXPECT_EQ(KCWidgetAlertPresenter::shown().last().title, qtTrId("STR_OPERATION_FAILED")) << c.name;
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return world.service.requests(QStringLiteral("/computer/resendVerificationCode.php")).size() > before; }));
            // After the request arrives, a 200 ms wait gives its answer time to be handled. After
            // that, there must be no outcome and only the choices alert.
            QTest::qWait(200);
            EXPECT_TRUE(outcomes.isEmpty()) << c.name;
            EXPECT_EQ(KCWidgetAlertPresenter::shown().size(), 1) << c.name << ": only the choices";
        }
    }
}

TEST_F(CodeSheetTest, SupportAndCancelEndTheSheet)
{
    // Index 1 picks support, which calls the support closure and ends the sheet with failure.
    KCWidgetAlertPresenter::answerNextWith({1});
    code().didTapNoCode();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !outcomes.isEmpty(); }));
    EXPECT_EQ(world.supportRequests, 1);
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("failure")});

    outcomes.clear();
    // With an account stored, the cancel button gives the cancel outcome at once. Sign-out follows
    // later and is waited for.
    world.storeAccount(QStringLiteral("alice@example.com"), QStringLiteral("pw"), 1);
    QTest::mouseClick(code().findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("cancel")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !world.accounts->isSignedIn(); }, 20000)) << "cancel signs out first";
}
