/*
 * These tests drive HelperToolConnection, the client side of the daemon's bus interface, against
 * daemons started on a private system bus. Each request has a name, a time-out in seconds (0 for
 * none), a failure handler, and an execution function that receives the server proxy and a
 * finished function. Once the reply handler calls finished, neither a time-out nor a lost
 * connection counts as a failure. KCFakeTimerSource fires time-outs only when a test advances it,
 * and KCLogCapture collects the connection's log lines for counting. The daemon's call-backs reach
 * the client's protected hooks, which RecordingClient keeps.
 */
#include "HelperToolConnection.h"
#include "KCFakeHelperToolDaemon.h"
#include "KCFakeTimerSource.h"
#include "KCLogCapture.h"
#include "KCTestDaemonOnBus.h"

#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Records the daemon's call-backs.
class RecordingClient final : public HelperToolConnection {
public:
    using HelperToolConnection::HelperToolConnection;

    QList<QVariantMap> statuses;
    QList<std::pair<QString, KCError>> accountErrors;
    QList<std::pair<KCError, QVariantMap>> updateErrors;
    QStringList events;

protected:
    void portMappingStatusChanged(const QVariantMap &status) override { statuses.append(status); }
    void kovraIdError(const QString &account, const KCError &error) override { accountErrors.append({account, error}); }
    void updateError(const KCError &error, const QVariantMap &response) override { updateErrors.append({error, response}); }
    void logServiceEvent(const QString &message) override { events.append(message); }
};

// What became of one request: how often its failure call-back ran, why (none for a time-out, when
// asked through the reporting variant) and the replies it got.
struct Outcome {
    int failures = 0;
    QList<std::optional<KCError>> reasons;
    QStringList replies;
};

class HelperToolConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KC_REQUIRE_ROOT_FOR_BUS();
        ASSERT_TRUE(bus.start()) << bus.error().toStdString();
    }

    // Asks for the daemon's version with that time-out; the reply handler calls `finished` first.
    // Through the variant that reports why a request failed when asked.
    enum class Failure { Plain, WithReason };
    // With a timeout of 10, the request fails once the fake timers reach 10 s and logs 'timed out
    // after 10.0 seconds'; with 0, no timer is started. Plain passes a failure handler that gets
    // no reason. WithReason records each reason: std::nullopt for a time-out, otherwise an error
    // whose domain is the D-Bus error name.
    std::shared_ptr<Outcome> requestVersion(HelperToolConnection &client, double timeout, Failure failure = Failure::Plain)
    {
        auto outcome = std::make_shared<Outcome>();
        // The execution captures outcome by value and no local of this function, so it can run
        // after requestVersion has returned.
        auto execution = [outcome](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
            proxy.getVersion([outcome, finished](const QString &version) {
                finished();
                outcome->replies.append(version);
            });
        };
        if (failure == Failure::Plain) {
            client.performXPCRequestWithName(QStringLiteral("getVersion"), timeout, [outcome] { ++outcome->failures; }, execution);
        } else {
            client.performXPCRequestWithFailureReason(QStringLiteral("getVersion"), timeout,
                                                      [outcome](const std::optional<KCError> &reason) {
                                                          ++outcome->failures;
                                                          outcome->reasons.append(reason);
                                                      },
                                                      execution);
        }
        return outcome;
    }

    KCPrivateSystemBus bus;
    KCFakeTimerSource timers;
    KCLogCapture log;
};

