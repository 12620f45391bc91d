#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

// Whether a service can be reached on a bus: its name has an owner now, or the bus would start
// it on the first call (a service file names it). Asked without starting anything, so a probe
// never brings up a prompt or a daemon.
namespace KCBusNameProbe {

struct Result {
    bool reachable = false;
    bool running = false; // the name has an owner now
    QString reason;       // why it cannot be reached, for messages and logs
};

// Answers on the thread of context, later, never from inside the call; nothing is answered
// once context is gone.
void probe(const QDBusConnection &bus, const QString &name, QObject *context, std::function<void(const Result &)> done);

} // namespace KCBusNameProbe
