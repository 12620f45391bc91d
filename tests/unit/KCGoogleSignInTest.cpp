// Sign-in with Google against a stand-in for Google's endpoints, with a stand-in browser that
// follows the authorisation page's redirect to our loopback listener: the code and PKCE
// exchange, the user identifier from the user-info endpoint, each way Google's answers go wrong,
// and the listener (on 127.0.0.1 only, one callback, closed whatever the outcome).

#include "KCFakeOAuthProvider.h"
#include "KCFakeTimerSource.h"
#include "KCGoogleSignIn.h"
#include "KCPKCE.h"
#include "KCTestBrowser.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Consent = KCFakeOAuthProvider::Consent;
using TokenAnswer = KCFakeOAuthProvider::TokenAnswer;
using UserInfoAnswer = KCFakeOAuthProvider::UserInfoAnswer;

namespace {

struct Outcome {
    bool done = false;
    std::optional<QString> userID;
    std::optional<KCError> error;
};

// The local address of the socket listening on the port, from the kernel's table
// ("0100007F" is 127.0.0.1); empty when nothing listens there.
QString listeningAddress(quint16 port)
{
    // Reads the kernel's TCP table for this process; where that table cannot be opened, the
    // function returns empty, so the address check in the first test fails rather than passing by
    // chance.
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // Builds the suffix a listening entry's local address ends with: a colon and the port as four
    // upper-case hex digits, so port 8080 gives ":1F90" and port 80 gives ":0050".
    const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray &line : table.readAll().split('\n')) {
        // simplified() trims the leading blanks and collapses runs of spaces, so field 1 is always
        // "address:port" and field 3 the state; the header line fails the state test.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // State "0A" is the listening state, so an established connection on the same port is not
        // mistaken for the listener.
        if (fields.size() > 3 && fields.at(3) == "0A" && QString::fromLatin1(fields.at(1)).endsWith(wanted))
            return QString::fromLatin1(fields.at(1)).section(QLatin1Char(':'), 0, 0);
    }
    return {};
}

// Counts as closed anything that does not complete a loopback connection within two seconds; used
// after an attempt ends to show the listener is gone.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

class GoogleSignInTest : public ::testing::Test {
protected:
    // The fake provider must listen before configuration() is read, because its URLs carry the
    // port it was given.
    void SetUp() override
    {
        ASSERT_TRUE(provider.listen());
        // The sign-in reaches the browser only through openInBrowser and measures time only on the
        // fake timers, so a test decides when the page is visited and when time-outs fire.
        google = std::make_unique<KCGoogleSignIn>(KCGoogleSignIn::Environment{configuration(), [this](const QUrl &url) { return openInBrowser(url); }, &timers});
    }

    // Field order is client ID, then the authorisation, token and user-info endpoints, all on the
    // fake provider's plain-http loopback address.
    KCGoogleSignIn::Configuration configuration() const
    {
        return {provider.clientID, provider.url(KCFakeOAuthProvider::AuthorizationPath), provider.url(KCFakeOAuthProvider::TokenPath),
                provider.url(KCFakeOAuthProvider::UserInfoPath)};
    }

    // Records every URL it is asked to open, even when it refuses, and returns whether the page
    // was opened.
    bool openInBrowser(const QUrl &url)
    {
        opened.append(url);
        // With browserOpens cleared, the answer is false, which the sign-in reports as a Browser
        // error.
        if (!browserOpens)
            return false;
        // Runs while the attempt is live and before the page is visited, the only moment a test
        // can still see the listener's port and address.
        if (beforeBrowser)
            beforeBrowser(url);
        // The test browser follows the authorisation page's redirect to the loopback callback;
        // each finished visit is appended to visits.
        browser.open(url, [this](const KCTestBrowser::Visit &visit) { visits.append(visit); });
        return true;
    }

