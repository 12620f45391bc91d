/*
 * Sends keyed and unkeyed notifications to the session's notification service and maps the
 * identifiers it returns back to keys for clicks. deliver() lets at most one showing per key be in
 * flight: later ones queue in m_waiting, and delivered() records the new identifier, sends the
 * next queued showing, then calls the caller's callback. Closures and a change of the service's
 * owner drop the mappings, so the next showing of a key is a new notification.
 */
#include "KCFreedesktopNotifications.h"

#include "KCBusNameProbe.h"
#include "KCLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
} // namespace

KCFreedesktopNotifications::KCFreedesktopNotifications(const QDBusConnection &sessionBus, QObject *parent)
    : KCDesktopNotifications(parent)
    , m_bus(sessionBus)
    , m_serverWatcher(Service, sessionBus, QDBusServiceWatcher::WatchForOwnerChange)
{
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
    // Identifiers belong to the service that gave them; a new one may give them to others.
    connect(&m_serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        m_keyById.clear();
        m_idByKey.clear();
    });
}

void KCFreedesktopNotifications::isAvailable(std::function<void(bool available)> done)
{
    KCBusNameProbe::probe(m_bus, Service, this,
                          [done = std::move(done)](const KCBusNameProbe::Result &probed) { done(probed.reachable); });
}

void KCFreedesktopNotifications::deliver(const QString &key, const QString &title, const QString &body,
                                         int expireTimeoutMs, Delivered done)
{
    Showing showing{key, title, body, expireTimeoutMs, std::move(done)};
    // Unkeyed showings skip the queue and may be in flight side by side; a keyed one with nothing
    // in flight leaves an empty list behind as the in-flight marker.
    if (!key.isEmpty()) {
        const auto waiting = m_waiting.find(key);
        if (waiting != m_waiting.end()) {
            waiting->append(std::move(showing));
            return;
        }
        m_waiting.insert(key, {});
    }
    send(std::move(showing));
}

void KCFreedesktopNotifications::send(Showing showing)
{
    // Zero asks the service for a new notification; a key whose identifier was never learned or
    // has been forgotten gets zero too.
    const quint32 replaces = showing.key.isEmpty() ? 0 : m_idByKey.value(showing.key, 0);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Arguments follow the Notify signature: application name, replaces id, icon, summary, body,
    // actions as identifier/label pairs, hints, and the expiry timeout.
    call << QString::fromLatin1(ApplicationName) << replaces << QString::fromLatin1(DesktopEntry) << showing.title
         << showing.body << QStringList{DefaultAction, QString()}
         << QVariantMap{{QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntry)}}
         << qint32(showing.expireTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, showing = std::move(showing)]() mutable {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCWarning(lcKC).noquote() << QStringLiteral("Cannot show the notification \"%1\": %2")
                                              .arg(showing.title, reply.error().message());
            delivered(std::move(showing), std::nullopt);
        } else {
            delivered(std::move(showing), reply.value());
        }
    });
}

void KCFreedesktopNotifications::delivered(Showing showing, std::optional<quint32> id)
{
    if (id) {
        // A replaced notification may come back under a new identifier.
        if (const quint32 old = m_idByKey.value(showing.key, 0); !showing.key.isEmpty() && old != 0 && old != *id)
            m_keyById.remove(old);
        // Unkeyed notifications are stored under an empty key, so a click on one still emits
        // activated, with an empty key.
        m_keyById.insert(*id, showing.key);
        if (!showing.key.isEmpty())
            m_idByKey.insert(showing.key, *id);
    }
    // The callback runs last, once the key's queue has moved on, so a callback that shows the same
    // key again queues behind the showing just sent.
    const Delivered done = std::move(showing.done);
    if (!showing.key.isEmpty()) {
        const auto waiting = m_waiting.find(showing.key);
        if (waiting != m_waiting.end()) {
            if (waiting->isEmpty())
                m_waiting.erase(waiting);
            else
                send(waiting->takeFirst());
        }
    }
    if (done)
        done(id);
}

void KCFreedesktopNotifications::actionInvoked(uint id, const QString &action)
{
    const auto found = m_keyById.constFind(id);
    if (action != DefaultAction || found == m_keyById.constEnd())
        return;
    Q_EMIT activated(found.value());
}

void KCFreedesktopNotifications::notificationClosed(uint id, uint)
{
    forget(id);
}

void KCFreedesktopNotifications::forget(quint32 id)
{
    const auto found = m_keyById.find(id);
    if (found == m_keyById.end())
        return;
    // Only while the key still points at this identifier; a later showing that got a new
    // identifier keeps its mapping.
    if (!found.value().isEmpty() && m_idByKey.value(found.value()) == id)
        m_idByKey.remove(found.value());
    m_keyById.erase(found);
}
