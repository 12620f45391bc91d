/*
 * Drives the daemon's client tracker over a test bus using several in-process connections, each
 * exporting a recorder at the client object path that keeps every message delivered to it. A
 * connection counts as a client only after it completes a call to the daemon, and it stops
 * counting once its connection closes. After each such event the tests poll the tracker for the
 * base service name it reports as current. The first test replays a script of calls and departures
 * and checks where each log event lands. The second builds its own tracker with room for two, and
 * the third checks member, signature, reply flag and arguments of every call-back kind.
 */
#include "KCDBusValue.h"
#include "KCErrorDBus.h"
#include "KCTestDaemonOnBus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A client's call-back object: keeps every call the daemon makes on it.
class CallbackRecorder final : public QDBusVirtualObject {
public:
    // Returns no introspection data; the recorder only needs handleMessage, which Qt calls for any
    // message sent to the registered path.
    QString introspect(const QString &) const override { return {}; }
    // Claims every message at the path and appends it in arrival order. Returning true tells Qt
    // the message is handled, so the caller gets no unknown-method error back.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        received.append(message);
        return true;
    }
    // Only grows and is never cleared. The tests read it inside qWaitFor, which runs the event
    // loop that delivers the call-backs into it.
    QList<QDBusMessage> received;
};

// Held behind a unique_ptr because the connection keeps the recorder's address from
// registerVirtualObject, so the recorder must never move in memory.
struct Client {
    // Starts unconnected; connectClient assigns the real connection, and leaving assigns an
    // unconnected one again.
    QDBusConnection connection{QString()};
    CallbackRecorder recorder;
};

class KCDaemonClientTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KC_REQUIRE_ROOT_FOR_BUS();
        QString error;
        // Every test needs a running daemon; a failed start stops the test here, printing the
        // daemon's error text.
        ASSERT_TRUE(daemon.start(false, &error)) << error.toStdString();
    }

    std::unique_ptr<Client> connectClient()
    {
        auto client = std::make_unique<Client>();
        // The base service name of this connection is what the tracker reports for this client and
        // what the tests compare against.
        client->connection = daemon.bus.connect();
        // If registration fails, only this expectation fails. Call-backs to the client then go
        // unhandled, and later waits for messages time out.
        EXPECT_TRUE(client->connection.registerVirtualObject(QStringLiteral("/com/fendrel/kovra/connect/client"),
                                                             &client->recorder));
        return client;
    }

    // The client calls the daemon, which accepts it on the first authorised call.
    void call(Client &client)
    {
        // getVersion serves only as a call the daemon answers; its reply value is never read.
        QDBusPendingCall pending = client.connection.asyncCall(QDBusMessage::createMethodCall(
            KCDaemonHelperToolService::ServiceName, KCDaemonHelperToolService::ObjectPath,
            QStringLiteral("com.fendrel.kovra.connect.HelperToolServer"), QStringLiteral("getVersion")));
        // qWaitFor spins the event loop while waiting up to 30 seconds, so the reply and any
        // call-back sent meanwhile can both be delivered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 30000));
        // Without a successful reply the tracker expectations that follow would test nothing, so
        // the test stops here with the bus error text.
        ASSERT_FALSE(pending.isError()) << pending.error().message().toStdString();
    }

    KCTestDaemonOnBus daemon;
};

