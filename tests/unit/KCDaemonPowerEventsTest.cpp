// The daemon and the system's power management, with a fake in logind's place: the idle lock
// follows the prevent-sleep setting, and sleep and power-off wait for the daemon's last word.

#include "KCDaemonOrchestrationSupport.h"

using namespace std::chrono_literals;

namespace {

// Each test starts the daemon through the fixture and drives the fake power service: announcements
// of sleep, wake and power-off, plus counters for delay and idle lock takes and releases.
const QString Alice = QStringLiteral("alice@example.com");
const QString UpdateSent = QStringLiteral("Update sent: ");

class KCDaemonPowerEventsTest : public KCDaemonFixture {
protected:
    // Lets the fake's answers, and what the daemon does on them, run.
    static void settle()
    {
        // Three rounds, so that a reply queued by one round, and the work that reply queues in
        // turn, also run before the test checks anything.
        for (int i = 0; i < 3; ++i)
            processQueuedCalls();
    }

    // One account, mapped, with the service's answer to the first update in.
    void startMapped()
    {
        startWith({{Alice, QStringLiteral("pw-a")}});
        settle();
        mapEveryAccount();
        // The first update's answer must be in before the client log is cleared. Otherwise a late
        // answer could add to the event counts that the tests read from zero.
        ASSERT_TRUE(waitForUpdateAnswers(1));
        // After this, "Update sent: " counts only events caused by the test itself. So in the
        // sleep test a count of 1 means the sleep update's own event.
        client.clear();
    }

    // The daemon must accept the change. Toggling relies on it, and the idle lock follows the
    // setting synchronously when switched off but only after settle() when switched on.
    void setPreventSleep(bool on) { EXPECT_TRUE(daemon->userSettingsChanged({{KCDaemonSettingsPreventSleep, on}})); }

    // The last update's awake status as sent.
    QString lastAwakeStatus() const { return updates().last().field(QStringLiteral("awakeStatus")); }
};

} // namespace

TEST_F(KCDaemonPowerEventsTest, TheIdleLockIsHeldExactlyWhilePreventSleepIsOn)
{
    store.setObject(true, KCDaemonSettingsStoreKey::PreventSleep);
    startWith({});
    // Registered first, then the flag applied.
    EXPECT_EQ(power.delayTakes, 1);
    EXPECT_EQ(power.idleTakes, 0);
    settle();
    EXPECT_TRUE(power.holdsDelayInhibitor());
    EXPECT_TRUE(power.holdsIdleInhibitor());
    EXPECT_EQ(log.count(QStringLiteral("Kovra Connect: cancelling sleep mode.")), 1);

    setPreventSleep(false);
    EXPECT_FALSE(power.holdsIdleInhibitor());
    EXPECT_EQ(log.count(QStringLiteral("Kovra Connect: allowing sleep mode.")), 1);

    setPreventSleep(true);
    settle();
    EXPECT_TRUE(power.holdsIdleInhibitor());
    EXPECT_EQ(log.count(QStringLiteral("Kovra Connect: cancelling sleep mode.")), 2);

    // Switched off again before the lock arrived: it is not kept, and nobody was told it was.
    setPreventSleep(false);
    setPreventSleep(true);
    setPreventSleep(false);
    settle();
    EXPECT_FALSE(power.holdsIdleInhibitor());
    EXPECT_EQ(log.count(QStringLiteral("Kovra Connect: cancelling sleep mode.")), 2);
    // The registration is made once.
    EXPECT_EQ(power.delayTakes, 1);
}

