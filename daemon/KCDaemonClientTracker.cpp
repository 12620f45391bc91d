/*
 * Tracks authorised callers by unique bus name in arrival order and forgets each one when the bus
 * watcher reports it gone. accept appends a caller and always announces it as current. clientLeft
 * announces a change only when the newest client leaves, naming the one before it, or empty when
 * none is left.
 */
#include "KCDaemonClientTracker.h"

#include "KCLog.h"

// The watcher starts with no names. accept adds each client and removes evicted ones, so
// serviceUnregistered only fires for tracked clients.
KCDaemonClientTracker::KCDaemonClientTracker(QDBusConnection bus, int maxClients, QObject *parent)
    : QObject(parent)
    , _maxClients(maxClients)
    , _watcher(QString(), std::move(bus), QDBusServiceWatcher::WatchForUnregistration)
{
    connect(&_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &KCDaemonClientTracker::clientLeft);
}

void KCDaemonClientTracker::accept(const QString &uniqueName)
{
    if (uniqueName.isEmpty() || _clients.contains(uniqueName))
        return;
    // Evicts from the front until there is room. With a limit of 3 and three clients, the first is
    // dropped before the fourth joins. With a limit of 0 or less, the isEmpty guard stops the loop
    // once the list is empty, and one client is still kept.
    while (!_clients.isEmpty() && _clients.size() >= _maxClients) {
        const QString oldest = _clients.takeFirst();
        _watcher.removeWatchedService(oldest);
        qCWarning(lcKC).noquote() << QStringLiteral("Forgetting client %1 to make room for %2: %3 clients are connected")
                                         .arg(oldest, uniqueName)
                                         .arg(_maxClients);
    }
    _clients.append(uniqueName);
    _watcher.addWatchedService(uniqueName);
    Q_EMIT currentClientChanged(uniqueName);
}

QString KCDaemonClientTracker::currentClient() const
{
    return _clients.isEmpty() ? QString() : _clients.last();
}

void KCDaemonClientTracker::clientLeft(const QString &uniqueName)
{
    // Computed before removal, because removing the name changes what currentClient() returns.
    const bool wasCurrent = uniqueName == currentClient();
    if (!_clients.removeOne(uniqueName))
        return;
    _watcher.removeWatchedService(uniqueName);
    if (wasCurrent)
        Q_EMIT currentClientChanged(currentClient());
}
