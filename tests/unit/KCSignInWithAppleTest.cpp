// The Sign in with Apple callback: what is refused before the account service is asked, what the
// service's answer decides, and that a callback is only taken while a sign-in started here is
// under way, once.

#include "AuthValidateResponse.h"
#include "AuthenticationError.h"
#include "KCFakeAccountService.h"
#include "KCFakeTimerSource.h"
#include "KCSignInWithApple.h"
#include "KCURLError.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The identifier the fake service vouches for. The success cases compare the returned identifier
// with it, and one scripted answer below repeats it as user_id.
const QString User = QStringLiteral("000123.0a1b2c3d4e5f60718293a4b5c6d7e8f9.1234");

// What one completion delivered. The completion sets done itself, so validate can wait for it and
// can notice a second call.
struct Outcome {
    bool done = false;
    std::optional<QString> identifier;
    std::optional<KCError> error;
};

class SignInWithAppleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service must be listening before its origin is read for the environment; ASSERT
        // stops the test if it cannot listen.
        ASSERT_TRUE(service.listen());
        service.setAppleUserID(User);
        // The environment holds the service origin, an opener that records each URL and returns
        // browserOpens, the fake timers, and a 15-minute window. The lambda reads browserOpens at
        // each call, so a test can flip it after construction, and the 16-minute advance below
        // goes past the window.
        apple = std::make_unique<KCSignInWithApple>(KCSignInWithApple::Environment{
            QUrl(service.origin()), [this](const QUrl &url) { opened.append(url); return browserOpens; }, &timers, 15min});
    }

    // Runs one validation and pumps the event loop for up to 20 seconds until its completion has
    // run. qWaitFor returns as soon as done is true, so a completion that already ran costs no
    // waiting.
    Outcome validate(const QUrl &callback)
    {
        Outcome outcome;
        apple->validateSignIn(callback, [&outcome](const std::optional<QString> &identifier, const std::optional<KCError> &error) {
            // A validation must complete exactly once; a second call would overwrite outcome with
            // its own values.
            EXPECT_FALSE(outcome.done) << "the completion ran twice";
            outcome = {true, identifier, error};
        });
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.done; }, 20000));
        return outcome;
    }

    // Maps the error to its AuthenticationError case, or nullopt when there was no error.
    // AuthenticationErrors::caseOf also gives nothing for an error of another domain, as the last
    // test shows, so a transport error equals no case.
    static std::optional<AuthenticationError> caseOf(const Outcome &outcome)
    {
        return outcome.error ? AuthenticationErrors::caseOf(*outcome.error) : std::nullopt;
    }

    KCFakeAccountService service;
    KCFakeTimerSource timers;
    QList<QUrl> opened;
    // Returned by the recording opener; false makes the browser look as if it did not open.
    bool browserOpens = true;
    // Held by pointer so that SetUp can build it after the service is listening and its origin is
    // known.
    std::unique_ptr<KCSignInWithApple> apple;
};

// The path on the fake service that receives the validation POST, used both to script answers and
// to count requests.
QString validationPath()
{
    return KCFakeAccountService::appleValidatePath;
}

} // namespace

TEST_F(SignInWithAppleTest, TheButtonOpensTheStartPageOfTheServicesOrigin)
{
    EXPECT_FALSE(apple->isUnderWay());
    // start opens exactly one URL, the origin followed by /auth/apple/start, and only then is a
    // sign-in under way.
    ASSERT_TRUE(apple->start());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(service.origin() + QStringLiteral("/auth/apple/start")));
    EXPECT_TRUE(apple->isUnderWay());

    // The new instance's opener reads the same fixture field, so it now reports that no browser
    // opened.
    browserOpens = false;
    KCSignInWithApple other({QUrl(service.origin()), [this](const QUrl &url) { opened.append(url); return browserOpens; }, &timers});
    EXPECT_FALSE(other.start()) << "a browser that did not open starts nothing";
    EXPECT_FALSE(other.isUnderWay());
    // With the callback scheme as origin there is no start URL, and start fails.
    KCSignInWithApple noOrigin({QUrl(QStringLiteral("x-kovraconnect://auth")), [](const QUrl &) { return true; }, &timers});
    EXPECT_TRUE(noOrigin.startURL().isEmpty());
    EXPECT_FALSE(noOrigin.start());
}

TEST_F(SignInWithAppleTest, AGenuineCallbackIsValidatedByTheServiceAndYieldsItsUser)
{
    ASSERT_TRUE(apple->start());
    // issueAppleCallback yields a callback the fake service will accept, so only a refusal by the
    // client could fail this.
    const Outcome outcome = validate(QUrl(service.issueAppleCallback()));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.identifier, User);

    // Exactly one form-encoded POST reaches the service, with the callback's user_id and a
    // non-empty token.
    const auto requests = service.requests(validationPath());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, QStringLiteral("POST"));
    EXPECT_EQ(requests.first().header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests.first().field(QStringLiteral("user_id")), User);
    EXPECT_FALSE(requests.first().field(QStringLiteral("token")).isEmpty());
    // Completing a validation ends the sign-in, so the next callback needs a new start.
    EXPECT_FALSE(apple->isUnderWay()) << "one callback per start";
}

