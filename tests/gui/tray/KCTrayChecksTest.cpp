// The account check and the computer check against the fake account service, each answer the
// service can give: nothing to do, sign out, log, or ask again a minute later.

#include "KCAccountTypes.h"
#include "KCNetworkReachability.h"
#include "KCTrayFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The fake service's endpoints whose request counts the tests compare before and after each check.
const QString StatusEndpoint = QStringLiteral("/computer/signinStatus.php");
const QString ComputerEndpoint = QStringLiteral("/computer/status.php");
const QString SignOutEndpoint = QStringLiteral("/computer/signout.php");

// A reachability that says what the test says.
class FakeReachability final : public KCNetworkReachability {
public:
    // The answer is fixed when the object is built and never changes.
    explicit FakeReachability(bool reachable)
        : _reachable(reachable)
    {
    }
    bool isReachable() const override { return _reachable; }

private:
    bool _reachable;
};

class KCTrayChecksTest : public KCTrayFixture {
protected:
    // Signed in, launched, the daemon's identifier known (it names the computer in every request).
    void start(bool online = true)
    {
        // Stores an account first, so the checks have someone signed in.
        storeAccount();
        launch([online](AppDelegate::Environment &environment) {
            // The factory is installed before launch, so the delegate's reachability is the fake;
            // start(false) makes every check see no network.
            environment.makeReachability = [online] { return std::make_unique<FakeReachability>(online); };
        });
        client->helperToolStatusChanged(daemonSettings(2));
    }
    // What did not happen can only be seen by giving it time to happen.
    static void settle() { QTest::qWait(300); }
};

} // namespace

TEST_F(KCTrayChecksTest, TheAccountCheckActsOnEachAnswer)
{
    start();
    // signsOut expects a sign-out request and the disabled icon; asksAgain expects a retry a
    // minute later, which only the case with no answer at all should cause.
    const struct {
        const char *name;
        KCFakeResponse response;
        bool signsOut;
        const char *logged;     // a line the check logs, or nullptr
        bool asksAgain;         // a minute later
    } cases[] = {
        {"signed in", KCFakeResponse::json(R"({"statusCode":21})"), false, nullptr, false},
        {"wrong password", KCFakeResponse::json(R"({"statusCode":20})"), true, "Sign out response: ", false},
        {"credentials rejected", KCFakeResponse::json(R"({"statusCode":19})"), true, "Sign out response: ", false},
        {"not signed in", KCFakeResponse::json(R"({"statusCode":22})"), true, "Sign out response: ", false},
        {"an unexpected code", KCFakeResponse::json(R"({"statusCode":5})"), false, "fetchKovraIdStatus unexpected status: 5", false},
        {"no answer at all", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer), false, "fetchKovraIdStatus error: ", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that signed out leaves nobody signed in, so the account is stored again before
        // the next case.
        if (!accounts->isSignedIn())
            storeAccount();
        service.setResponse(StatusEndpoint, c.response);
        // Counts taken before the check, so each case measures only its own requests.
        const qsizetype asked = service.requests(StatusEndpoint).size();
        const qsizetype signOuts = service.requests(SignOutEndpoint).size();
        QSignalSpy checked(delegate.get(), &AppDelegate::accountCheckFinished);
        QSignalSpy signedOut(delegate.get(), &AppDelegate::signOutFinished);
        delegate->fetchKovraIdStatus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty(); }, 15000));
        if (c.signsOut) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !signedOut.isEmpty(); }, 15000));
            EXPECT_FALSE(accounts->isSignedIn());
            EXPECT_EQ(service.requests(SignOutEndpoint).size(), signOuts + 1);
            EXPECT_EQ(delegate->currentIconName(), QStringLiteral("kc-menubar-disabled"));
        } else {
            EXPECT_TRUE(accounts->isSignedIn());
        }
        if (c.logged) {
            EXPECT_TRUE(log().contains(QString::fromLatin1(c.logged))) << log().right(600).toStdString();
        }
        // A minute later: asked again only after a failed request.
        service.setResponse(StatusEndpoint, KCFakeResponse::json(R"({"statusCode":21})"));
        // The fixture's timers drive the retry; 61 seconds takes them past the one-minute mark.
        timers.advance(std::chrono::seconds(61));
        if (c.asksAgain) {
            EXPECT_TRUE(service.waitForRequests(asked + 2));
        }
        settle();
        // Worked example: for "no answer at all" the check adds one request and the retry one
        // more, so the count is asked + 2; every other case stays at asked + 1.
        EXPECT_EQ(service.requests(StatusEndpoint).size(), asked + (c.asksAgain ? 2 : 1));
    }
}

TEST_F(KCTrayChecksTest, TheComputerCheckSignsOutOnlyAnUnregisteredComputer)
{
    start();
    const struct {
        const char *name;
        KCFakeResponse response;
        const char *logged;
        bool signsOut;
    } cases[] = {
        {"registered", KCFakeResponse::json(R"({"statusCode":0})"), "fetchComputerStatus: 0.", false},
        {"a code as text", KCFakeResponse::json(R"({"statusCode":"29"})"), "fetchComputerStatus: Invalid response.", false},
        {"no code", KCFakeResponse::json(R"({"status":"fine"})"), "fetchComputerStatus: Invalid response.", false},
        {"unregistered", KCFakeResponse::json(R"({"statusCode":29})"), "Will sign out because computer was unregistered.", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.setResponse(ComputerEndpoint, c.response);
        QSignalSpy checked(delegate.get(), &AppDelegate::computerCheckFinished);
        QSignalSpy signedOut(delegate.get(), &AppDelegate::signOutFinished);
        delegate->fetchComputerStatus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty(); }, 15000));
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.logged))) << log().right(600).toStdString();
        if (c.signsOut) {
            // The sign-out is awaited only when it is expected; otherwise the state is checked as
            // soon as the check finishes.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !signedOut.isEmpty(); }, 15000));
        }
        EXPECT_EQ(accounts->isSignedIn(), !c.signsOut);
    }
}

TEST_F(KCTrayChecksTest, TheComputerIsCheckedEveryTwoHoursWhileSignedIn)
{
    start();
    // Any refresh of the status sets the two-hour timer from the signed-in state.
    showStatus(4);
    // Counted before the clock moves, so exactly the one request from the two-hour timer is
    // measured.
    const qsizetype before = service.requests(ComputerEndpoint).size();
    timers.advance(std::chrono::hours(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.requests(ComputerEndpoint).size() == before + 1; }, 10000));

    // Signed out, the next refresh stops it.
    QSignalSpy signedOut(delegate.get(), &AppDelegate::signOutFinished);
    delegate->signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signedOut.isEmpty(); }, 15000));
    // This refresh sees nobody signed in and stops the timer.
    showStatus(2);
    // Four hours would fire a running timer twice; the count must stay at before + 1.
    timers.advance(std::chrono::hours(4));
    settle();
    EXPECT_EQ(service.requests(ComputerEndpoint).size(), before + 1);
}

TEST_F(KCTrayChecksTest, WithoutANetworkNeitherCheckAsks)
{
    start(false);
    delegate->fetchKovraIdStatus();
    delegate->fetchComputerStatus();
    settle();
    EXPECT_TRUE(service.requests().isEmpty());
    // Each check logs the unreachable line once and sends nothing, so the service records no
    // requests at all.
    EXPECT_EQ(log().count(QStringLiteral("Network is unreachable")), 2);
}
