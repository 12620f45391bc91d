#pragma once

#include <QObject>

#include <memory>

// Whether this machine has a network connection. The account checks skip their requests while
// it has none, and the daemon client logs each change.
class KCNetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // None when no way to tell is available: the network then counts as reachable.
    static std::unique_ptr<KCNetworkReachability> createForSystem();

    // False only when the system says there is no connection.
    virtual bool isReachable() const = 0;

Q_SIGNALS:
    void reachabilityChanged(bool reachable);
};
