/*
 * Runs the fake logind on the system bus, handing kcFakeServe the login1 path and name with
 * sub-path registration.
 */
#include "KCFakeBusPeer.h"
#include "KCFakeLogind.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    KCFakeLogind logind(bus);
    return kcFakeServe(app, bus, logind, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1"),
                       QDBusConnection::SubPath);
}