    // Starts one attempt and runs the event loop until its completion has been called, for up to
    // 20 seconds. If the wait runs out, the returned outcome has done still false.
    Outcome signIn()
    {
        Outcome outcome;
        google->signIn([&outcome](const std::optional<QString> &userID, const std::optional<KCError> &error) {
            // Fails the test if the sign-in ever calls its completion a second time for the same
            // attempt.
            EXPECT_FALSE(outcome.done) << "the completion ran twice";
            outcome = {true, userID, error};
        });
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.done; }, 20000));
        return outcome;
    }

    KCFakeOAuthProvider provider;
    KCFakeTimerSource timers;
    KCTestBrowser browser{nullptr};
    QList<QUrl> opened;
    QList<KCTestBrowser::Visit> visits;
    bool browserOpens = true;
    // Unset by default; tests set it to capture the port while the attempt is still running.
    std::function<void(const QUrl &)> beforeBrowser;
    // Some tests replace this with an instance built on a browser hook of their own.
    std::unique_ptr<KCGoogleSignIn> google;
};

} // namespace

TEST_F(GoogleSignInTest, TheCodeAndTheVerifierBuyATokenThatNamesTheUser)
{
    quint16 port = 0;
    QString boundTo;
    // Captured here and not after signIn() returns, because the listener is closed by then and
    // listeningAddress would be empty.
    beforeBrowser = [&](const QUrl &) {
        port = google->listeningPort();
        boundTo = listeningAddress(port);
    };
    const Outcome outcome = signIn();
    ASSERT_FALSE(outcome.error) << outcome.error->failureReason().toStdString();
    EXPECT_EQ(outcome.userID, provider.subject);
    EXPECT_TRUE(provider.problems().isEmpty()) << provider.problems().join(QLatin1Char('\n')).toStdString();

    ASSERT_NE(port, 0);
    EXPECT_EQ(boundTo, QStringLiteral("0100007F")) << "the listener takes connections on 127.0.0.1 only";
    const auto authorization = provider.requests(KCFakeOAuthProvider::AuthorizationPath);
    ASSERT_EQ(authorization.size(), 1);
    const QUrlQuery query = authorization.first().query;
    // The redirect must name the exact port that was listening and the path "/callback"; the value
    // is compared fully decoded.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), QStringLiteral("http://127.0.0.1:%1/callback").arg(port));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    // At least 16 characters of state, so it cannot be guessed by trying every value.
    EXPECT_GE(query.queryItemValue(QStringLiteral("state")).size(), 16);
    const auto token = provider.requests(KCFakeOAuthProvider::TokenPath);
    ASSERT_EQ(token.size(), 1);
    // Ties the two halves of the exchange together: the verifier sent to the token endpoint must
    // hash to the challenge sent with the authorisation request.
    EXPECT_EQ(KCPKCE::challengeFor(token.first().form.queryItemValue(QStringLiteral("code_verifier")).toLatin1()),
              query.queryItemValue(QStringLiteral("code_challenge")).toLatin1());
    EXPECT_EQ(provider.requests(KCFakeOAuthProvider::UserInfoPath).size(), 1);

    // One visit only: the redirect lands on the listener, and the listener answers it with status
    // 200.
    ASSERT_EQ(visits.size(), 1);
    EXPECT_EQ(visits.first().lastStatus, 200) << "the browser shows our page after the redirect";
    EXPECT_FALSE(google->isRunning());
    EXPECT_FALSE(accepts(port)) << "the listener is closed";
}

