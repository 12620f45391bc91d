/*
 * Sends POST requests through KCHTTPUtils to fake servers and checks what reaches each completion
 * and what reaches the server. A request is built with createPostURLRequest and handed to
 * sendAsynchronousRequest; the completion writes into a shared Outcome, and the test runs the
 * event loop until that Outcome changes. The tests cover how each kind of reply body parses or
 * fails, time-outs on the real clock and on a caller's fake clock, lost and refused connections,
 * and that a POST is neither sent twice nor sent on a kept-alive connection. Other tests check the
 * exact form body the service decodes, completion on the main thread from a worker, and trusting
 * an added certificate authority over HTTPS.
 */
#include "KCFakeAccountService.h"
#include "KCFakeTimerSource.h"
#include "KCHTTPUtils.h"
#include "KCTestCertificates.h"
#include "KCURLError.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Only an upper bound: every wait returns as soon as its condition holds.
constexpr int kWaitMilliseconds = 20000;
// The fake service records this path with a "/app/6.0" prefix, as the test of the exact POST
// shows.
const QString kUpdate = QStringLiteral("/computer/update.php");

struct Outcome {
    // Counted, not flagged, so a test can prove the completion ran exactly once.
    int calls = 0;
    QVariant reply;
    std::optional<KCError> error;
    // Set only by send(); requests sent any other way leave it false.
    bool onMainThread = false;
};

// Sends requests to a fake service and collects what reaches each completion.
class KCHTTPSenderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.listen()); }

    // The default parameters are a single field "k" set to 1. A builder that refuses the URL fails
    // the test and yields a default request, which the sender then rejects.
    static KCHTTPRequest requestFor(const QString &url, const KCRequestParameters &params = {{QStringLiteral("k"), 1}})
    {
        auto request = KCHTTPUtils::createPostURLRequest(url, params);
        EXPECT_TRUE(request);
        return request.value_or(KCHTTPRequest{});
    }

    static std::shared_ptr<Outcome> send(const std::optional<KCHTTPRequest> &request)
    {
        // The completion holds its own reference to the Outcome, so a late call after the test has
        // moved on still writes into live memory.
        auto outcome = std::make_shared<Outcome>();
        KCHTTPUtils::sendAsynchronousRequest(request, [outcome](const QVariant &reply, const std::optional<KCError> &error) {
            ++outcome->calls;
            outcome->reply = reply;
            outcome->error = error;
            outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        return outcome;
    }

    static bool finished(const Outcome &outcome)
    {
        return QTest::qWaitFor([&] { return outcome.calls > 0; }, kWaitMilliseconds);
    }

    // Whatever a transfer might still do after its completion has happened by the time a later
    // request through the same sender has completed.
    void expectNoFurtherCompletion(const Outcome &outcome)
    {
        // Uses another path, so the reply configured for kUpdate by the current case does not
        // affect the sentinel.
        const auto sentinel = send(requestFor(service.url(QStringLiteral("/computer/igdStats_v2.php"))));
        ASSERT_TRUE(finished(*sentinel));
        EXPECT_EQ(outcome.calls, 1);
    }

    // The transfer ended with exactly this error, and only once.
    void expectFailure(const Outcome &outcome, const QString &domain, qint64 code)
    {
        ASSERT_TRUE(finished(outcome));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, domain);
        EXPECT_EQ(outcome.error->code, code) << qPrintable(outcome.error->localizedDescription());
        // On failure the reply must be an invalid QVariant, not an empty map or an empty string.
        EXPECT_FALSE(outcome.reply.isValid());
        expectNoFurtherCompletion(outcome);
    }

    KCFakeAccountService service;
};

// errorDomain selects the check: when it is set, the case must fail with that domain and
// errorCode, and value is ignored; when it is empty, errorCode is unused.
struct ReplyCase {
    const char *name;
    KCFakeResponse response;
    QVariant value; // expected when the reply parses
    std::optional<QString> errorDomain;
    qint64 errorCode;
};