// Runs against the daemon's own service over the real proxy and listener. fetchSettings must
// return exactly the operations' status, and a mapped port must still be a quint16 after the bus
// round trip. userSettingsChanged must reach the operations unchanged and answer true.
TEST(HelperToolConnectionWithTheDaemonTest, TheClientAndTheDaemonServiceUnderstandEachOther)
{
    KC_REQUIRE_ROOT_FOR_BUS();
    KCFakeTimerSource timers;
    KCLogCapture log;
    KCTestDaemonOnBus daemon;
    QString error;
    ASSERT_TRUE(daemon.start(false, &error)) << error.toStdString();
    RecordingClient client(timers);

    std::optional<QVariantMap> settings;
    // The failure handler is empty, so a failed request would leave settings unset and the wait
    // would run out.
    client.performXPCRequestWithName(QStringLiteral("fetchSettings"), 10, {},
                                     [&](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
                                         proxy.getSettings([&, finished](const QVariantMap &status) {
                                             finished();
                                             settings = status;
                                         });
                                     });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.has_value(); }, 30000));
    EXPECT_EQ(*settings, KCRecordingOperations::status());
    const QVariantMap ports = settings->value(QStringLiteral("KCDaemonStatusMappedPorts")).toMap();
    EXPECT_EQ(ports.value(QStringLiteral("a@example.com")).metaType(), QMetaType::fromType<quint16>());

    std::optional<bool> changed;
    const QVariantMap change{{QStringLiteral("KCDaemonSettingsKCServiceLastLocalPorts"),
                              QVariantMap{{QStringLiteral("a@example.com"), qint64(5900)}}}};
    client.performXPCRequestWithName(QStringLiteral("userSettingsChanged"), 10, {},
                                     [&](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
                                         proxy.userSettingsChanged(change, [&, finished](bool success) {
                                             finished();
                                             changed = success;
                                         });
                                     });
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.has_value(); }, 30000));
    EXPECT_TRUE(*changed);
    EXPECT_EQ(daemon.operations.lastSettings, change);

    // The client was accepted with its first call and now gets the call-backs.
    EXPECT_EQ(daemon.listener->clients().currentClient(), client.uniqueName());
    const KCError accountError = KCError::withFailureReason(KCDaemonErrorDomain, 29, QStringLiteral("Computer unregistered"));
    const QVariantMap response{{QStringLiteral("status"), qint64(29)}};
    daemon.listener->client().portMappingStatusChanged(KCRecordingOperations::status());
    daemon.listener->client().kovraIdError(QStringLiteral("a@example.com"), accountError);
    daemon.listener->client().updateError(accountError, response);
    daemon.listener->client().logServiceEvent(QStringLiteral("Did wake..."));
    // The daemon sends the four call-backs in order, and messages from one sender arrive in the
    // order sent. So once the last one, the service event, is here, the other three have arrived
    // too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.events.size() == 1; }, 30000));
    EXPECT_EQ(client.statuses, QList<QVariantMap>{KCRecordingOperations::status()});
    EXPECT_EQ(client.accountErrors, (QList<std::pair<QString, KCError>>{{QStringLiteral("a@example.com"), accountError}}));
    EXPECT_EQ(client.updateErrors, (QList<std::pair<KCError, QVariantMap>>{{accountError, response}}));
    EXPECT_EQ(client.events, QStringList{QStringLiteral("Did wake...")});
    EXPECT_EQ(log.count(QStringLiteral("Helper tool error")), 0);
}

// With a time-out of 0 no timer is started at all, so even a day of fake time fails nothing while
// the daemon holds its reply. Only the daemon leaving the bus fails the request. It fails once,
// with one error log line and exactly one of the two connection-loss lines.
TEST_F(HelperToolConnectionTest, WithoutATimeOutOnlyAConnectionErrorFailsTheRequest)
{
    KCFakeHelperToolDaemon daemon(bus, QStringLiteral("3.9.0"));
    ASSERT_TRUE(daemon.start());
    daemon.holdReplies = true;
    RecordingClient client(timers);

    const auto outcome = requestVersion(client, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.calls.size() == 1; }, 30000));
    EXPECT_EQ(timers.activeTimerCount(), 0);
    timers.advance(24h);
    EXPECT_EQ(outcome->failures, 0);

    daemon.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->failures > 0; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client.isConnected(); }, 30000));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_TRUE(outcome->replies.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("getVersion - Helper tool error: ")), 1);
    EXPECT_EQ(log.lines().count(QStringLiteral("connection interrupted")) + log.lines().count(QStringLiteral("connection invalidated")), 1);
}