TEST_F(KCDaemonPowerEventsTest, WithoutLogindTheFailureIsLoggedAndTriedAgainAtTheNextFlagChange)
{
    power.available = false;
    store.setObject(true, KCDaemonSettingsStoreKey::PreventSleep);
    startWith({{Alice, QStringLiteral("pw-a")}});
    settle();
    // The failure is logged once at start. The daemon keeps running and mapping accounts without
    // any lock.
    EXPECT_EQ(log.count(QStringLiteral("IORegisterForSystemPower failed")), 1);
    EXPECT_FALSE(power.holdsIdleInhibitor());
    // The daemon runs on.
    mapEveryAccount();
    ASSERT_TRUE(waitForUpdateAnswers(1));

    setPreventSleep(false);
    settle();
    EXPECT_EQ(log.count(QStringLiteral("IORegisterForSystemPower failed")), 2);

    power.available = true;
    setPreventSleep(true);
    settle();
    // Three takes: one failed at start, one failed at the first flag change, and the one that
    // succeeds now. A failed registration still counts as a take.
    EXPECT_EQ(power.delayTakes, 3);
    EXPECT_TRUE(power.holdsDelayInhibitor());
    EXPECT_TRUE(power.holdsIdleInhibitor());
}

TEST_F(KCDaemonPowerEventsTest, SleepWaitsForItsUpdateAndWakeSendsAnother)
{
    startMapped();
    int answersWhenReleased = -1;
    // Records how many "Update sent: " events exist at the moment the delay lock is let go. A
    // value of 1 shows that the release waited for the sleep update.
    power.delayReleased = [&] { answersWhenReleased = client.eventCount(UpdateSent); };
    KCFakeResponse slow = KCFakeResponse::accountStatuses(0);
    // A one-second reply keeps the lock held long enough to observe it before the answer arrives.
    slow.delay = 1s;
    service.queueResponse(UpdateEndpoint, slow);

    power.announceSleep();
    // The sleep status is 2 while going to sleep and 1 after waking. The update's "awakeStatus"
    // field carries the same value as text.
    EXPECT_EQ(daemon->sleepStatus(), 2);
    EXPECT_EQ(client.eventCount(QStringLiteral("Will sleep...")), 1);
    // The second request to the update endpoint; the first was made by startMapped().
    ASSERT_TRUE(waitForRequestsTo(UpdateEndpoint, 2));
    EXPECT_EQ(lastAwakeStatus(), QStringLiteral("2"));
    EXPECT_TRUE(power.holdsDelayInhibitor());
    ASSERT_TRUE(waitFor([&] { return power.delayReleases == 1; }));
    EXPECT_EQ(answersWhenReleased, 1);
    EXPECT_FALSE(power.holdsDelayInhibitor());

    power.announceWake();
    settle();
    EXPECT_TRUE(power.holdsDelayInhibitor());
    EXPECT_EQ(daemon->sleepStatus(), 1);
    EXPECT_EQ(client.eventCount(QStringLiteral("Did wake...")), 1);
    ASSERT_TRUE(waitForRequestsTo(UpdateEndpoint, 3));
    EXPECT_EQ(lastAwakeStatus(), QStringLiteral("1"));
    ASSERT_TRUE(waitForUpdateAnswers(2));
    EXPECT_EQ(power.delayReleases, 1);
}

TEST_F(KCDaemonPowerEventsTest, SleepWithNoUpdateToSendGoesOnAtOnce)
{
    startWith({});
    settle();
    power.announceSleep();
    // Checked without settle(): with no accounts the release happens inside the announcement
    // itself.
    EXPECT_EQ(power.delayReleases, 1);
    EXPECT_EQ(client.eventCount(QStringLiteral("No accounts so not sending an update. This shouldn't occur!")), 1);

    power.announceWake();
    settle();
    ASSERT_TRUE(daemon->addKovraConnectAccount(Alice, QStringLiteral("pw-a")).success);
    mapEveryAccount();
    ASSERT_TRUE(waitForUpdateAnswers(1));
    power.announceSleep();
    ASSERT_TRUE(waitFor([&] { return power.delayReleases == 2; }));
    settle();
    // A second announcement with no wake between finds nothing new to tell the service.
    power.announceSleep();
    // The third sleep has nothing changed since the second, so it sends no update and lets go at
    // once.
    EXPECT_EQ(power.delayReleases, 3);
    EXPECT_EQ(client.eventCount(QStringLiteral("No changes detected so not sending update...")), 1);
}

