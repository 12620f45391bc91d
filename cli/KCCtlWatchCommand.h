#pragma once

#include "KCCtlCommand.h"
#include "KCCtlTerminationSignals.h"
#include "KCCtlWatchEvent.h"

#include <QDBusServiceWatcher>
#include <QObject>

#include <memory>
#include <optional>

// kovractl watch: becomes the daemon's client (the call-back object is exported on the
// connection, and the daemon calls back whoever called it last) and prints the current status,
// then every status change, account error, update error and service event as it comes, until
// SIGINT or SIGTERM. When the daemon stops it says so, and when it starts again it connects to
// the new one.
class KCCtlWatchCommand final : public QObject, public KCCtlCommand {
    Q_OBJECT
public:
    // The signals must have been set up before the bus was first used.
    KCCtlWatchCommand(KCCtlContext context, KCCtlTerminationSignals &signals);

protected:
    void start() override;

private:
    // Asks the daemon for its status, which makes this process its client again.
    void subscribe();
    void connectionLost();
    void report(const KCCtlWatchEvent &event);
    void reportStatus(const QVariantMap &status, bool evenIfUnchanged);

    KCCtlTerminationSignals &_signals;
    std::unique_ptr<QDBusServiceWatcher> _daemonWatcher;
    bool _subscribing = false;
    bool _everSubscribed = false;
    // A new daemon took the name while the connection to the old one was still open: subscribe
    // once that connection is given up.
    bool _restarted = false;
    std::optional<QVariantMap> _lastStatus;
};
