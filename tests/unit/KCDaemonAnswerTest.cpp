/*
 * Runs a daemon against a table of answers that the fake account service gives to an update,
 * checking what reaches the client and the daemon's state. A case either names the two statuses
 * the answer sets and the account errors that follow, or is a failed transfer whose error domain
 * and code the client hears of. Failures are retried once per failure, 120 seconds later on the
 * fixture's timers, and the last retry finds the service answering. A second test checks that an
 * update sent by hand takes the place of the pending retry.
 */
#include "KCDaemonOrchestrationSupport.h"

#include "KCDaemonKeychainAccess.h"
#include "KCHTTPUtils.h"
#include "KCURLError.h"

#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

const QString Alice = QStringLiteral("alice");
const QString Bob = QStringLiteral("bob");

// One account error the client should receive: the account, the daemon error code and the failure
// reason that KCError::withFailureReason pairs with it for comparison.
struct AccountError {
    QString account;
    qint64 code;
    QString failureReason;
};

struct AnswerCase {
    const char *name;
    KCFakeResponse response;
    // Statuses the answer gives; none when the answer is a failure that is retried.
    std::optional<std::pair<QString, QString>> statuses;
    QList<AccountError> errors;
    // For failures: the error the client hears of.
    QString errorDomain;
    qint64 errorCode = 0;
    // When set, the daemon is pointed at a loopback port with nothing listening, so the fake
    // service records no request for the failed tries.
    bool serviceDown = false;
    // How long the service keeps quiet before the daemon gives up on it; 0 when it answers.
    std::chrono::milliseconds silence{0};
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

// A case whose body the daemon reads as per-account statuses. The error domain stays empty and the
// code stays 0, and account errors default to none.
AnswerCase answered(const char *name, const QByteArray &json, const QString &alice, const QString &bob, QList<AccountError> errors = {})
{
    return {name, KCFakeResponse::json(json), std::make_pair(alice, bob), errors, {}, 0};
}

// Leaves the statuses empty, which the test reads as a failure that must be retried.
AnswerCase failed(const char *name, const KCFakeResponse &response, const QString &domain, qint64 code)
{
    return {name, response, std::nullopt, {}, domain, code};
}

AnswerCase refused()
{
    AnswerCase c = failed("service down", KCFakeResponse::json("{}"), KCURLErrorDomain, KCURLErrorCannotConnectToHost);
    c.serviceDown = true;
    return c;
}

// The service never answers, and the silence equals the daemon's default transfer time-out, so
// awaitAnswer can step the clock to exactly that moment.
AnswerCase tooSlow()
{
    AnswerCase c = failed("slower than the time-out", KCFakeResponse::withFault(KCFakeResponse::Fault::NeverAnswer), KCURLErrorDomain,
                          KCURLErrorTimedOut);
    c.silence = std::chrono::milliseconds(KCHTTPDefaultTransferTimeoutMilliseconds);
    return c;
}

// Bytes that are no text at all, as a broken proxy or a misconfigured server might send.
constexpr char GarbageBytes[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe{\"alice\":0";
// Subtracting one drops the literal's terminating null, and the length-taking constructor keeps
// the embedded zero bytes that a plain C-string constructor would stop at.
const QByteArray Garbage(GarbageBytes, sizeof(GarbageBytes) - 1);

const QString NotFound = KCDaemonStatusAccountNotFound;

// Codes 0, 20, 25 and 29 set statuses per account, and only 20, 25 and 29 raise an account error.
// Any other code, shape or JSON type leaves an account not found without an error. Non-JSON
// bodies, cut transfers, a refused connection and silence all fail and are retried.
const AnswerCase answerCases[] = {
    answered("each account its own code", R"({"alice":0,"bob":20})", KCDaemonStatusAccountUpdated, KCDaemonStatusAccountPasswordMismatch,
             {{Bob, 20, QStringLiteral("Wrong password")}}),
    answered("unverified and unregistered", R"({"alice":25,"bob":29})", KCDaemonStatusAccountUnverified, KCDaemonStatusAccountUnregistered,
             {{Alice, 25, QStringLiteral("Kovra Account unverified")}, {Bob, 29, QStringLiteral("Computer Unregistered")}}),
    answered("a code without a meaning", R"({"alice":7,"bob":0})", NotFound, KCDaemonStatusAccountUpdated),
    answered("a JSON array", "[0,0]", NotFound, NotFound),
    answered("a dictionary without the accounts", R"({"carol":0})", NotFound, NotFound),
    answered("numbers as strings", R"({"alice":"0","bob":"20"})", NotFound, NotFound),
    answered("a fraction and a boolean", R"({"alice":0.5,"bob":true})", NotFound, NotFound),
    answered("a bare number", "0", NotFound, NotFound),
    answered("null for each", R"({"alice":null,"bob":null})", NotFound, NotFound),
    failed("an HTML page", KCFakeResponse::withContentType("<html><body>Welcome</body></html>", "text/html"), KCJSONErrorDomain,
           KCJSONErrorCorruptData),
    failed("an HTML error page", KCFakeResponse::withContentType("<html><body>Bad Gateway</body></html>", "text/html", 502),
           KCJSONErrorDomain, KCJSONErrorCorruptData),
    failed("an HTML 500 page", KCFakeResponse::withContentType("<html><body>Internal Server Error</body></html>", "text/html", 500),
           KCJSONErrorDomain, KCJSONErrorCorruptData),
    failed("garbage", KCFakeResponse::withContentType(Garbage, "application/octet-stream"), KCJSONErrorDomain, KCJSONErrorCorruptData),
    failed("an empty body", KCFakeResponse::json(""), KCJSONErrorDomain, KCJSONErrorCorruptData),
    failed("closed mid-body", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseMidBody, R"({"alice":0,"bob":0})"), KCURLErrorDomain,
           KCURLErrorNetworkConnectionLost),
    failed("closed without an answer", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer), KCURLErrorDomain,
           KCURLErrorNetworkConnectionLost),
    refused(),
    tooSlow(),
};

class KCDaemonAnswerTest : public KCDaemonFixture, public ::testing::WithParamInterface<AnswerCase> {
protected:
    // Binds an ephemeral loopback port, notes its number and closes it, giving a URL on which no
    // one is expected to accept a connection.
    static QString closedPortBaseURL()
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/app/6.0").arg(port);
    }