ReplyCase parsed(const char *name, const KCFakeResponse &response, const QVariant &value)
{
    return {name, response, value, std::nullopt, 0};
}

ReplyCase failed(const char *name, const KCFakeResponse &response, const QString &domain, qint64 code)
{
    return {name, response, QVariant(), domain, code};
}

TEST_F(KCHTTPSenderTest, EveryKindOfReplyReachesTheCompletionOnce)
{
    // A quote, KCHTTPMaximumReplyBodySize minus 2 letters and another quote make exactly the
    // maximum size; it parses to the letters alone.
    const QByteArray megabyteString = '"' + QByteArray(KCHTTPMaximumReplyBodySize - 2, 'a') + '"';
    // One byte over the limit with no Content-Length, so the limit can only be enforced while the
    // body streams in.
    KCFakeResponse streamedOversize = KCFakeResponse::json(QByteArray(KCHTTPMaximumReplyBodySize + 1, ' '));
    streamedOversize.sendContentLength = false;
    // Without Content-Length the body ends when the server closes the connection, and it must
    // still parse.
    KCFakeResponse closeDelimited = KCFakeResponse::json("[true]");
    closeDelimited.sendContentLength = false;
    KCFakeResponse delayed = KCFakeResponse::json("{\"late\":1}");
    delayed.delay = 200ms;
    // A 302 with a Location header; the sender must return this reply's own body and never request
    // the target.
    KCFakeResponse redirect = KCFakeResponse::json("{\"moved\":true}", 302);
    redirect.headers = {{"Location", "/app/6.0/computer/signout.php"}};

    const ReplyCase cases[] = {
        parsed("JSON object", KCFakeResponse::json(R"({"a@b.c":0,"n":[1]})"),
               QVariantMap{{QStringLiteral("a@b.c"), 0}, {QStringLiteral("n"), QVariantList{1}}}),
        parsed("JSON array", KCFakeResponse::json("[1,\"x\"]"), QVariantList{1, QStringLiteral("x")}),
        parsed("bare number", KCFakeResponse::json("1"), QVariant(qint64(1))),
        parsed("bare string", KCFakeResponse::json("\"x\""), QVariant(QStringLiteral("x"))),
        parsed("JSON with status 500: the status is not looked at", KCFakeResponse::json("{\"statusCode\":99}", 500),
               QVariantMap{{QStringLiteral("statusCode"), 99}}),
        parsed("delayed answer", delayed, QVariantMap{{QStringLiteral("late"), 1}}),
        parsed("body ended by closing the connection", closeDelimited, QVariantList{true}),
        parsed("redirect is not followed", redirect, QVariantMap{{QStringLiteral("moved"), true}}),
        parsed("exactly the largest body allowed", KCFakeResponse::json(megabyteString),
               QString::fromLatin1(megabyteString.mid(1, megabyteString.size() - 2))),
        failed("empty body", KCFakeResponse::json(""), KCJSONErrorDomain, KCJSONErrorCorruptData),
        failed("HTML error page with status 500",
               KCFakeResponse::withContentType("<html><body>Internal Server Error</body></html>", "text/html", 500),
               KCJSONErrorDomain, KCJSONErrorCorruptData),
        failed("text that is not JSON", KCFakeResponse::withContentType("OK", "text/plain"), KCJSONErrorDomain,
               KCJSONErrorCorruptData),
        failed("two JSON values", KCFakeResponse::json("1,2"), KCJSONErrorDomain, KCJSONErrorCorruptData),
        failed("connection closed without an answer", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer),
               KCURLErrorDomain, KCURLErrorNetworkConnectionLost),
        failed("connection closed mid-body", KCFakeResponse::withFault(KCFakeResponse::Fault::CloseMidBody, QByteArray(4096, '1')),
               KCURLErrorDomain, KCURLErrorNetworkConnectionLost),
        failed("announced body over the limit", KCFakeResponse::json(QByteArray(KCHTTPMaximumReplyBodySize + 1, ' ')),
               KCURLErrorDomain, KCURLErrorDataLengthExceedsMaximum),
        failed("streamed body over the limit", streamedOversize, KCURLErrorDomain, KCURLErrorDataLengthExceedsMaximum),
    };
    // The same kUpdate path serves every case, and setResponse replaces its reply before each
    // request.
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        service.setResponse(kUpdate, c.response);
        const auto outcome = send(requestFor(service.url(kUpdate)));
        if (c.errorDomain) {
            expectFailure(*outcome, *c.errorDomain, c.errorCode);
            continue;
        }
        ASSERT_TRUE(finished(*outcome));
        // Checked on the success branch only; failures are checked through expectFailure.
        EXPECT_TRUE(outcome->onMainThread);
        EXPECT_FALSE(outcome->error) << qPrintable(outcome->error->localizedDescription());
        EXPECT_EQ(outcome->reply, c.value);
        expectNoFurtherCompletion(*outcome);
    }
    // Checked once after every case, so a redirect followed in any case fails the test.
    EXPECT_TRUE(service.requests(QStringLiteral("/computer/signout.php")).isEmpty()) << "the redirect was followed";
}

