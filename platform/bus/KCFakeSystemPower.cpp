/*
 * Stands in for power management in tests. A take marks the lock wanted at once and settles on a
 * queued call. By then a release may have cleared the wish, and an unavailable fake fails the take
 * with logind's missing-service error. Counters and the delayReleased hook show a test what was
 * asked.
 */
#include "KCFakeSystemPower.h"

#include <QMetaObject>

void KCFakeSystemPower::take(Lock &lock, Completion completion)
{
    lock.wanted = true;
    QMetaObject::invokeMethod(
        this,
        [this, &lock, completion = std::move(completion)] {
            if (!available) {
                completion(KCError::withFailureReason(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), 0,
                                                      QStringLiteral("The name org.freedesktop.login1 was not provided by any .service files")));
                return;
            }
            // held copies wanted. So a release between the take and this queued call leaves the
            // lock unheld, while the completion still reports no error.
            lock.held = lock.wanted;
            completion(std::nullopt);
        },
        Qt::QueuedConnection);
}

void KCFakeSystemPower::takeIdleInhibitor(Completion completion)
{
    ++idleTakes;
    take(_idle, std::move(completion));
}

void KCFakeSystemPower::releaseIdleInhibitor()
{
    _idle = Lock{};
}

void KCFakeSystemPower::takeDelayInhibitor(Completion completion)
{
    ++delayTakes;
    _delayEverTaken = true;
    take(_delay, std::move(completion));
}

void KCFakeSystemPower::releaseDelayInhibitor()
{
    ++delayReleases;
    _delay = Lock{};
    if (delayReleased)
        delayReleased();
}

void KCFakeSystemPower::announceWake()
{
    // The delay lock is taken again only if it was taken at some point and is not held now; the
    // outcome of that take is ignored.
    if (_delayEverTaken && !_delay.held)
        take(_delay, [](const std::optional<KCError> &) {});
    Q_EMIT didWake();
}
