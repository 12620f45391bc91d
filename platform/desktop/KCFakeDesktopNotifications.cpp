/*
 * Records each showing while available and answers on the next event-loop turn; while unavailable
 * it records nothing and answers nullopt.
 */
#include "KCFakeDesktopNotifications.h"

#include <QTimer>

KCFakeDesktopNotifications::KCFakeDesktopNotifications(QObject *parent)
    : KCDesktopNotifications(parent)
{
}

void KCFakeDesktopNotifications::isAvailable(std::function<void(bool available)> done)
{
    QTimer::singleShot(0, this, [this, done = std::move(done)] { done(m_available); });
}

void KCFakeDesktopNotifications::deliver(const QString &key, const QString &title, const QString &body,
                                         int expireTimeoutMs, Delivered done)
{
    std::optional<quint32> id;
    if (m_available) {
        // The counter moves on for every showing, but a key shown before reuses the identifier of
        // its latest earlier showing while still getting its own record.
        id = ++m_lastId;
        for (const Shown &earlier : std::as_const(m_shown)) {
            if (!key.isEmpty() && earlier.key == key)
                id = earlier.id;
        }
        m_shown.append({key, title, body, expireTimeoutMs, *id});
    }
    QTimer::singleShot(0, this, [done = std::move(done), id] {
        if (done)
            done(id);
    });
}