TEST_F(KCHTTPSenderTest, AServerThatNeverAnswersTimesOut)
{
    struct Case {
        const char *name;
        KCFakeResponse response;
        QString why;
    } const cases[] = {
        {"silence: the inactivity time-out", KCFakeResponse::withFault(KCFakeResponse::Fault::NeverAnswer),
         QStringLiteral("The server sent nothing for too long.")},
        // Every byte puts the inactivity time-out off again, so only the deadline ends it.
        {"a byte at a time: the overall deadline", KCFakeResponse::withFault(KCFakeResponse::Fault::Trickle, QByteArray(5000, ' ')),
         QStringLiteral("The transfer took too long.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.setResponse(kUpdate, c.response);
        KCHTTPRequest request = requestFor(service.url(kUpdate));
        // Shortens the inactivity time-out to 300 ms, so the silent case ends quickly; the trickle
        // case sends faster than that and keeps postponing it.
        request.networkRequest.setTransferTimeout(300);
        const qsizetype before = service.requests().size();
        const auto outcome = send(request);
        // Without this wait, a time-out before the server saw the request would prove nothing
        // about its silence.
        ASSERT_TRUE(service.waitForRequests(before + 1)) << "the request must reach the server for its silence to count";
        expectFailure(*outcome, KCURLErrorDomain, KCURLErrorTimedOut);
        // The debug description tells which of the two timers ended the transfer.
        EXPECT_EQ(outcome->error->userInfo.value(KCErrorDebugDescriptionKey).toString(), c.why);
    }
}

TEST_F(KCHTTPSenderTest, TheTimeOutIsAMinuteOfSilenceOnTheCallersClock)
{
    KCFakeTimerSource timers;
    service.setResponse(kUpdate, KCFakeResponse::withFault(KCFakeResponse::Fault::NeverAnswer));
    auto outcome = std::make_shared<Outcome>();
    // The third argument is the caller's timer source, so the time-out is counted on the fake
    // clock and not on real time.
    KCHTTPUtils::sendAsynchronousRequest(
        requestFor(service.url(kUpdate)),
        [outcome](const QVariant &reply, const std::optional<KCError> &error) {
            ++outcome->calls;
            outcome->reply = reply;
            outcome->error = error;
        },
        timers);
    ASSERT_TRUE(service.waitForRequests(1));

    // However long the server keeps quiet in real time, only the caller's clock counts. (No
    // events run between the two steps: a late report of the request's upload would count as
    // progress and put the time-out off.)
    timers.advance(60s - 1ms);
    // After 59.999 seconds on the fake clock nothing has been reported; one more millisecond
    // reaches exactly 60 seconds, and the completion has run once, synchronously.
    EXPECT_EQ(outcome->calls, 0);
    timers.advance(1ms);
    ASSERT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, KCURLErrorTimedOut);
    expectNoFurtherCompletion(*outcome);
}

TEST_F(KCHTTPSenderTest, AConnectionLostBeforeTheAnswerIsReportedAndThePostNeverSentAgain)
{
    // The caller decides about retrying a POST; the transport must not quietly send it twice.
    const KCFakeResponse faults[] = {
        KCFakeResponse::withFault(KCFakeResponse::Fault::CloseWithoutAnswer),
        KCFakeResponse::withFault(KCFakeResponse::Fault::CloseMidBody, QByteArray(4096, '1')),
    };
    for (const KCFakeResponse &fault : faults) {
        SCOPED_TRACE(int(fault.fault));
        service.setResponse(kUpdate, fault);
        // Counted per path, so exactly one more request means the POST reached the server once and
        // was not resent after the loss.
        const qsizetype before = service.requests(kUpdate).size();
        const auto outcome = send(requestFor(service.url(kUpdate)));
        expectFailure(*outcome, KCURLErrorDomain, KCURLErrorNetworkConnectionLost);
        EXPECT_EQ(service.requests(kUpdate).size(), before + 1);
    }
}

TEST_F(KCHTTPSenderTest, NoConnectionIsKeptForALaterRequest)
{
    // A request sent on a connection the server closes as it arrives (its idle time-out ran out)
    // would be lost, since a POST is never sent again: every request gets a connection of its own.
    QTcpServer server;
    // A bare server that never closes a connection itself, so any close it sees comes from the
    // sender.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    int closed = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // Takes every pending connection, since one signal can stand for several.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // Answers with a two-byte JSON body once the request headers have ended.
                if (socket->readAll().contains("\r\n\r\n"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
            });
            // The socket is deleted only after it disconnects, so it stays valid for the readyRead
            // handler until then.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, &closed] {
                ++closed;
                socket->deleteLater();
            });
        }
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/app/6.0/computer/update.php").arg(server.serverPort());
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const auto outcome = send(requestFor(url));
        ASSERT_TRUE(finished(*outcome));
        EXPECT_FALSE(outcome->error);
        // Waiting for the n-th close shows the sender dropped the connection after the reply
        // rather than keeping it for reuse.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed == n; }, kWaitMilliseconds)) << "the connection was kept";
    }
    // Two requests must have used two separate connections.
    EXPECT_EQ(connections, 2);
}

