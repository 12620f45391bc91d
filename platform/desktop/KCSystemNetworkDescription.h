#pragma once

#include "KCNetworkDescription.h"
#include "KCNetworkManagerWiFi.h"
#include "KCSysfsNetworkInterfaces.h"

// The network description of this machine: interfaces from sysfs, the Wi-Fi interface from
// NetworkManager, asked once at construction and then kept up to date.
class KCSystemNetworkDescription final : public KCNetworkDescription {
    Q_OBJECT
public:
    explicit KCSystemNetworkDescription(const QString &sysfsRoot = QStringLiteral("/sys"),
                                        const QDBusConnection &systemBus = QDBusConnection::systemBus(),
                                        QObject *parent = nullptr);

    std::optional<QList<KCNetworkInterfaceInfo>> interfaces() const override;
    std::optional<KCWiFiInterface> currentWiFiInterface() const override;
    void refresh(std::function<void()> done) override;

private:
    KCSysfsNetworkInterfaces m_interfaces;
    KCNetworkManagerWiFi m_wifi;
};
