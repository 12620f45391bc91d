#pragma once

#include "KCDesktopNotifications.h"

#include <QList>

// Notifications for tests of their users: each showing is recorded and answered on the next turn
// of the event loop with an identifier (the same one again for a key already shown, as a
// desktop that replaces it would), or refused while the test says the desktop has none.
class KCFakeDesktopNotifications final : public KCDesktopNotifications {
    Q_OBJECT
public:
    struct Shown {
        QString key;
        QString title;
        QString body;
        int expireTimeoutMs = -1;
        quint32 id = 0;
    };

    explicit KCFakeDesktopNotifications(QObject *parent = nullptr);

    void isAvailable(std::function<void(bool available)> done) override;

    void setAvailable(bool available) { m_available = available; }
    QList<Shown> shown() const { return m_shown; }
    // What the user does: clicks the notification shown with the key.
    void click(const QString &key) { Q_EMIT activated(key); }

protected:
    void deliver(const QString &key, const QString &title, const QString &body, int expireTimeoutMs,
                 Delivered done) override;

private:
    bool m_available = true;
    quint32 m_lastId = 0;
    QList<Shown> m_shown;
};