// The time-out fires at exactly 10 s: 9999 ms is not enough, and one more millisecond fails the
// request with no reason. The held reply, answered afterwards, still reaches the reply handler.
// The failure count stays at 1 and the connection survives the time-out.
TEST_F(HelperToolConnectionTest, AReplyAfterTheTimeOutIsStillHandled)
{
    KCFakeHelperToolDaemon daemon(bus, QStringLiteral("3.9.0"));
    ASSERT_TRUE(daemon.start());
    daemon.holdReplies = true;
    RecordingClient client(timers);

    const auto outcome = requestVersion(client, 10, Failure::WithReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.calls.size() == 1; }, 30000));
    timers.advance(9999ms);
    EXPECT_EQ(outcome->failures, 0);
    timers.advance(1ms);
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->reasons, QList<std::optional<KCError>>{std::nullopt});
    EXPECT_TRUE(log.contains(QStringLiteral("getVersion - timed out after 10.0 seconds")));

    daemon.answerHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome->replies.isEmpty(); }, 30000));
    EXPECT_EQ(outcome->replies, QStringList{QStringLiteral("3.9.0")});
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_TRUE(client.isConnected());
}

// After the reply has called finished, losing the connection logs only 'connection interrupted'.
// The 10 s timer then fails nothing, even after an hour of fake time.
TEST_F(HelperToolConnectionTest, AConnectionErrorAfterTheReplyIsNoFailure)
{
    KCFakeHelperToolDaemon daemon(bus, QStringLiteral("3.9.0"));
    ASSERT_TRUE(daemon.start());
    RecordingClient client(timers);

    const auto outcome = requestVersion(client, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome->replies.isEmpty(); }, 30000));
    daemon.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.isConnected(); }, 30000));
    timers.advance(1h);
    EXPECT_EQ(outcome->failures, 0);
    EXPECT_EQ(log.count(QStringLiteral("Helper tool error")), 0);
    EXPECT_EQ(log.count(QStringLiteral("timed out")), 0);
    EXPECT_EQ(log.lines().count(QStringLiteral("connection interrupted")), 1);
}

// The request is issued on a worker thread, but the execution function runs later on the test's
// thread. executedOn is still null after the worker has finished, which shows the worker only
// passed the request on and did not run it.
TEST_F(HelperToolConnectionTest, ARequestFromAnotherThreadIsSentFromTheClientsThread)
{
    KCFakeHelperToolDaemon daemon(bus, QStringLiteral("3.9.0"));
    ASSERT_TRUE(daemon.start());
    RecordingClient client(timers);

    QThread *executedOn = nullptr;
    std::optional<QString> version;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        client.performXPCRequestWithName(QStringLiteral("getVersion"), 10, {},
                                         [&](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
                                             executedOn = QThread::currentThread();
                                             proxy.getVersion([&, finished](const QString &v) {
                                                 finished();
                                                 version = v;
                                             });
                                         });
    }));
    worker->start();
    // Waiting for the worker ensures performXPCRequestWithName has returned there before
    // executedOn is read.
    ASSERT_TRUE(worker->wait(30000));
    EXPECT_EQ(executedOn, nullptr) << "the request ran on the calling thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return version.has_value(); }, 30000));
    EXPECT_EQ(executedOn, QThread::currentThread());
    EXPECT_EQ(*version, QStringLiteral("3.9.0"));
}

// When the first daemon goes, helperToolConnectionLost fires once, and isConnected is already
// false inside the handler. The next request connects anew and reaches the second daemon without
// failing.
TEST_F(HelperToolConnectionTest, TheNextRequestReachesARestartedDaemon)
{
    auto first = std::make_unique<KCFakeHelperToolDaemon>(bus, QStringLiteral("first"));
    ASSERT_TRUE(first->start());
    RecordingClient client(timers);
    const auto before = requestVersion(client, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !before->replies.isEmpty(); }, 30000));
    const QString firstName = client.uniqueName();
    int lost = 0;
    QObject::connect(&client, &HelperToolConnection::helperToolConnectionLost, [&] {
        EXPECT_FALSE(client.isConnected());
        ++lost;
    });

    first.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.isConnected(); }, 30000));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("connection interrupted")));
    EXPECT_EQ(lost, 1);
    KCFakeHelperToolDaemon second(bus, QStringLiteral("second"));
    ASSERT_TRUE(second.start());

    const auto after = requestVersion(client, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !after->replies.isEmpty(); }, 30000));
    EXPECT_EQ(after->replies, QStringList{QStringLiteral("second")});
    EXPECT_EQ(after->failures, 0);
    // A new connection, so the new daemon takes the client as a new one.
    EXPECT_NE(client.uniqueName(), firstName);
}