TEST_F(KCHTTPSenderTest, ARefusedConnectionIsReportedSoTheCallerCanRetry)
{
    quint16 closedPort = 0;
    {
        // Binds an ephemeral port and frees it at the end of the scope, so a connection to that
        // port is expected to be refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const auto outcome = send(requestFor(QStringLiteral("http://127.0.0.1:%1/app/6.0/computer/update.php").arg(closedPort)));
    expectFailure(*outcome, KCURLErrorDomain, KCURLErrorCannotConnectToHost);
}

TEST_F(KCHTTPSenderTest, RequestsThatCannotBeSentCompleteAtOnce)
{
    const auto none = send(std::nullopt);
    // A missing request completes before send() returns, with the domain and code checked here.
    EXPECT_EQ(none->calls, 1);
    ASSERT_TRUE(none->error);
    EXPECT_EQ(none->error->domain, QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(none->error->code, -1000);

    // A file URL is rejected as unsupported before any connection is made, and the service
    // receives nothing.
    const auto file = send(requestFor(QStringLiteral("file:///etc/hostname")));
    EXPECT_EQ(file->calls, 1);
    ASSERT_TRUE(file->error);
    EXPECT_EQ(file->error->code, KCURLErrorUnsupportedURL);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(KCHTTPSenderTest, TheServiceReceivesThePostExactlyAsBuilt)
{
    // Covers arrays, a nested map and a value escaped in advance, so both the bracketed field
    // forms and the percent-encoding of "+", "&" and spaces are exercised.
    const KCRequestParameters params = {
        {QStringLiteral("kovraID"), QStringList{QStringLiteral("a@b.c"), QStringLiteral("d@e.f")}},
        {QStringLiteral("password"), QStringList{QStringLiteral("p+w 1"), QStringLiteral("x")}},
        {QStringLiteral("fb_uha"), QStringList{QStringLiteral("p+w 1"), QStringLiteral("x")}},
        {QStringLiteral("KCServicePort"),
         QVariant::fromValue(KCRequestParameters{{QStringLiteral("d@e.f"), 4000}, {QStringLiteral("a@b.c"), 0}})},
        {QStringLiteral("ComputerName"), KCHTTPUtils::escapeCharacters(QStringLiteral("Tom & Jerry+"))},
    };
    const KCHTTPRequest request = requestFor(service.url(kUpdate), params);
    const auto outcome = send(request);
    ASSERT_TRUE(finished(*outcome));
    // For this body the fake replies with each kovraID entry mapped to 0.
    EXPECT_EQ(outcome->reply, (QVariantMap{{QStringLiteral("a@b.c"), 0}, {QStringLiteral("d@e.f"), 0}}));

    ASSERT_EQ(service.requests().size(), 1);
    const KCFakeRecordedRequest received = service.requests().first();
    EXPECT_EQ(received.method, QStringLiteral("POST"));
    EXPECT_EQ(received.path, QStringLiteral("/app/6.0/computer/update.php"));
    EXPECT_EQ(received.header("content-type"), "application/x-www-form-urlencoded");
    // The decoded checks below only hold if the bytes that arrived are the ones the builder
    // produced.
    EXPECT_EQ(received.body, request.body);
    EXPECT_EQ(received.arrayField(QStringLiteral("kovraID")), (QStringList{QStringLiteral("a@b.c"), QStringLiteral("d@e.f")}));
    // A "+" reaches a standard form decoder as "%2b" in both encodings.
    EXPECT_EQ(received.arrayField(QStringLiteral("password")), (QStringList{QStringLiteral("p%2bw 1"), QStringLiteral("x")}));
    EXPECT_EQ(received.arrayField(QStringLiteral("fb_uha")), (QStringList{QStringLiteral("p%2bw 1"), QStringLiteral("x")}));
    EXPECT_EQ(received.dictionaryField(QStringLiteral("KCServicePort")),
              (QList<KCFakeRecordedRequest::Field>{{QStringLiteral("d@e.f"), QStringLiteral("4000")},
                                                   {QStringLiteral("a@b.c"), QStringLiteral("0")}}));
    // escapeCharacters had already escaped the value once, so after form decoding it still shows
    // its own escapes.
    EXPECT_EQ(received.field(QStringLiteral("ComputerName")), QStringLiteral("Tom%20%26%20Jerry%2b"));
}

TEST_F(KCHTTPSenderTest, CompletesOnTheMainThreadWhenSentFromAnother)
{
    const KCHTTPRequest request = requestFor(service.url(kUpdate));
    std::shared_ptr<Outcome> outcome;
    // The worker only starts the request and then exits; the completion must still arrive, on the
    // main thread.
    QThread *worker = QThread::create([&] { outcome = send(request); });
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, kWaitMilliseconds));
    // Deleted only once it has finished, after which the transfer must still complete without it.
    delete worker;
    ASSERT_TRUE(finished(*outcome));
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_FALSE(outcome->error);
}

// HTTPS against a server whose certificate a test authority signed.
class KCHTTPSenderTLSTest : public ::testing::Test {
protected:
    // The certificates are generated once for the whole suite; the folder is held by a raw pointer
    // so it outlives each test, and it is deleted in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        QString error;
        certificates = KCTestCertificates::generate(folder->path(), &error);
        ASSERT_TRUE(certificates) << qPrintable(error);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    // TLS must be configured before listen(), so the service starts out speaking HTTPS.
    void SetUp() override
    {
        ASSERT_TRUE(certificates);
        QString error;
        ASSERT_TRUE(service.useTls(certificates->serverCertificate, certificates->serverKey, &error)) << qPrintable(error);
        ASSERT_TRUE(service.listen());
    }
    // Clears any added authority after each test; an empty path must return no error, and no trust
    // carries over into the next test.
    void TearDown() override { EXPECT_FALSE(KCHTTPUtils::setAdditionalCertificateAuthorityFile(QString())); }

    std::shared_ptr<Outcome> sendUpdate()
    {
        auto outcome = std::make_shared<Outcome>();
        // Sent without the fixture's send(), and the wait below returns only after the completion
        // has run or the time limit has passed.
        KCHTTPUtils::sendAsynchronousRequest(KCHTTPUtils::createPostURLRequest(service.url(kUpdate), {{QStringLiteral("kovraID"), QStringList{QStringLiteral("a")}}}),
                                             [outcome](const QVariant &reply, const std::optional<KCError> &error) {
                                                 ++outcome->calls;
                                                 outcome->reply = reply;
                                                 outcome->error = error;
                                             });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->calls > 0; }, kWaitMilliseconds));
        return outcome;
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline std::optional<KCTestCertificates> certificates;
    KCFakeAccountService service;
};