TEST_F(KCDaemonPowerEventsTest, AServiceThatNeverAnswersHoldsTheSystemBackOnlySoLong)
{
    startMapped();
    service.queueResponse(UpdateEndpoint, KCFakeResponse::withFault(KCFakeResponse::Fault::NeverAnswer));
    power.announceSleep();
    ASSERT_TRUE(waitForRequestsTo(UpdateEndpoint, 2));
    // One millisecond short of the limit, the lock is still held. Reaching the limit exactly
    // releases it, once, and logs why.
    timers.advance(KCDaemonApplicationMain::PowerTransitionDelayLimit - 1ms);
    EXPECT_EQ(power.delayReleases, 0);
    timers.advance(1ms);
    EXPECT_EQ(power.delayReleases, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Letting the system go on without waiting any longer for the account service")));
}

TEST_F(KCDaemonPowerEventsTest, AnAnswerAfterWakeKeepsTheLockForTheNextSleep)
{
    startMapped();
    KCFakeResponse slow = KCFakeResponse::accountStatuses(0);
    slow.delay = 500ms;
    service.queueResponse(UpdateEndpoint, slow);
    power.announceSleep();
    ASSERT_TRUE(waitForRequestsTo(UpdateEndpoint, 2));
    // The sleep was called off before the service answered.
    power.announceWake();
    // The answer arrives after the wake has retaken the lock. Neither that answer nor the sleep's
    // time limit may release a lock that now belongs to the next sleep.
    ASSERT_TRUE(waitForUpdateAnswers(2));
    timers.advance(KCDaemonApplicationMain::PowerTransitionDelayLimit);
    EXPECT_EQ(power.delayReleases, 0);
    EXPECT_TRUE(power.holdsDelayInhibitor());
}

TEST_F(KCDaemonPowerEventsTest, PowerOffWaitsUntilTheRouterHasRemovedEveryMapping)
{
    const QString bob = QStringLiteral("bob@example.com");
    startWith({{Alice, QStringLiteral("pw-a")}, {bob, QStringLiteral("pw-b")}});
    settle();
    mapEveryAccount();
    ASSERT_TRUE(waitForUpdateAnswers(1));
    // Copied now because power-off closes the mappers and the fake drops them from the live list
    // on a later turn. The test still needs them to read closeCount.
    const QList<KCFakePortMapper *> open = mappers.live;
    ASSERT_EQ(open.size(), 2);

    power.announcePowerOff();
    for (KCFakePortMapper *mapper : open)
        EXPECT_EQ(mapper->closeCount, 1);
    // Power-off closes each mapper synchronously and empties the daemon's services within the
    // call.
    EXPECT_TRUE(daemon->kcServices().empty());
    EXPECT_EQ(client.eventCount(QStringLiteral("Will power off...")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Kovra Connect: System will power off.")));
    // The closed mappers are dropped on the next turn of the event loop; their removals go on.
    settle();
    EXPECT_TRUE(mappers.live.isEmpty());
    ASSERT_EQ(mappers.removalWaits.size(), 2);
    EXPECT_EQ(power.delayReleases, 0);

    // Each entry finishes one mapper's removal. The system may only go on after the last one: two
    // mappers, so the release comes on the second call.
    mappers.removalWaits.takeFirst()();
    EXPECT_EQ(power.delayReleases, 0);
    mappers.removalWaits.takeFirst()();
    EXPECT_EQ(power.delayReleases, 1);
    EXPECT_FALSE(power.holdsDelayInhibitor());
}

TEST_F(KCDaemonPowerEventsTest, PowerOffWithNothingToRemoveGoesOnAtOnce)
{
    startWith({});
    settle();
    power.announcePowerOff();
    // With no mappings to remove, the lock is released inside the announcement.
    EXPECT_EQ(power.delayReleases, 1);
}

TEST_F(KCDaemonPowerEventsTest, ARouterThatNeverRemovesHoldsPowerOffBackOnlySoLong)
{
    startMapped();
    power.announcePowerOff();
    timers.advance(KCDaemonApplicationMain::PowerOffDelayLimit - 1ms);
    EXPECT_EQ(power.delayReleases, 0);
    timers.advance(1ms);
    EXPECT_EQ(power.delayReleases, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Letting the system go on without waiting any longer for the router")));
    // A removal that finishes after all releases nothing more.
    mappers.finishRemovals();
    EXPECT_EQ(power.delayReleases, 1);
}