// With no daemon, the request fails at once, with the bus's ServiceUnknown error as reason, and
// the connection is invalidated. An hour of fake time adds no time-out failure. A daemon started
// later is reached by the very next request.
TEST_F(HelperToolConnectionTest, WithoutTheDaemonARequestFailsAndTheNextOneTriesAgain)
{
    RecordingClient client(timers);
    const auto failed = requestVersion(client, 10, Failure::WithReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->failures > 0; }, 30000));
    EXPECT_EQ(log.count(QStringLiteral("getVersion - Helper tool error: org.freedesktop.DBus.Error.ServiceUnknown")), 1);
    ASSERT_EQ(failed->reasons.size(), 1);
    ASSERT_TRUE(failed->reasons.first());
    EXPECT_EQ(failed->reasons.first()->domain, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("connection invalidated")));
    EXPECT_FALSE(client.isConnected());
    timers.advance(1h);
    EXPECT_EQ(failed->failures, 1);

    KCFakeHelperToolDaemon daemon(bus, QStringLiteral("3.9.0"));
    ASSERT_TRUE(daemon.start());
    const auto retried = requestVersion(client, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !retried->replies.isEmpty(); }, 30000));
    EXPECT_EQ(retried->failures, 0);
}

TEST_F(HelperToolConnectionTest, AFailureAfterTheClientIsGoneIsNobodys)
{
    // No bus to connect to: the request fails on the next turn of the loop, by which time the
    // client, and everything its failure handler would touch, is gone.
    const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The unusable address is in place only for client construction and the request, and is
    // restored before the event loop runs.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kc-test-bus");
    auto client = std::make_unique<RecordingClient>(timers);
    const auto outcome = requestVersion(*client, 10);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    client.reset();
    // Two turns of the loop and an hour of fake time give both the queued failure and any time-out
    // a chance to run; neither may reach the handler.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    timers.advance(1h);
    EXPECT_EQ(outcome->failures, 0);
}

// A D-Bus error reply fails that one request, with the error name as reason, but keeps the
// connection. The 10 s timer adds no second failure.
TEST_F(HelperToolConnectionTest, ARefusalFailsTheRequestButKeepsTheConnection)
{
    KCFakeHelperToolDaemon daemon(bus, QStringLiteral("3.9.0"));
    ASSERT_TRUE(daemon.start());
    daemon.refuseWith = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    RecordingClient client(timers);

    const auto outcome = requestVersion(client, 10, Failure::WithReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->failures > 0; }, 30000));
    EXPECT_EQ(log.count(QStringLiteral("getVersion - Helper tool error: org.freedesktop.DBus.Error.AccessDenied")), 1);
    ASSERT_EQ(outcome->reasons.size(), 1);
    ASSERT_TRUE(outcome->reasons.first());
    EXPECT_EQ(outcome->reasons.first()->domain, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_TRUE(client.isConnected());
    timers.advance(1h);
    EXPECT_EQ(outcome->failures, 1);
}

// Each flag gets a fresh client. The daemon's record of the last call must show interactive
// authorization allowed exactly when setInteractiveAuthorizationAllowed was given true.
TEST_F(HelperToolConnectionTest, CallsAllowAnAdministratorPromptOnlyWhenTheClientSaysSo)
{
    KCFakeHelperToolDaemon daemon(bus, QStringLiteral("3.9.0"));
    ASSERT_TRUE(daemon.start());
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "interactive" : "plain");
        RecordingClient client(timers);
        client.setInteractiveAuthorizationAllowed(interactive);
        const auto outcome = requestVersion(client, 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome->replies.isEmpty(); }, 30000));
        EXPECT_EQ(daemon.calls.last().isInteractiveAuthorizationAllowed(), interactive);
    }
}

} // namespace
