/*
 * Holds logind inhibitor locks and turns PrepareForSleep and PrepareForShutdown into signals. Each
 * Lock carries its Inhibit arguments, the returned descriptor, a wanted flag, a taking flag and
 * the completions waiting on the current take. take() queues the completion and keeps at most one
 * Inhibit call under way per lock. taken() keeps the descriptor only while the lock is still
 * wanted, then answers every waiter. On wake, or when a shutdown is called off, the delay lock is
 * taken again if it was ever taken.
 */
#include "KCLogindSystemPower.h"

#include "KCLog.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace {
const QString Service = QStringLiteral("org.freedesktop.login1");
const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Who = QStringLiteral("Kovra Connect");

void finish(std::vector<KCSystemPower::Completion> &waiting, const std::optional<KCError> &error)
{
    // The list is swapped out first, so a completion that takes the same lock again adds to a
    // fresh list, not the one being walked.
    std::vector<KCSystemPower::Completion> completions;
    completions.swap(waiting);
    for (const auto &completion : completions)
        completion(error);
}
} // namespace

KCLogindSystemPower::KCLogindSystemPower(QDBusConnection bus, QObject *parent)
    : KCSystemPower(parent)
    , _bus(std::move(bus))
{
    // These are the what, why and mode arguments of Inhibit. "block" keeps idle sleep off
    // outright; "delay" only holds sleep and shutdown back for a while.
    _idle.what = QStringLiteral("idle");
    _idle.mode = QStringLiteral("block");
    _idle.why = QStringLiteral("Prevent sleep is on");
    _delay.what = QStringLiteral("sleep:shutdown");
    _delay.mode = QStringLiteral("delay");
    _delay.why = QStringLiteral("Telling the account service before the computer sleeps or stops");

    // Signals of a name that appears later (logind started after us) still arrive: the bus
    // connection follows the name's owner.
    _bus.connect(Service, Path, Manager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    _bus.connect(Service, Path, Manager, QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
}

KCLogindSystemPower::~KCLogindSystemPower()
{
    _bus.disconnect(Service, Path, Manager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    _bus.disconnect(Service, Path, Manager, QStringLiteral("PrepareForShutdown"), this, SLOT(prepareForShutdown(bool)));
}

void KCLogindSystemPower::take(Lock &lock, Completion completion)
{
    lock.wanted = true;
    lock.waiting.push_back(std::move(completion));
    // A take already under way answers this completion as well when its reply arrives.
    if (lock.taking)
        return;
    // When the lock is already held, no new Inhibit is sent, but the answer is still queued, so
    // the completion never runs inside the call.
    if (lock.descriptor.isValid()) {
        QMetaObject::invokeMethod(this, [&lock] { finish(lock.waiting, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    lock.taking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Manager, QStringLiteral("Inhibit"));
    // The arguments go in logind's order: what, who, why, mode.
    call << lock.what << Who << lock.why << lock.mode;
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, &lock, watcher] {
        watcher->deleteLater();
        taken(lock, watcher->reply());
    });
}

void KCLogindSystemPower::taken(Lock &lock, const QDBusMessage &reply)
{
    // Cleared first, so a take from inside a completion can start a new Inhibit.
    lock.taking = false;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        finish(lock.waiting, KCError::withFailureReason(reply.errorName(), 0, reply.errorMessage()));
        return;
    }
    const QVariantList arguments = reply.arguments();
    // An empty reply, or a first argument that is not a descriptor, gives an invalid descriptor,
    // which is reported as InvalidSignature.
    const auto descriptor = arguments.isEmpty() ? QDBusUnixFileDescriptor()
                                                : arguments.first().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid()) {
        finish(lock.waiting, KCError::withFailureReason(QDBusError::errorString(QDBusError::InvalidSignature), 0,
                                                        QStringLiteral("Inhibit answered without a file descriptor")));
        return;
    }
    // Released while the take was under way: closing the descriptor lets the lock go at once.
    if (lock.wanted)
        lock.descriptor = descriptor;
    // Waiters hear success even when the lock was released meanwhile; the holds method then
    // answers false.
    finish(lock.waiting, std::nullopt);
}

void KCLogindSystemPower::takeIdleInhibitor(Completion completion)
{
    take(_idle, std::move(completion));
}

void KCLogindSystemPower::releaseIdleInhibitor()
{
    _idle.wanted = false;
    _idle.descriptor = QDBusUnixFileDescriptor();
}

bool KCLogindSystemPower::holdsIdleInhibitor() const
{
    return _idle.descriptor.isValid();
}

void KCLogindSystemPower::takeDelayInhibitor(Completion completion)
{
    // Release never clears this flag, so retakeDelayInhibitor() knows the lock is to be taken
    // back.
    _delayRegistered = true;
    take(_delay, std::move(completion));
}

void KCLogindSystemPower::releaseDelayInhibitor()
{
    _delay.wanted = false;
    // This drops this object's copy of the descriptor; logind lets the lock go once the descriptor
    // is closed.
    _delay.descriptor = QDBusUnixFileDescriptor();
}

bool KCLogindSystemPower::holdsDelayInhibitor() const
{
    return _delay.descriptor.isValid();
}

void KCLogindSystemPower::retakeDelayInhibitor()
{
    // There is nothing to retake before the first take or while the lock is held. The take has no
    // caller, so a failure is only logged.
    if (!_delayRegistered || _delay.descriptor.isValid())
        return;
    take(_delay, [](const std::optional<KCError> &error) {
        if (error)
            qCWarning(lcKC).noquote() << QStringLiteral("Could not take the sleep delay lock again: %1")
                                             .arg(error->localizedDescription());
    });
}

void KCLogindSystemPower::prepareForSleep(bool start)
{
    // true announces the coming sleep. false means the system woke, and the lock is retaken before
    // didWake() goes out.
    if (start) {
        Q_EMIT willSleep();
        return;
    }
    retakeDelayInhibitor();
    Q_EMIT didWake();
}

void KCLogindSystemPower::prepareForShutdown(bool start)
{
    if (start) {
        Q_EMIT willPowerOff();
        return;
    }
    // The shutdown was called off: the next sleep or shutdown needs the lock again.
    retakeDelayInhibitor();
}