TEST_F(GoogleSignInTest, EveryWayGooglesAnswersGoWrongEndsTheAttemptAndClosesTheListener)
{
    // tokenRequests is how many token exchanges each case should cause: 0 when consent already
    // fails, so no code is traded, and 1 when the failure comes at or after the token step.
    const struct {
        const char *name;
        Consent consent;
        TokenAnswer token;
        UserInfoAnswer userInfo;
        KCGoogleSignInError expected;
        int tokenRequests;
    } cases[] = {
        {"user said no", Consent::Deny, TokenAnswer::Issue, UserInfoAnswer::Subject, KCGoogleSignInError::Cancelled, 0},
        {"wrong state", Consent::WrongState, TokenAnswer::Issue, UserInfoAnswer::Subject, KCGoogleSignInError::StateMismatch, 0},
        {"no code", Consent::NoCode, TokenAnswer::Issue, UserInfoAnswer::Subject, KCGoogleSignInError::NoCode, 0},
        {"error parameter", Consent::ServerError, TokenAnswer::Issue, UserInfoAnswer::Subject, KCGoogleSignInError::Refused, 0},
        {"token reply not JSON", Consent::Grant, TokenAnswer::NotJson, UserInfoAnswer::Subject, KCGoogleSignInError::Token, 1},
        {"token refused", Consent::Grant, TokenAnswer::Refuse, UserInfoAnswer::Subject, KCGoogleSignInError::Token, 1},
        {"token endpoint failing", Consent::Grant, TokenAnswer::ServerError, UserInfoAnswer::Subject, KCGoogleSignInError::Token, 1},
        {"no access token", Consent::Grant, TokenAnswer::NoAccessToken, UserInfoAnswer::Subject, KCGoogleSignInError::Token, 1},
        {"no subject", Consent::Grant, TokenAnswer::Issue, UserInfoAnswer::NoSubject, KCGoogleSignInError::UserInfo, 1},
        {"user info not JSON", Consent::Grant, TokenAnswer::Issue, UserInfoAnswer::NotJson, KCGoogleSignInError::UserInfo, 1},
        {"user info refused", Consent::Grant, TokenAnswer::Issue, UserInfoAnswer::Unauthorized, KCGoogleSignInError::UserInfo, 1},
    };
    // All cases share one provider and one sign-in object, so each case's settings overwrite the
    // last case's.
    for (const auto &c : cases) {
        provider.consent = c.consent;
        provider.tokenAnswer = c.token;
        provider.userInfoAnswer = c.userInfo;
        // The provider's request log keeps growing across cases, so the count is taken as a
        // difference from this starting value.
        const qsizetype tokenRequestsBefore = provider.requests(KCFakeOAuthProvider::TokenPath).size();
        quint16 port = 0;
        // Every case opens the browser, since only the provider's answers differ, so the port is
        // always captured before the attempt ends.
        beforeBrowser = [&](const QUrl &) { port = google->listeningPort(); };
        const Outcome outcome = signIn();
        EXPECT_FALSE(outcome.userID) << c.name;
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->domain, KCGoogleSignInErrorDomain) << c.name;
        EXPECT_EQ(outcome.error->code, static_cast<qint64>(c.expected)) << c.name << ": " << outcome.error->failureReason().toStdString();
        EXPECT_EQ(provider.requests(KCFakeOAuthProvider::TokenPath).size() - tokenRequestsBefore, c.tokenRequests) << c.name;
        EXPECT_FALSE(accepts(port)) << c.name << ": the listener is closed";
    }
    // Checked once after the loop, so a protocol problem in any case fails the test.
    EXPECT_TRUE(provider.problems().isEmpty()) << provider.problems().join(QLatin1Char('\n')).toStdString();
}

TEST_F(GoogleSignInTest, TheListenerServesOnlyItsOneCallback)
{
    // The browser is slow: first something else knocks on the listener.
    std::optional<QUrl> authorizationPage;
    browserOpens = true;
    beforeBrowser = [&](const QUrl &url) { authorizationPage = url; };
    // This instance's browser hook only records the page and never visits it, so the test decides
    // what reaches the listener first.
    google = std::make_unique<KCGoogleSignIn>(KCGoogleSignIn::Environment{configuration(), [&](const QUrl &url) {
                                                                             authorizationPage = url;
                                                                             return true;
                                                                         },
                                                                         &timers});
    Outcome outcome;
    // No waiting here: the attempt must still be open when the stray request arrives.
    google->signIn([&outcome](const std::optional<QString> &userID, const std::optional<KCError> &error) { outcome = {true, userID, error}; });
    // The hook has already run by the time signIn() returns, so the page URL and port are
    // available at once.
    ASSERT_TRUE(authorizationPage);
    const quint16 port = google->listeningPort();
    ASSERT_NE(port, 0);

    std::optional<KCTestBrowser::Visit> stray;
    // A request to another path on the listener; a lastStatus of 0 means no HTTP status came back.
    browser.open(QUrl(QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(port)), [&](const KCTestBrowser::Visit &visit) { stray = visit; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stray.has_value(); }, 10000));
    EXPECT_EQ(stray->lastStatus, 0) << "nothing is served but the callback";
    // The attempt survives the stray request, and the listener still accepts connections, so the
    // real callback can still arrive.
    EXPECT_TRUE(google->isRunning()) << "a stray request is not the callback";
    EXPECT_TRUE(accepts(port));

    // Now the real page is visited, and its redirect completes the attempt.
    browser.open(*authorizationPage, [this](const KCTestBrowser::Visit &visit) { visits.append(visit); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.done; }, 20000));
    EXPECT_EQ(outcome.userID, provider.subject);
    EXPECT_FALSE(accepts(port));
}

