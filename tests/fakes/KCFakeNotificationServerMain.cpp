#include "KCFakeBusPeer.h"
#include "KCFakeNotificationServer.h"

// The notification server on the session bus named by DBUS_SESSION_BUS_ADDRESS.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    KCFakeNotificationServer server(bus);
    server.setPrinting(true);
    return kcFakeServe(app, bus, server, QLatin1String(KCFakeNotificationServer::Path),
                       QLatin1String(KCFakeNotificationServer::Service));
}
