#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QVariantMap>

// A desktop's notification server (org.freedesktop.Notifications at
// /org/freedesktop/Notifications) as far as applications use it. Notify is recorded and answered
// with an identifier: the one of replaces_id when that notification is still open (it is replaced
// in place), a new one otherwise. The test plays the user and the desktop: it clicks a
// notification's action, closes it, or makes the server refuse. On standard output, when served
// by its own program:
//   notify ID REPLACES SUMMARY
// The test interface com.fendrel.kovra.connect.test.FakeNotifications for that program:
//   Notifications() -> av of a{sv}    id, appName, replacesId, appIcon, summary, body, actions,
//                                     hints, expireTimeout, open
//   InvokeAction(u id, s action)      ActionInvoked(id, action)
//   Close(u id, u reason)             NotificationClosed(id, reason)
class KCFakeNotificationServer final : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr char Service[] = "org.freedesktop.Notifications";
    static constexpr char Path[] = "/org/freedesktop/Notifications";

    struct Notification {
        quint32 id = 0;
        QString appName;
        quint32 replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 expireTimeout = -1;
        bool open = true;
    };

    explicit KCFakeNotificationServer(QDBusConnection bus);
    // Gives the name and the object up, as a server that stops.
    ~KCFakeNotificationServer() override;

    // Serves the object and owns the name on the bus; false when either failed.
    bool serve();

    // Every Notify call, in order, with the identifier it was answered with.
    QList<Notification> notifications() const { return m_notifications; }
    // The user clicks (action "default") or picks an action of the notification.
    void invokeAction(quint32 id, const QString &action);
    // The notification is closed: 1 expired, 2 dismissed by the user, 3 closed by a call.
    void close(quint32 id, quint32 reason);
    // While refusing, Notify answers with an error.
    void setRefusing(bool refusing) { m_refusing = refusing; }
    // Whether each Notify is reported on standard output (for the program of its own).
    void setPrinting(bool printing) { m_printing = printing; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

Q_SIGNALS:
    void notified(quint32 id);

private:
    void notify(const QDBusMessage &message);
    Notification *find(quint32 id);

    QDBusConnection m_bus;
    bool m_serving = false;
    QList<Notification> m_notifications;
    quint32 m_lastId = 0;
    bool m_refusing = false;
    bool m_printing = false;
};