TEST_F(SignInWithAppleTest, CallbacksThatAreNotOnesTheServiceSendsNeverReachIt)
{
    const QString token = QStringLiteral("&token=abc");
    // 5000 characters, used to make a query far longer than a real callback.
    const QString huge(5000, QLatin1Char('a'));
    const struct {
        const char *name;
        QString url;
    } cases[] = {
        {"no token", QStringLiteral("x-kovraconnect://auth/apple?user_id=%1").arg(User)},
        {"no user", QStringLiteral("x-kovraconnect://auth/apple?token=abc")},
        {"empty token", QStringLiteral("x-kovraconnect://auth/apple?user_id=%1&token=").arg(User)},
        {"two tokens", QStringLiteral("x-kovraconnect://auth/apple?user_id=%1&token=a&token=b").arg(User)},
        {"two users", QStringLiteral("x-kovraconnect://auth/apple?user_id=%1&user_id=other%2").arg(User, token)},
        {"huge query", QStringLiteral("x-kovraconnect://auth/apple?user_id=%1&token=%2&pad=%2").arg(User, huge)},
        {"huge user", QStringLiteral("x-kovraconnect://auth/apple?user_id=%1%2").arg(QString(300, QLatin1Char('u')), token)},
        {"many items", QStringLiteral("x-kovraconnect://auth/apple?user_id=%1%2").arg(User, token) + QStringLiteral("&x=1").repeated(20)},
        {"control character", QStringLiteral("x-kovraconnect://auth/apple?user_id=a%0Ab&token=abc")},
        {"space", QStringLiteral("x-kovraconnect://auth/apple?user_id=a%20b&token=abc")},
        {"other scheme", QStringLiteral("https://auth/apple?user_id=%1%2").arg(User, token)},
        {"other host", QStringLiteral("x-kovraconnect://evil/apple?user_id=%1%2").arg(User, token)},
        {"other path", QStringLiteral("x-kovraconnect://auth/google?user_id=%1%2").arg(User, token)},
    };
    // start runs before each case, so the invalidData refusal comes from the checks on the URL and
    // not from the absence of a sign-in.
    for (const auto &c : cases) {
        ASSERT_TRUE(apple->start());
        const Outcome outcome = validate(QUrl(c.url));
        EXPECT_FALSE(outcome.identifier) << c.name;
        EXPECT_EQ(caseOf(outcome), AuthenticationError::invalidData) << c.name;
    }
    // None of the thirteen malformed callbacks produced a request to the service.
    EXPECT_TRUE(service.requests(validationPath()).isEmpty());
}

TEST_F(SignInWithAppleTest, ACallbackWhileNoSignInIsUnderWayIsRefused)
{
    // Nobody clicked the button: a page that opens our scheme signs nobody in.
    Outcome outcome = validate(QUrl(service.issueAppleCallback()));
    // The refusal is forbidden, not invalidData, because the callback itself is well formed.
    EXPECT_EQ(caseOf(outcome), AuthenticationError::forbidden);

    // One callback per start: a second one, genuine or not, comes too late.
    ASSERT_TRUE(apple->start());
    EXPECT_EQ(validate(QUrl(service.issueAppleCallback())).identifier, User);
    // This is a genuine callback again, yet the sign-in it could have served was already used.
    outcome = validate(QUrl(service.issueAppleCallback()));
    EXPECT_EQ(caseOf(outcome), AuthenticationError::forbidden);

    // A start long ago no longer counts.
    ASSERT_TRUE(apple->start());
    // Sixteen minutes passes the 15-minute window set in SetUp, so the start lapses on the fake
    // clock without any real waiting.
    timers.advance(16min);
    EXPECT_FALSE(apple->isUnderWay());
    outcome = validate(QUrl(service.issueAppleCallback()));
    EXPECT_EQ(caseOf(outcome), AuthenticationError::forbidden);
    // Only the one accepted validation reached the service; the refused callbacks never left the
    // client.
    EXPECT_EQ(service.requests(validationPath()).size(), 1);

    // kovractl awaits a callback without opening a browser.
    apple->expectCallback();
    // After expectCallback a genuine callback is taken again, although start was not called since
    // the last one lapsed.
    EXPECT_EQ(validate(QUrl(service.issueAppleCallback())).identifier, User);
}

