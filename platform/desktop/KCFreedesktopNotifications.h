#pragma once

#include "KCDesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QList>

// Notifications through the desktop's org.freedesktop.Notifications service on the session bus.
// Each is sent with the "default" action, which the service invokes when the notification itself
// is clicked (it is not shown as a button); that click is the activation. A keyed notification
// passes the identifier the service gave it last time as replaces_id, so it takes the place of
// the one on screen; once the service reports it closed, or the service itself went away, the
// next one is new. Showings of one key are sent one after the other, so a second one cannot
// overtake the first and appear beside it.
class KCFreedesktopNotifications final : public KCDesktopNotifications {
    Q_OBJECT
public:
    static constexpr char ApplicationName[] = "Kovra Connect";
    // The desktop entry's name, which is also the icon's.
    static constexpr char DesktopEntry[] = "com.fendrel.Kovra-Connect";

    explicit KCFreedesktopNotifications(const QDBusConnection &sessionBus = QDBusConnection::sessionBus(),
                                        QObject *parent = nullptr);

    void isAvailable(std::function<void(bool available)> done) override;

protected:
    void deliver(const QString &key, const QString &title, const QString &body, int expireTimeoutMs,
                 Delivered done) override;

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    struct Showing {
        QString key;
        QString title;
        QString body;
        int expireTimeoutMs = -1;
        Delivered done;
    };

    void send(Showing showing);
    void delivered(Showing showing, std::optional<quint32> id);
    void forget(quint32 id);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_serverWatcher;
    // Identifiers of the notifications on screen, and the key each was shown with.
    QHash<quint32, QString> m_keyById;
    QHash<QString, quint32> m_idByKey;
    // Keys with a showing on its way to the service, and the showings waiting behind it.
    QHash<QString, QList<Showing>> m_waiting;
};
