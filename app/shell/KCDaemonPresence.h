#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class HelperToolClient;
class KCNotificationCenter;
class KCTimer;
class KCTimerSource;
class QDBusServiceWatcher;

// Whether the daemon is on the system bus, and what the tray does when it comes and goes. The
// package manager installs and starts the daemon, so "installed and current" means it answered:
// the first answer starts the account checks (HelperToolInstalledNotification) and, five seconds
// later, hands the daemon this client's details and asks for its status (initHelperTool).
//
// A daemon that stops takes the status with it: while it is away the status says the service
// is not running instead of showing the last thing it said. When its name comes back (restarted
// by systemd or by hand) the client asks it afresh, which also makes the tray the client the
// daemon calls back.
class KCDaemonPresence final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        HelperToolClient &client;
        KCNotificationCenter &center;
        KCTimerSource &timers;
        std::function<bool()> isSignedIn;
        QDBusConnection systemBus = QDBusConnection::systemBus();
    };
    explicit KCDaemonPresence(Environment environment, QObject *parent = nullptr);
    ~KCDaemonPresence() override;

    // The client's first settings fetch ended (HelperToolClient::init's completion).
    void initialFetchEnded(bool success);
    bool isDaemonPresent() const { return _present; }

Q_SIGNALS:
    void daemonPresenceChanged(bool present);

private:
    void appeared();
    void vanished();
    void answered();

    Environment _env;
    QDBusServiceWatcher *_watcher = nullptr;
    std::unique_ptr<KCTimer> _initTimer;
    bool _present = false;
    bool _announced = false;
};
