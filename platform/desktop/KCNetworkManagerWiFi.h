#pragma once

#include "KCNetworkDescription.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <memory>

// The default Wi-Fi interface as NetworkManager reports it on the system bus: the first Wi-Fi
// device, the SSID of its active access point and whether the radio is on (enabled in software
// and not switched off in hardware). Asked afresh whenever NetworkManager signals a change to one
// of those, and when it starts or stops; nothing when it is not running.
class KCNetworkManagerWiFi final : public QObject {
    Q_OBJECT
public:
    explicit KCNetworkManagerWiFi(const QDBusConnection &systemBus = QDBusConnection::systemBus(), QObject *parent = nullptr);

    std::optional<KCWiFiInterface> current() const { return m_current; }
    // Asks NetworkManager; done (when given) once an answer asked for after this call is in.
    // Requests made while one is under way are answered together by the next.
    void refresh(std::function<void()> done);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void devicesChanged();

private:
    struct Query;

    void startQuery();
    void call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
              std::function<void(const QDBusMessage &)> answered);
    void readDevices(const std::shared_ptr<Query> &query, const QStringList &paths);
    void readRadio(const std::shared_ptr<Query> &query);
    void readAccessPoint(const std::shared_ptr<Query> &query);
    void finish(const std::shared_ptr<Query> &query, std::optional<KCWiFiInterface> wifi);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_managerWatcher;
    std::optional<KCWiFiInterface> m_current;
    bool m_querying = false;
    bool m_askAgain = false;
    QList<std::function<void()>> m_waiting;
};
