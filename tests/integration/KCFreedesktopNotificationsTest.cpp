/*
 * Tests the freedesktop notification client against a notification server on a private session
 * bus. Server and client sit on separate connections, so calls and signals really cross the bus.
 * show() and waitForClientToSee() turn the client's asynchronous callbacks and the server's
 * signals into waits of at most 20 seconds. The tests cover what a Notify call carries, one
 * notification reused per key until it closes, the order of showings of one key, which clicks
 * activate, refusals, availability, and forgetting identifiers after the server restarts.
 */
#include "KCFakeNotificationServer.h"
#include "KCFreedesktopNotifications.h"
#include "KCLogCapture.h"
#include "KCPrivateSessionBus.h"

#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Counts a bus signal as it reaches a connection: once it counted, every other receiver of the
// signal on that connection has it queued, and the next turn of the event loop delivers it.
class SignalCounter final : public QObject {
    Q_OBJECT
public:
    // Raised by received() once for each delivery of the subscribed signal.
    int count = 0;
public Q_SLOTS:
    void received() { ++count; }
};

class KCFreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test here, so no later step runs on a bus that never
        // started.
        ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString();
        // The server gets its own connection, so its signals reach the client's connection over
        // the bus rather than within one connection.
        m_server = std::make_unique<KCFakeNotificationServer>(m_bus.connect());
        ASSERT_TRUE(m_server->serve());
        // Kept as a member so waitForClientToSee() can subscribe on the very connection the client
        // listens on.
        m_client = m_bus.connect();
        m_notifications = std::make_unique<KCFreedesktopNotifications>(m_client);
    }

    // Waits until the notification client's connection received a signal of the server's, and
    // the client has handled it.
    void waitForClientToSee(const QString &signal, const std::function<void()> &cause)
    {
        SignalCounter counter;
        // Subscribing on the client's connection queues the counter's delivery next to the
        // client's own handler for the same signal.
        ASSERT_TRUE(m_client.connect(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), signal, &counter, SLOT(received())));
        cause();
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.count > 0; }, 20000));
        // One more turn of the event loop runs the client's queued handler for the signal the
        // counter already saw.
        QTest::qWait(0);
    }

    // Shows a notification and waits for the desktop's answer.
    std::optional<quint32> show(const QString &key, const QString &title = QStringLiteral("Signed out"))
    {
        // Tells a callback that answered with no identifier apart from no callback yet.
        bool answered = false;
        std::optional<quint32> id;
        m_notifications->notify(title, QStringLiteral("Sign in again."), -1, [&](std::optional<quint32> shown) {
            answered = true;
            id = shown;
        }, key);
        // EXPECT rather than ASSERT, because ASSERT only works in functions returning void; on a
        // timeout this returns no identifier.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
        return id;
    }

    KCPrivateSessionBus m_bus;
    // Invalid until SetUp gives it a real connection.
    QDBusConnection m_client{QString()};
    std::unique_ptr<KCFakeNotificationServer> m_server;
    // Declared last, so it is destroyed first, before the server, the client connection and the
    // bus it uses.
    std::unique_ptr<KCFreedesktopNotifications> m_notifications;
};

TEST_F(KCFreedesktopNotificationsTest, ShowsANotificationTheUserCanClick)
{
    bool answered = false;
    std::optional<quint32> id;
    // A five-second timeout and no key, so replacesId must stay 0.
    m_notifications->notify(QStringLiteral("Kovra ID error"), QStringLiteral("Please sign in again."), 5000,
                            [&](std::optional<quint32> shown) {
                                answered = true;
                                id = shown;
                            });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(m_server->notifications().size(), 1);
    const KCFakeNotificationServer::Notification shown = m_server->notifications().first();
    EXPECT_EQ(shown.id, *id);
    EXPECT_EQ(shown.appName, QStringLiteral("Kovra Connect"));
    EXPECT_EQ(shown.appIcon, QStringLiteral("com.fendrel.Kovra-Connect"));
    EXPECT_EQ(shown.summary, QStringLiteral("Kovra ID error"));
    EXPECT_EQ(shown.body, QStringLiteral("Please sign in again."));
    EXPECT_EQ(shown.expireTimeout, 5000);
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.fendrel.Kovra-Connect"));
    // The click on the notification itself, and no button.
    EXPECT_EQ(shown.actions, (QStringList{QStringLiteral("default"), QString()}));
}