    // Waits for the answer to the n-th update; a service that keeps quiet is waited out on the
    // daemon's clock, once the request has reached it.
    void awaitAnswer(const AnswerCase &c, int n)
    {
        // Stepping to 1 ms short of the silence must leave only the earlier n-1 errors, which
        // shows the daemon waits the whole time-out. The last millisecond then makes it give up.
        if (c.silence > 0ms) {
            ASSERT_TRUE(waitForRequestsTo(UpdateEndpoint, n));
            // No events run between the two steps: a late report of the upload would count as
            // progress and put the time-out off.
            timers.advance(c.silence - 1ms);
            ASSERT_EQ(client.updateErrors.size(), n - 1) << "given up before the time-out";
            timers.advance(1ms);
        }
        ASSERT_TRUE(waitForUpdateAnswers(n));
    }

    QStringList storedAccounts() { return KCDaemonKeychainAccessCopyAccountList(keychain, store); }
};

} // namespace

TEST_P(KCDaemonAnswerTest, AnswerSetsTheStatusesOrIsRetriedOnceAfterTwoMinutes)
{
    const AnswerCase &c = GetParam();
    service.setResponse(UpdateEndpoint, c.response);
    if (c.serviceDown)
        KCHTTPUtils::setAccountServiceBaseURL(closedPortBaseURL());
    startWith({{Alice, QStringLiteral("pw-a")}, {Bob, QStringLiteral("pw-b")}});
    mapEveryAccount();
    // Until an answer arrives, each account reads as updating.
    EXPECT_EQ(daemon->accountStatus().value(Alice), KCDaemonStatusAccountUpdating);
    ASSERT_NO_FATAL_FAILURE(awaitAnswer(c, 1));

    if (c.statuses) {
        EXPECT_EQ(daemon->accountStatus().value(Alice), c.statuses->first);
        EXPECT_EQ(daemon->accountStatus().value(Bob), c.statuses->second);
        // Account errors are compared in the order the daemon reported them. Each one must also
        // appear once as an "Update error: " event carrying its description.
        ASSERT_EQ(client.accountErrors.size(), c.errors.size());
        for (qsizetype i = 0; i < c.errors.size(); ++i) {
            EXPECT_EQ(client.accountErrors[i].first, c.errors[i].account);
            EXPECT_EQ(client.accountErrors[i].second, KCError::withFailureReason(KCDaemonErrorDomain, c.errors[i].code, c.errors[i].failureReason));
            EXPECT_EQ(client.eventCount(QStringLiteral("Update error: ") + client.accountErrors[i].second.localizedDescription()), 1);
        }
        EXPECT_TRUE(client.updateErrors.isEmpty());
        EXPECT_TRUE(daemon->lastSentDict());
        EXPECT_EQ(client.statuses.last().value(KCDaemonStatusAccounts).toMap().value(Alice), c.statuses->first);
        // Whatever the service said, the accounts stay.
        EXPECT_EQ(daemon->accountStatus().keys(), QStringList({Alice, Bob}));
        EXPECT_EQ(storedAccounts(), QStringList({Alice, Bob}));
        // A successful answer, even one that leaves accounts not found, schedules no retry: ten
        // minutes later only the first update has gone out.
        timers.advance(10min);
        EXPECT_EQ(client.eventCount(QStringLiteral("Sending update: ")), 1);
        EXPECT_EQ(updates().size(), 1);
        return;
    }

    // Each failure leaves exactly one retry, two minutes later: the service hears one update per
    // retry and nothing in between, however often it fails.
    constexpr int Failures = 3;
    for (int n = 1; n <= Failures; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(client.updateErrors.size(), n);
        EXPECT_EQ(client.updateErrors.last().first.domain, c.errorDomain);
        EXPECT_EQ(client.updateErrors.last().first.code, c.errorCode) << client.updateErrors.last().first.localizedDescription().toStdString();
        EXPECT_EQ(client.eventCount(QStringLiteral("Failed to send update to server.")), n);
        EXPECT_EQ(log.count(QStringLiteral("Failed to update with the Kovra Connect server. Retrying in 120.0 seconds")), n);
        EXPECT_EQ(daemon->accountStatus().value(Alice), KCDaemonStatusAccountUpdating);
        EXPECT_EQ(daemon->accountStatus().value(Bob), KCDaemonStatusAccountUpdating);
        EXPECT_EQ(storedAccounts(), QStringList({Alice, Bob}));
        EXPECT_FALSE(daemon->lastSentDict());
        EXPECT_TRUE(client.accountErrors.isEmpty());
        // A refused connection never reaches the fake service, so it records no update. Every
        // other failure adds one per try.
        EXPECT_EQ(updates().size(), c.serviceDown ? 0 : n);

        // On the third failure the response and URL are restored before the retry fires, so the
        // fourth update succeeds and the loop stops retrying.
        if (n == Failures) {
            // The service is back for the last retry.
            service.setResponse(UpdateEndpoint, KCFakeResponse::accountStatuses(0));
            KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
        }
        // The retry must fire exactly at 120 s: at 119.999 s the count is still n, and at 120 s it
        // is n+1.
        timers.advance(120s - 1ms);
        EXPECT_EQ(client.eventCount(QStringLiteral("Sending update: ")), n);
        timers.advance(1ms);
        EXPECT_EQ(client.eventCount(QStringLiteral("Sending update: ")), n + 1);
        if (n < Failures) {
            ASSERT_NO_FATAL_FAILURE(awaitAnswer(c, n + 1));
        }
    }
    // The loop stops after the fourth update is sent but before its answer, which is awaited here.
    ASSERT_TRUE(waitForUpdateAnswers(Failures + 1));
    EXPECT_EQ(daemon->accountStatus().value(Alice), KCDaemonStatusAccountUpdated);
    EXPECT_EQ(daemon->accountStatus().value(Bob), KCDaemonStatusAccountUpdated);
    timers.advance(10min);
    EXPECT_EQ(client.eventCount(QStringLiteral("Sending update: ")), Failures + 1);
    // In the refused case, only the final successful update reaches the service (1). Otherwise the
    // service sees three failed tries plus one success (4).
    EXPECT_EQ(updates().size(), c.serviceDown ? 1 : Failures + 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, KCDaemonAnswerTest, ::testing::ValuesIn(answerCases), caseName<AnswerCase>);

class KCDaemonRetryTest : public KCDaemonFixture {};

TEST_F(KCDaemonRetryTest, AnotherUpdateCancelsThePendingRetry)
{
    // An empty body fails, which leaves a retry pending for 120 s.
    service.setResponse(UpdateEndpoint, KCFakeResponse::json(""));
    startWith({{Alice, QStringLiteral("pw-a")}});
    mapEveryAccount();
    ASSERT_TRUE(waitForUpdateAnswers(1));
    ASSERT_EQ(client.updateErrors.size(), 1);

    service.setResponse(UpdateEndpoint, KCFakeResponse::accountStatuses(0));
    timers.advance(60s);
    daemon->sendUpdateToServer();
    ASSERT_TRUE(waitForUpdateAnswers(2));
    // The retry that was pending would have gone out now.
    timers.advance(60s);
    EXPECT_EQ(client.eventCount(QStringLiteral("Sending update: ")), 2);
    EXPECT_EQ(updates().size(), 2);
}
