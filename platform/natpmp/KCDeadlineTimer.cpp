/*
 * Fires a callback once a moment on the timer source's clock is reached, arming the single-shot
 * timer for a day at most and checking the clock again each time it fires.
 */
#include "KCDeadlineTimer.h"

#include <algorithm>

namespace {
constexpr std::chrono::milliseconds LongestStep = std::chrono::hours(24);
}

KCDeadlineTimer::KCDeadlineTimer(KCTimerSource &timers, std::function<void()> fire)
    : m_timers(timers)
    , m_fire(std::move(fire))
    , m_timer(timers.createTimer(KCTimerKind::SingleShot, [this] { onTimer(); }))
{
}

void KCDeadlineTimer::startAt(std::chrono::milliseconds deadline)
{
    m_deadline = deadline;
    armTowardsDeadline();
}

void KCDeadlineTimer::stop()
{
    m_timer->stop();
}

void KCDeadlineTimer::armTowardsDeadline()
{
    // Example: a deadline 100 h away is armed 24 h at a time four times, then 4 h; one already
    // past arms 0 ms.
    const auto remaining = std::max(m_deadline - m_timers.now(), std::chrono::milliseconds(0));
    m_timer->start(std::min(remaining, LongestStep));
}

void KCDeadlineTimer::onTimer()
{
    // A timer that fired early, or a step that ended short of the deadline, is re-armed for the
    // rest.
    if (m_timers.now() < m_deadline) {
        armTowardsDeadline();
        return;
    }
    m_fire();
}