TEST_F(KCFreedesktopNotificationsTest, AKeyedNotificationReplacesItselfUntilClosed)
{
    // The first showing of a key has nothing to replace; the second must name the first's
    // identifier and get it back.
    const std::optional<quint32> first = show(QStringLiteral("signed-out"));
    ASSERT_TRUE(first);
    const std::optional<quint32> again = show(QStringLiteral("signed-out"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(m_server->notifications().last().replacesId, *first);

    // Another key, or none, is a notification of its own.
    const std::optional<quint32> other = show(QStringLiteral("other"));
    // A different key gets a notification of its own, so its identifier differs and it replaces
    // nothing.
    EXPECT_NE(other, first);
    EXPECT_EQ(m_server->notifications().last().replacesId, 0u);
    // Two showings without a key in a row: the second still replaces nothing, so an empty key
    // never groups notifications.
    show(QString());
    show(QString());
    EXPECT_EQ(m_server->notifications().last().replacesId, 0u);

    // Once the user dismissed it, the next one is new: an old identifier may belong to another
    // notification by then.
    waitForClientToSee(QStringLiteral("NotificationClosed"), [&] { m_server->close(*first, 2); });
    const std::optional<quint32> renewed = show(QStringLiteral("signed-out"));
    EXPECT_EQ(m_server->notifications().last().replacesId, 0u);
    EXPECT_NE(renewed, first);
    // The renewed identifier is reused again by the key's next showing.
    EXPECT_EQ(show(QStringLiteral("signed-out")), renewed);
}

// Two showings of one key sent at once: the second must wait for the first's identifier, or
// both would appear side by side.
TEST_F(KCFreedesktopNotificationsTest, ShowingsOfOneKeyGoOutInOrder)
{
    // All three calls go out before any answer arrives, so the client has to queue the later two
    // until the first identifier is known.
    QList<std::optional<quint32>> ids;
    for (const QString &title : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
        m_notifications->notify(title, {}, -1, [&](std::optional<quint32> id) { ids.append(id); }, QStringLiteral("k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids.size() == 3; }, 20000));
    EXPECT_EQ(ids.at(1), ids.at(0));
    // Every callback gets the first identifier, and the server sees the third Notify replacing it.
    EXPECT_EQ(ids.at(2), ids.at(0));
    const QList<KCFakeNotificationServer::Notification> sent = m_server->notifications();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(2).summary, QStringLiteral("three"));
    EXPECT_EQ(sent.at(2).replacesId, *ids.at(0));
}

TEST_F(KCFreedesktopNotificationsTest, OnlyAClickOnOurNotificationActivates)
{
    // Records every activation; each one carries the key of the clicked notification.
    QSignalSpy activated(m_notifications.get(), &KCDesktopNotifications::activated);
    const std::optional<quint32> ours = show(QStringLiteral("signed-out"));
    ASSERT_TRUE(ours);

    // Another application's notification on the same server, clicked.
    QDBusConnection otherApplication = m_bus.connect();
    // A Notify call from another connection with the specification's eight arguments: application
    // name, replaces-id, icon, summary, body, actions, hints and timeout.
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("Notify"));
    notify << QStringLiteral("Other") << 0u << QString() << QStringLiteral("Hello") << QString() << QStringList()
           << QVariantMap() << -1;
    QDBusPendingCall call = otherApplication.asyncCall(notify);
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 20000));
    ASSERT_FALSE(call.isError());
    // The reply's first argument is the other notification's identifier; clicking it must not
    // reach our client.
    m_server->invokeAction(call.reply().arguments().value(0).toUInt(), QStringLiteral("default"));
    // A named action of ours is not the click.
    m_server->invokeAction(*ours, QStringLiteral("settings"));
    m_server->invokeAction(*ours, QStringLiteral("default"));

    // After the first activation, the short wait lets any later one arrive, so a size of 1 proves
    // the first two clicks did nothing.
    ASSERT_TRUE(activated.wait(20000));
    QTest::qWait(50);
    ASSERT_EQ(activated.size(), 1);
    // The activation names the key of the notification that was clicked.
    EXPECT_EQ(activated.first().first().toString(), QStringLiteral("signed-out"));
}

TEST_F(KCFreedesktopNotificationsTest, ARefusedOrMissingServerIsReported)
{
    // Collects log output for the rest of the test.
    KCLogCapture log;
    m_server->setRefusing(true);
    // A refused Notify ends in a callback without an identifier, plus a log line naming the
    // notification's title.
    EXPECT_EQ(show(QStringLiteral("k"), QStringLiteral("Refused")), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot show the notification \"Refused\"")));
    // A refusal leaves the key free: the next showing goes out.
    m_server->setRefusing(false);
    EXPECT_TRUE(show(QStringLiteral("k")).has_value());

    // Destroying the server frees its name, and m_bus has nothing it could start in its place, so
    // showing fails.
    m_server.reset();
    EXPECT_EQ(show(QStringLiteral("k")), std::nullopt);
}

