#pragma once

#include "KCNetworkDescription.h"

#include <QTimer>

// The network description as tests set it.
class KCFakeNetworkDescription final : public KCNetworkDescription {
    Q_OBJECT
public:
    using KCNetworkDescription::KCNetworkDescription;

    std::optional<QList<KCNetworkInterfaceInfo>> interfaces() const override { return m_interfaces; }
    std::optional<KCWiFiInterface> currentWiFiInterface() const override { return m_wifi; }
    void refresh(std::function<void()> done) override
    {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done)
                done();
        });
    }

    void setInterfaces(std::optional<QList<KCNetworkInterfaceInfo>> interfaces) { m_interfaces = std::move(interfaces); }
    // Changes the Wi-Fi interface and signals it, as a change the network manager reported.
    void setWiFiInterface(std::optional<KCWiFiInterface> wifi)
    {
        if (wifi == m_wifi)
            return;
        m_wifi = std::move(wifi);
        Q_EMIT wifiInterfaceChanged();
    }

private:
    std::optional<QList<KCNetworkInterfaceInfo>> m_interfaces;
    std::optional<KCWiFiInterface> m_wifi;
};