TEST_F(KCHTTPSenderTLSTest, AnUntrustedCertificateIsRefused)
{
    // With no authority added, the test authority's server certificate is not trusted.
    const auto outcome = sendUpdate();
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain, KCURLErrorDomain);
    EXPECT_EQ(outcome->error->code, KCURLErrorServerCertificateUntrusted);
    EXPECT_TRUE(service.requests().isEmpty()) << "nothing may be sent before the server is trusted";
}

TEST_F(KCHTTPSenderTLSTest, TheConfiguredAuthorityIsTrustedUntilItIsRemoved)
{
    // An empty optional means the authority file was accepted.
    EXPECT_FALSE(KCHTTPUtils::setAdditionalCertificateAuthorityFile(certificates->authorityCertificate));
    const auto trusted = sendUpdate();
    EXPECT_FALSE(trusted->error) << qPrintable(trusted->error->localizedDescription());
    EXPECT_EQ(trusted->reply, (QVariantMap{{QStringLiteral("a"), 0}}));

    // A connection kept open from the trusted exchange must not outlive the trust.
    EXPECT_FALSE(KCHTTPUtils::setAdditionalCertificateAuthorityFile(QString()));
    const auto refused = sendUpdate();
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code, KCURLErrorServerCertificateUntrusted);
    // Still one request: the refused exchange sent nothing, which also shows that no connection
    // survived from the trusted one.
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(KCHTTPSenderTLSTest, AnAuthorityFileThatCannotServeIsAnErrorAndChangesNothing)
{
    // A file shaped like a PEM certificate whose body is not base64.
    QFile garbage(folder->filePath(QStringLiteral("garbage.pem")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    garbage.close();

    EXPECT_FALSE(KCHTTPUtils::setAdditionalCertificateAuthorityFile(certificates->authorityCertificate));
    // A missing file, a broken certificate and a directory each fail with their own code in
    // NSCocoaErrorDomain.
    const std::pair<QString, qint64> cases[] = {
        {folder->filePath(QStringLiteral("missing.pem")), 260},
        {garbage.fileName(), 259},
        {folder->path(), 257},
    };
    for (const auto &[path, code] : cases) {
        const auto error = KCHTTPUtils::setAdditionalCertificateAuthorityFile(path);
        ASSERT_TRUE(error) << qPrintable(path);
        EXPECT_EQ(error->domain, QStringLiteral("NSCocoaErrorDomain"));
        EXPECT_EQ(error->code, code) << qPrintable(path);
    }
    // After three rejected files, the authority set at the start of the test is still the one in
    // use.
    EXPECT_FALSE(sendUpdate()->error) << "the authority set before is still trusted";
}

} // namespace