TEST_F(KCFreedesktopNotificationsTest, TellsWhetherTheDesktopHasAServer)
{
    // Turns the client's asynchronous isAvailable() into a value; on a timeout it counts as not
    // available.
    const auto available = [](KCDesktopNotifications &notifications) {
        std::optional<bool> answer;
        notifications.isAvailable([&](bool value) { answer = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
        return answer.value_or(false);
    };
    EXPECT_TRUE(available(*m_notifications));
    m_server.reset();
    EXPECT_FALSE(available(*m_notifications));

    // A second bus where nobody owns the name, but the name can be started; its program,
    // /bin/false, exits without serving, so true here comes from the name being startable.
    KCPrivateSessionBus startable;
    startable.addStartableService(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/bin/false"));
    ASSERT_TRUE(startable.start());
    KCFreedesktopNotifications onStartable(startable.connect());
    EXPECT_TRUE(available(onStartable));
}

// A server that restarted hands out identifiers afresh: ours from before may name another
// application's notification there, which must not be replaced.
TEST_F(KCFreedesktopNotificationsTest, ForgetsIdentifiersWhenTheServerRestarts)
{
    // On a fresh server our first notification gets identifier 1.
    ASSERT_EQ(show(QStringLiteral("signed-out")), 1u);
    std::unique_ptr<KCFakeNotificationServer> restarted;
    {
        // Set up before the reset, so the new server's registration cannot slip by before the
        // watcher exists.
        QDBusServiceWatcher watcher(QStringLiteral("org.freedesktop.Notifications"), m_client,
                                    QDBusServiceWatcher::WatchForRegistration);
        bool registered = false;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { registered = true; });
        m_server.reset();
        restarted = std::make_unique<KCFakeNotificationServer>(m_bus.connect());
        ASSERT_TRUE(restarted->serve());
        ASSERT_TRUE(QTest::qWaitFor([&] { return registered; }, 20000));
        // Lets the client's own handling of the new owner run before the test goes on.
        QTest::qWait(0);
    }
    // Another application is first on the new server and gets identifier 1.
    QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("Notify"));
    notify << QStringLiteral("Other") << 0u << QString() << QStringLiteral("Hello") << QString() << QStringList()
           << QVariantMap() << -1;
    // A fresh connection plays another application.
    QDBusPendingCall call = m_bus.connect().asyncCall(notify);
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 20000));
    // The other application now holds identifier 1 on the new server, the same number our key held
    // before.
    ASSERT_EQ(call.reply().arguments().value(0).toUInt(), 1u);

    show(QStringLiteral("signed-out"));
    // Our key's next showing must start afresh rather than replace identifier 1.
    EXPECT_EQ(restarted->notifications().last().replacesId, 0u);
    EXPECT_TRUE(restarted->notifications().first().open) << "another application's notification was replaced";
}

} // namespace

#include "KCFreedesktopNotificationsTest.moc"
