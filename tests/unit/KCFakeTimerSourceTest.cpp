/*
 * Tests a fake timer source whose clock moves only through advance(), and the system source's
 * timers on Qt's event loop. The fake cases check four things: timers fire in deadline order with
 * now() set to each deadline, start() rearms and stop() cancels, callbacks may create or destroy
 * timers in the middle of an advance, and a timer that outlives its source does nothing.
 */
#include "KCFakeTimerSource.h"

#include <QTest>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace std::chrono_literals;

TEST(KCFakeTimerSource, FiresDueTimersInDeadlineOrderAtTheirOwnTime)
{
    KCFakeTimerSource source;
    std::vector<std::pair<int, std::chrono::milliseconds>> fired;
    auto late = source.createTimer(KCTimerKind::SingleShot, [&] { fired.emplace_back(2, source.now()); });
    auto early = source.createTimer(KCTimerKind::SingleShot, [&] { fired.emplace_back(1, source.now()); });
    late->start(30s);
    early->start(10s);

    // At 29s only early's 10s deadline has passed, and its callback sees now() as 10s, not 29s.
    source.advance(29s);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(1, std::chrono::milliseconds(10s)));
    EXPECT_FALSE(early->isActive());
    EXPECT_TRUE(late->isActive());

    source.advance(1s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1], std::make_pair(2, std::chrono::milliseconds(30s)));
    EXPECT_EQ(source.now(), 30s);
}

TEST(KCFakeTimerSource, RestartPushesTheFiringBackAndStopCancelsIt)
{
    KCFakeTimerSource source;
    int fired = 0;
    auto timer = source.createTimer(KCTimerKind::SingleShot, [&] { ++fired; });
    timer->start(5s);
    source.advance(4s);
    // Restarting at 4s moves the deadline to 9s, so nothing has fired by 8s and it fires once the
    // clock reaches 9s.
    timer->start(5s);
    source.advance(4s);
    EXPECT_EQ(fired, 0);
    source.advance(1s);
    EXPECT_EQ(fired, 1);

    timer->start(5s);
    timer->stop();
    source.advance(1h);
    EXPECT_EQ(fired, 1);
}

TEST(KCFakeTimerSource, RepeatingTimersAndTimersArmedOrDestroyedByCallbacks)
{
    KCFakeTimerSource source;
    int ticks = 0;
    auto repeating = source.createTimer(KCTimerKind::Repeating, [&] { ++ticks; });
    repeating->start(10min);

    std::unique_ptr<KCTimer> chained;
    int chainedFired = 0;
    std::unique_ptr<KCTimer> first = source.createTimer(KCTimerKind::SingleShot, [&] {
        chained = source.createTimer(KCTimerKind::SingleShot, [&] { ++chainedFired; });
        chained->start(1s);
        // The callback destroys the very timer that is firing; the test expects the source to
        // carry on through that.
        first.reset();
    });
    first->start(1s);

    // Over 35 minutes the repeating timer fires at 10, 20 and 30; first fires at 1s and arms
    // chained, which fires at 2s. The next tick, at 40, is then 5 minutes away.
    source.advance(35min);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(chainedFired, 1);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(source.activeTimerCount(), 1);
    EXPECT_EQ(source.nextDeadlineIn(), std::optional<std::chrono::milliseconds>(5min));

    repeating.reset();
    EXPECT_EQ(source.activeTimerCount(), 0);
    EXPECT_FALSE(source.fireNext());
}

TEST(KCFakeTimerSource, ATimerThatOutlivesItsSourceIsInert)
{
    int fired = 0;
    std::unique_ptr<KCTimer> timer;
    {
        KCFakeTimerSource source;
        timer = source.createTimer(KCTimerKind::SingleShot, [&] { ++fired; });
        timer->start(1s);
    }
    // Destroying the source stopped the timer, and start(), stop() and destruction afterwards must
    // run without firing the callback.
    EXPECT_FALSE(timer->isActive());
    timer->start(1s);
    timer->stop();
    timer.reset();
    EXPECT_EQ(fired, 0);
}

TEST(KCTimerSource, SystemTimersFireOnTheEventLoopAndRepeat)
{
    int fired = 0;
    auto timer = KCTimerSource::system().createTimer(KCTimerKind::Repeating, [&] { ++fired; });
    timer->start(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired >= 3; }, 5000));
    timer->stop();
    EXPECT_FALSE(timer->isActive());
}

TEST(KCTimerSource, SystemTimersTakeDelaysLongerThanQtTimersCan)
{
    // A lease of 2^32-1 seconds: QTimer alone would wrap this to a negative or short interval.
    bool fired = false;
    auto timer = KCTimerSource::system().createTimer(KCTimerKind::SingleShot, [&] { fired = true; });
    timer->start(std::chrono::seconds(std::numeric_limits<uint32_t>::max()));
    QTest::qWait(50);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(timer->isActive());
}
