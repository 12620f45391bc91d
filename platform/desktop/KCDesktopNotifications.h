#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Notifications shown by the desktop. A notification given a key is one notification: showing it
// again replaces the one still on screen instead of adding another, and a click on it reports
// the key.
class KCDesktopNotifications : public QObject {
    Q_OBJECT
public:
    // The desktop's identifier of the notification shown; nullopt when it could not be shown.
    using Delivered = std::function<void(std::optional<quint32> id)>;

    explicit KCDesktopNotifications(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Shows a notification with no buttons, for expireTimeoutMs (-1: as long as the desktop
    // likes, 0: until dismissed). done is called later, on this object's thread.
    void notify(const QString &title, const QString &body, int expireTimeoutMs, Delivered done, const QString &key = {})
    {
        deliver(key, title, body, expireTimeoutMs, std::move(done));
    }

    // Whether the desktop has a notification service now or would start one; asked without
    // starting it. Answers later, on this object's thread.
    virtual void isAvailable(std::function<void(bool available)> done) = 0;

Q_SIGNALS:
    // The user clicked the notification shown with this key (empty for one shown without).
    void activated(const QString &key);

protected:
    virtual void deliver(const QString &key, const QString &title, const QString &body, int expireTimeoutMs,
                         Delivered done) = 0;
};
