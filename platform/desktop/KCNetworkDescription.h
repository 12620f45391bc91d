#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// A network interface as the application's log describes it.
struct KCNetworkInterfaceInfo {
    QString displayName; // "Ethernet", "Wi-Fi 2", or the alias the administrator gave it
    QString name;        // the kernel's name, "enp3s0"
    QString type;        // "Ethernet", "Wi-Fi", "Loopback", "Bridge", ...
    friend bool operator==(const KCNetworkInterfaceInfo &, const KCNetworkInterfaceInfo &) = default;
};

// The machine's Wi-Fi interface as the network manager sees it.
struct KCWiFiInterface {
    QString name;        // "wlp2s0"
    QString networkName; // the network (SSID) it is connected to; empty when none
    bool powerOn = false; // the radio is on
    friend bool operator==(const KCWiFiInterface &, const KCWiFiInterface &) = default;
};

// The network as the application writes it into its log: the interfaces and the Wi-Fi interface
// in use.
class KCNetworkDescription : public QObject {
    Q_OBJECT
public:
    explicit KCNetworkDescription(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Every network interface, in index order; nullopt when the list cannot be read.
    virtual std::optional<QList<KCNetworkInterfaceInfo>> interfaces() const = 0;

    // The default Wi-Fi interface as last learned; nullopt when there is none, or no network
    // manager to ask. Kept up to date as the network manager reports changes.
    virtual std::optional<KCWiFiInterface> currentWiFiInterface() const = 0;
    // Asks the network manager afresh; done (when given) is called once the answer is in, after
    // wifiInterfaceChanged when it changed.
    virtual void refresh(std::function<void()> done) = 0;

    // "\nInterfaces:\n", then "\t<display name> (<name>) - <type>\n" for each interface, or
    // "\tN/A\n" when they cannot be listed.
    QString interfacesText() const;
    // The current Wi-Fi interface's name, or "N/A".
    QString currentWiFiInterfaceName() const;

Q_SIGNALS:
    // The Wi-Fi interface, its network or its radio changed (also: appeared or went away).
    void wifiInterfaceChanged();
};
