#pragma once

#include "KCPrivateBus.h"

// A private bus that stands in for the user's session bus: anyone may own any name and call
// anything, as on a session bus, and only the services the test adds can be started on demand
// (the machine's own are not), so nothing outside the test ever runs on it. While it runs, this
// process and the programs it starts see it as their session bus (DBUS_SESSION_BUS_ADDRESS).
class KCPrivateSessionBus final : public KCPrivateBus {
public:
    KCPrivateSessionBus();

    // Before start(): the bus starts this program when the name is first called.
    void addStartableService(const QString &name, const QString &program);

    // One bus for the whole test process, started on first use and never stopped. Code that
    // reaches the session bus through GLib (libsecret, and so QtKeychain) must use this one:
    // GLib's shared session connection ends the process when its bus goes away. Null, with the
    // reason in *error, when it did not come up.
    static KCPrivateSessionBus *forProcess(QString *error);

protected:
    bool writeConfiguration(const QString &folder, const QString &listenAddress, QString *configFile,
                            QString *error) override;

private:
    QList<std::pair<QString, QString>> m_services;
};