TEST_F(GoogleSignInTest, AttemptsEndWithoutAnAnswer)
{
    // Started again: the first attempt is cancelled, quietly.
    google = std::make_unique<KCGoogleSignIn>(KCGoogleSignIn::Environment{configuration(), [](const QUrl &) { return true; }, &timers});
    // The browser hook succeeds without visiting anything, so each attempt here ends only by being
    // replaced, by a time-out or by cancel().
    Outcome first;
    google->signIn([&first](const std::optional<QString> &userID, const std::optional<KCError> &error) { first = {true, userID, error}; });
    const quint16 firstPort = google->listeningPort();
    Outcome second;
    google->signIn([&second](const std::optional<QString> &userID, const std::optional<KCError> &error) { second = {true, userID, error}; });
    // The first completion has already run inside the second signIn() call, before it returned, so
    // no event loop is needed.
    ASSERT_TRUE(first.done);
    ASSERT_TRUE(first.error);
    EXPECT_TRUE(KCGoogleSignInErrors::isCancelled(*first.error));
    EXPECT_FALSE(accepts(firstPort));
    EXPECT_TRUE(google->isRunning());

    // Nobody answers for ten minutes.
    timers.advance(10min);
    ASSERT_TRUE(second.done);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->code, static_cast<qint64>(KCGoogleSignInError::TimedOut));
    EXPECT_FALSE(google->isRunning());

    // cancel() ends one too.
    Outcome third;
    google->signIn([&third](const std::optional<QString> &userID, const std::optional<KCError> &error) { third = {true, userID, error}; });
    // cancel() calls the completion before it returns, with a cancelled error, as a restart does.
    google->cancel();
    ASSERT_TRUE(third.done);
    EXPECT_TRUE(KCGoogleSignInErrors::isCancelled(*third.error));
}

TEST_F(GoogleSignInTest, NoBrowserOrNoConfigurationStartsNothing)
{
    browserOpens = false;
    // The fixture's hook refuses, so the attempt fails with Browser and leaves nothing running.
    Outcome outcome = signIn();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, static_cast<qint64>(KCGoogleSignInError::Browser));
    EXPECT_FALSE(google->isRunning());

    // Each case breaks one requirement: an empty client ID, plain http on a host other than the
    // loopback address, or no user-info URL.
    const struct {
        const char *name;
        KCGoogleSignIn::Configuration configuration;
    } cases[] = {
        {"no client", {QString(), QUrl(QStringLiteral("https://a.example/auth")), QUrl(QStringLiteral("https://a.example/token")), QUrl(QStringLiteral("https://a.example/me"))}},
        {"plain http elsewhere", {QStringLiteral("c"), QUrl(QStringLiteral("http://a.example/auth")), QUrl(QStringLiteral("https://a.example/token")), QUrl(QStringLiteral("https://a.example/me"))}},
        {"no user info", {QStringLiteral("c"), QUrl(QStringLiteral("https://a.example/auth")), QUrl(QStringLiteral("https://a.example/token")), QUrl()}},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(KCGoogleSignIn::isConfigured(c.configuration)) << c.name;
        // A configuration that isConfigured rejects makes signIn() call its completion at once
        // with NotConfigured.
        KCGoogleSignIn unconfigured({c.configuration, [](const QUrl &) { return true; }, &timers});
        Outcome result;
        unconfigured.signIn([&result](const std::optional<QString> &userID, const std::optional<KCError> &error) { result = {true, userID, error}; });
        ASSERT_TRUE(result.done) << c.name;
        EXPECT_EQ(result.error->code, static_cast<qint64>(KCGoogleSignInError::NotConfigured)) << c.name;
    }
    EXPECT_TRUE(KCGoogleSignIn::isConfigured(configuration())) << "http is fine on the loopback address";
}

TEST(KCPKCE, TheChallengeIsTheVerifiersHashInBase64Url)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(KCPKCE::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Two generated pairs must differ, and each one's challenge must match its own verifier.
    const KCPKCE first = KCPKCE::generate();
    const KCPKCE second = KCPKCE::generate();
    EXPECT_EQ(first.verifier.size(), 43);
    EXPECT_NE(first.verifier, second.verifier);
    EXPECT_EQ(first.challenge, KCPKCE::challengeFor(first.verifier));
}