TEST_F(KCDaemonClientTrackingTest, CallBacksGoToTheLatestClientStillOnTheBus)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(connectClient());

    enum Action { Calls, Leaves };
    // One scripted step: the client index that acts, what it does, and the index expected to be
    // current afterwards, where -1 means no client.
    struct Step {
        const char *what;
        Action action;
        int client;
        int expectedRecipient;
    };
    // Traced: 0 calls and is current; 1 calls and takes over; 0 calling again does not move ahead
    // of 1; when 1 leaves, 0 is current again; 2 calls and takes over; 0 leaving beneath 2 changes
    // nothing; when 2 leaves, the tracker is empty.
    const Step steps[] = {
        {"0 calls", Calls, 0, 0},
        {"1 calls", Calls, 1, 1},
        {"0 calls again, keeping its place", Calls, 0, 1},
        {"1 leaves, 0 gets them again", Leaves, 1, 0},
        {"2 calls", Calls, 2, 2},
        {"0 leaves while 2 is current", Leaves, 0, 2},
        {"2 leaves, nobody is left", Leaves, 2, -1},
    };
    // A reference into the daemon's own tracker, read after every step.
    KCDaemonClientTracker &tracker = daemon.listener->clients();
    int stepNumber = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        Client &client = *clients.at(step.client);
        if (step.action == Calls) {
            call(client);
        } else {
            // The connection closes when its last handle is gone.
            const QString name = client.connection.name();
            // Assigning an unconnected handle drops the test's reference but keeps the Client, and
            // so its recorder, alive for the final count.
            client.connection = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(name);
        }
        // An empty name stands for no current client. Otherwise the expected client's base service
        // is still readable, because that client has not left at this step.
        const QString expected = step.expectedRecipient < 0 ? QString()
                                                             : clients.at(step.expectedRecipient)->connection.baseService();
        // The tracker learns of departures from the bus asynchronously, so it is polled. On
        // timeout, the message shows the name it reported instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.currentClient() == expected; }, 30000))
            << tracker.currentClient().toStdString();

        // A distinct text per step, such as "step 4", lets the wait below tell this step's
        // call-back apart from earlier ones in the same recorder.
        const QString event = QStringLiteral("step %1").arg(++stepNumber);
        daemon.listener->client().logServiceEvent(event);
        // With no client current the event goes nowhere, so nothing is awaited; the final sum
        // leaves out this step.
        if (step.expectedRecipient < 0)
            continue;
        CallbackRecorder &recorder = clients.at(step.expectedRecipient)->recorder;
        // Checks only the newest message, whose first argument must be this step's event text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.received.isEmpty() && recorder.received.last().arguments().value(0) == event; }, 30000));
    }
    // Each step's event reached exactly one client.
    int delivered = 0;
    for (const auto &client : clients)
        delivered += client->recorder.received.size();
    // Seven events are sent and the last one has no recipient, so exactly six are received in all.
    // A duplicate delivery would push the sum above six.
    EXPECT_EQ(delivered, stepNumber - 1);
}

TEST_F(KCDaemonClientTrackingTest, WhenFullTheOldestClientMakesRoomForTheNewest)
{
    // Connections one user holds open must not keep a client that comes later from its call-backs.
    KCDaemonClientTracker tracker(daemon.connection, 2);
    // Every name announced as current, in order, repeats included.
    QStringList announced;
    QObject::connect(&tracker, &KCDaemonClientTracker::currentClientChanged, [&](const QString &name) { announced.append(name); });
    std::vector<std::unique_ptr<Client>> clients;
    QStringList names;
    // Four connections against a tracker that holds two; names keeps each base service by index.
    for (int i = 0; i < 4; ++i) {
        clients.push_back(connectClient());
        names.append(clients.back()->connection.baseService());
    }
    // Names as text, for readable failures.
    const auto text = [](const QStringList &list) { return list.join(QLatin1Char(' ')).toStdString(); };
    // Same departure as in the first test: drop the handle, then close the connection by name.
    const auto leave = [&](int i) {
        const QString leaving = clients.at(i)->connection.name();
        clients.at(i)->connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(leaving);
    };

    // Accepting 0, 1 and 2 with room for two: accepting 2 drops 0, the oldest, and each accept
    // announces the newcomer.
    for (int i = 0; i < 3; ++i)
        tracker.accept(names.at(i));
    EXPECT_EQ(text(tracker.clients()), text({names.at(1), names.at(2)}));
    EXPECT_EQ(text(announced), text({names.at(0), names.at(1), names.at(2)}));

    // The forgotten client is no longer watched: when the newest leaves, the one before it gets
    // the call-backs again, and the forgotten one leaving later changes nothing.
    leave(2);
    // Once 2's departure is seen, 1 becomes current again, and that is announced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.currentClient() == names.at(1); }, 30000)) << tracker.currentClient().toStdString();
    // 0 is no longer tracked, so its leaving changes neither the list nor the announcements.
    leave(0);
    // With 0 gone from the list, accepting 3 gives 1 and 3 without dropping anyone.
    tracker.accept(names.at(3));
    EXPECT_EQ(text(tracker.clients()), text({names.at(1), names.at(3)}));
    leave(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracker.clients() == QStringList{names.at(1)}; }, 30000));
    // 0, 1 and 2 from the accepts; 1 when 2 left; 3 on its accept; 1 when 3 left; nothing for 0's
    // departure.
    EXPECT_EQ(text(announced), text({names.at(0), names.at(1), names.at(2), names.at(1), names.at(3), names.at(1)}));
}

