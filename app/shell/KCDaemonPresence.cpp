/*
 * Tracks whether the daemon's name is on the system bus. A service watcher reports owner changes,
 * which lead to appeared() or vanished(). initialFetchEnded deals with the client's first fetch,
 * asking the bus whether the name has an owner when that fetch fails. answered() posts the
 * installed notification once per object and arms a single-shot timer whose firing calls
 * initHelperTool. vanished() stops that timer and, while signed in, sets the status to not
 * running. daemonPresenceChanged fires only when presence actually changes.
 */
#include "KCDaemonPresence.h"

#include "HelperToolClient.h"
#include "KCAppLog.h"
#include "KCNotificationCenter.h"
#include "KCTimerSource.h"
#include "PortMappingStatus.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

const QString DaemonName = QStringLiteral("com.fendrel.kovra.connect");
constexpr std::chrono::seconds InitDelay{5};

} // namespace

KCDaemonPresence::KCDaemonPresence(Environment environment, QObject *parent)
    : QObject(parent)
    , _env(std::move(environment))
    , _initTimer(_env.timers.createTimer(KCTimerKind::SingleShot, [this] { _env.client.initHelperTool(); }))
{
    // Without a system bus there is no watcher, and presence is known only from initialFetchEnded.
    if (!_env.systemBus.isConnected())
        return;
    _watcher = new QDBusServiceWatcher(DaemonName, _env.systemBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty new owner means the name was released.
                if (newOwner.isEmpty())
                    vanished();
                else
                    appeared();
            });
}

KCDaemonPresence::~KCDaemonPresence() = default;

void KCDaemonPresence::initialFetchEnded(bool success)
{
    if (success) {
        _present = true;
        answered();
        return;
    }
    // Not answered: either no daemon runs, or one runs and refused or kept silent.
    if (!_env.systemBus.isConnected() || !_env.systemBus.interface()) {
        vanished();
        return;
    }
    // Asked asynchronously so the event loop keeps running; the watcher deletes itself after the
    // reply.
    auto *call = new QDBusPendingCallWatcher(
        _env.systemBus.interface()->asyncCall(QStringLiteral("NameHasOwner"), DaemonName), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        // The name is owned but the fetch failed: present, yet not announced, and the status shows
        // a system error while signed in.
        if (reply.isValid() && reply.value()) {
            KC_APP_LOG(QStringLiteral("The daemon runs but did not answer this user's first request"));
            _present = true;
            if (_env.isSignedIn())
                _env.client.setStatus(PortMappingStatusSystemError);
        } else {
            vanished();
        }
    });
}

void KCDaemonPresence::answered()
{
    // The notification goes out only once per object, even when the daemon later restarts and
    // answers again.
    if (!_announced) {
        _announced = true;
        _env.center.postHelperToolInstalled();
    }
    // start() restarts a running timer, so answers that follow each other push the init back by
    // five seconds each time.
    _initTimer->start(InitDelay);
}

void KCDaemonPresence::appeared()
{
    KC_APP_LOG(QStringLiteral("The daemon is on the system bus"));
    const bool wasPresent = _present;
    _present = true;
    // Only a change from absent to present emits the signal.
    if (!wasPresent)
        Q_EMIT daemonPresenceChanged(true);
    _env.client.fetchSettings([this](bool success) {
        // A failed fetch changes nothing further; the timer is not started.
        if (success) {
            answered();
            // Asked at once rather than after the usual wait: the status shown is the stopped
            // daemon's until the new one says otherwise.
            _initTimer->stop();
            _env.client.initHelperTool();
        }
    });
}

void KCDaemonPresence::vanished()
{
    KC_APP_LOG(QStringLiteral("The daemon is not running"));
    // Stopped so a pending init is not sent to a daemon that has gone.
    _initTimer->stop();
    const bool wasPresent = _present;
    _present = false;
    if (_env.isSignedIn())
        _env.client.setStatus(PortMappingStatusServiceNotRunning);
    if (wasPresent)
        Q_EMIT daemonPresenceChanged(false);
}