// The queued answer decides the verdict. success true, with no user_id or with the same one, signs
// in. success false, or a different user_id, is forbidden. A field of the wrong type, a JSON
// array, an HTML error page or an empty body is invalidData.
TEST_F(SignInWithAppleTest, TheServicesAnswerDecides)
{
    const struct {
        const char *name;
        KCFakeResponse answer;
        std::optional<AuthenticationError> expected; // none: signed in
    } cases[] = {
        {"success", KCFakeResponse::json(R"({"success":true})"), std::nullopt},
        {"success naming the user", KCFakeResponse::json(R"({"success":true,"user_id":"000123.0a1b2c3d4e5f60718293a4b5c6d7e8f9.1234","error":null})"), std::nullopt},
        {"refused", KCFakeResponse::json(R"({"success":false,"error":"expired"})"), AuthenticationError::forbidden},
        {"another user", KCFakeResponse::json(R"({"success":true,"user_id":"somebody.else"})"), AuthenticationError::forbidden},
        {"no success", KCFakeResponse::json(R"({"user_id":"x"})"), AuthenticationError::invalidData},
        {"success as a number", KCFakeResponse::json(R"({"success":1})"), AuthenticationError::invalidData},
        {"user as a number", KCFakeResponse::json(R"({"success":true,"user_id":5})"), AuthenticationError::invalidData},
        {"an array", KCFakeResponse::json(R"([true])"), AuthenticationError::invalidData},
        {"garbage", KCFakeResponse::withContentType("<html>Internal error</html>", "text/html", 500), AuthenticationError::invalidData},
        {"empty", KCFakeResponse::json(""), AuthenticationError::invalidData},
    };
    for (const auto &c : cases) {
        // One answer is queued before each start, so each validation POST meets its own scripted
        // reply.
        service.queueResponse(validationPath(), c.answer);
        ASSERT_TRUE(apple->start());
        // The callback is written by hand because the answer is scripted; the token only has to be
        // present and non-empty.
        const Outcome outcome = validate(QUrl(QStringLiteral("x-kovraconnect://auth/apple?user_id=%1&token=t0k3n").arg(User)));
        if (c.expected) {
            EXPECT_FALSE(outcome.identifier) << c.name;
            EXPECT_EQ(caseOf(outcome), c.expected) << c.name;
        } else {
            EXPECT_EQ(outcome.identifier, User) << c.name;
            EXPECT_FALSE(outcome.error) << c.name;
        }
    }
}

TEST_F(SignInWithAppleTest, AServiceThatCannotBeReachedPassesTheTransportErrorOn)
{
    // The connection closes with no answer. The error keeps the URL error domain and is not folded
    // into an AuthenticationError.
    service.setResponse(validationPath(), KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer));
    ASSERT_TRUE(apple->start());
    const Outcome outcome = validate(QUrl(service.issueAppleCallback()));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, KCURLErrorDomain);
    EXPECT_FALSE(outcome.identifier);
}

TEST(AuthValidateResponse, DecodesTheThreeFields)
{
    // decode takes the parsed JSON as a QVariant and returns either the response or a QString.
    const auto decoded = AuthValidateResponse::decode(QJsonDocument::fromJson(R"({"success":false,"error":"no","user_id":"u"})").toVariant());
    ASSERT_TRUE(std::holds_alternative<AuthValidateResponse>(decoded));
    const auto &response = std::get<AuthValidateResponse>(decoded);
    EXPECT_FALSE(response.success);
    EXPECT_EQ(response.error, QStringLiteral("no"));
    EXPECT_EQ(response.user_id, QStringLiteral("u"));
    // A null QVariant takes the QString branch.
    EXPECT_TRUE(std::holds_alternative<QString>(AuthValidateResponse::decode(QVariant())));
}

TEST(AuthenticationError, EachCaseCarriesItsKey)
{
    const struct {
        AuthenticationError error;
        const char *key;
    } cases[] = {
        {AuthenticationError::badURL, "STR_KC_ERR_INCORRECT_URL"},   {AuthenticationError::forbidden, "STR_KC_ERR_OP_NOT_ALLOWED"},
        {AuthenticationError::noConnection, "STR_KC_ERR_NO_INTERNET"}, {AuthenticationError::unknownError, "STR_UNKNOWN_ERROR"},
        {AuthenticationError::invalidData, "STR_KC_ERR_INVALID_DATA"},
    };
    // For each case the description key matches, and make followed by caseOf gives the same case
    // back.
    for (const auto &c : cases) {
        EXPECT_STREQ(AuthenticationErrors::descriptionKey(c.error), c.key);
        EXPECT_EQ(AuthenticationErrors::caseOf(AuthenticationErrors::make(c.error)), c.error);
    }
    // An error of the URL domain belongs to no case.
    EXPECT_FALSE(AuthenticationErrors::caseOf(KCError{KCURLErrorDomain, 1, {}}));
}