TEST_F(KCDaemonClientTrackingTest, CallBacksCarryTheirDBusTypesAndExpectNoReply)
{
    auto client = connectClient();
    // Before its first call a program is no client: nothing is sent to it.
    daemon.listener->client().logServiceEvent(QStringLiteral("too early"));
    // Only after this call does the connection receive call-backs.
    call(*client);

    // Run before comparing KCError arguments, which the expected signatures show travel as a
    // (sia{sv}) structure.
    KCRegisterErrorDBusType();
    const QVariantMap status = KCRecordingOperations::status();
    const KCError accountError = KCError::withFailureReason(KCDaemonErrorDomain, 20, QStringLiteral("Password mismatch"));
    const QVariantMap response{{QStringLiteral("status"), qint64(500)},
                               {QStringLiteral("accounts"), QVariantList{QVariantMap{{QStringLiteral("ok"), false}}}}};
    KCDaemonCallbackSender &sender = daemon.listener->client();
    sender.portMappingStatusChanged(status);
    sender.kovraIdError(QStringLiteral("a@example.com"), accountError);
    // Three shapes of response: a map passes through unchanged; a list arrives wrapped in a map
    // under "response"; an empty QVariant arrives as an empty map.
    sender.updateError(accountError, response);
    sender.updateError(accountError, QVariantList{qint64(1), QStringLiteral("two")});
    sender.updateError(accountError, QVariant());
    sender.logServiceEvent(QStringLiteral("Added account (a@example.com)"));

    struct Expected {
        QString member;
        QString signature;
        QVariantList arguments;
    };
    const Expected expected[] = {
        {QStringLiteral("portMappingStatusChanged"), QStringLiteral("a{sv}"), {status}},
        {QStringLiteral("kovraIdError"), QStringLiteral("s(sia{sv})"), {QStringLiteral("a@example.com"), QVariant::fromValue(accountError)}},
        {QStringLiteral("updateError"), QStringLiteral("(sia{sv})a{sv}"), {QVariant::fromValue(accountError), response}},
        {QStringLiteral("updateError"), QStringLiteral("(sia{sv})a{sv}"),
         {QVariant::fromValue(accountError),
          QVariantMap{{QStringLiteral("response"), QVariantList{qint64(1), QStringLiteral("two")}}}}},
        {QStringLiteral("updateError"), QStringLiteral("(sia{sv})a{sv}"), {QVariant::fromValue(accountError), QVariantMap{}}},
        {QStringLiteral("logServiceEvent"), QStringLiteral("s"), {QStringLiteral("Added account (a@example.com)")}},
    };
    const int count = static_cast<int>(std::size(expected));
    // Expects exactly six messages. A delivered "too early" event would either keep the count from
    // settling at six or shift every member check by one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->recorder.received.size() == count; }, 30000))
        << client->recorder.received.size();
    for (int i = 0; i < count; ++i) {
        const QDBusMessage &message = client->recorder.received.at(i);
        const Expected &e = expected[i];
        SCOPED_TRACE(e.member.toStdString());
        EXPECT_EQ(message.member(), e.member);
        EXPECT_EQ(message.interface(), QStringLiteral("com.fendrel.kovra.connect.HelpetToolClient"));
        EXPECT_EQ(message.signature(), e.signature);
        // Every call-back is sent without expecting a reply.
        EXPECT_FALSE(message.isReplyRequired());
        const QVariantList arguments = message.arguments();
        ASSERT_EQ(arguments.size(), e.arguments.size());
        for (int a = 0; a < arguments.size(); ++a) {
            // KCError arguments arrive as a bus structure and are read back with qdbus_cast; the
            // other arguments go through KCDBusValue::fromDBus before they are compared with the
            // table's plain variants.
            if (e.arguments.at(a).metaType() == QMetaType::fromType<KCError>())
                EXPECT_EQ(qdbus_cast<KCError>(arguments.at(a)), e.arguments.at(a).value<KCError>());
            else
                EXPECT_EQ(KCDBusValue::fromDBus(arguments.at(a)), e.arguments.at(a));
        }
    }
}

} // namespace
