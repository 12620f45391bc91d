#pragma once

#include "KCSessionActivity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <functional>

// The session's activity as systemd-logind tells it on the system bus: the Active property of the
// session object, followed through PropertiesChanged. The session is the one named by
// XDG_SESSION_ID, else the one this process belongs to, else the user's display session (an
// application started by the user's service manager belongs to no session itself). Without
// logind, or without a session, that is logged once and the signal never comes.
class KCLogindSessionActivity final : public KCSessionActivity {
    Q_OBJECT
public:
    explicit KCLogindSessionActivity(const QDBusConnection &systemBus = QDBusConnection::systemBus(),
                                     const QString &sessionId = qEnvironmentVariable("XDG_SESSION_ID"),
                                     QObject *parent = nullptr);

    // The session object followed; empty until it is found, and when there is none.
    QString sessionPath() const { return m_sessionPath; }
    bool isActive() const { return m_active; }
    // The session was found and its state read: from here on every return is signalled.
    bool isFollowing() const { return m_activeKnown; }

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
              std::function<void(const QDBusMessage &)> answered);
    void findSession();
    void findByProcess();
    void findDisplaySession();
    void follow(const QString &path);
    void readActive();
    void setActive(bool active);
    void giveUp(const QString &why);

    QDBusConnection m_bus;
    QString m_sessionId;
    QString m_sessionPath;
    bool m_active = false;
    bool m_activeKnown = false;
};
