#pragma once

#include "KCChildProcess.h"
#include "KCDaemonProcess.h"
#include "KCPrivateSystemBus.h"
#include "KCServiceInNamespace.h"
#include "KCTestNetworkNamespace.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <utility>

// The real daemon executable with what it talks to: a private system bus (with the D-Bus policy
// we ship) with the fake polkit and the fake logind on it when asked for, and the fake account
// service in the daemon's own network namespace, or beside the test in the router lab's client.
// The daemon's state lives in a temporary folder. The test process sees the private bus as its
// system bus, so clients in it reach the daemon as they would on a real system; a root client
// needs no polkit. Needs root.
class KCDaemonOnPrivateBus {
public:
    struct Options {
        bool polkit = true;
        bool logind = true;
        // Accounts (name, password) stored before the daemon starts.
        QList<std::pair<QString, QString>> accounts = {};
        // The fake service's script (KCFakeAccountService::loadScript), as JSON; none when empty.
        QByteArray serviceScript = {};
        // The daemon and the service run in the test process's own network namespace, which a
        // harness made and named (the router lab's client: the daemon then maps on the lab's
        // router), instead of in one of their own that reaches nothing.
        bool inCurrentNetworkNamespace = false;
        // The daemon's state folder on a small file system of the daemon's own, which the test
        // can fill up or make read-only (KCDaemonProcess).
        bool stateOnOwnFileSystem = false;
        // A command the daemon runs under (see KCDaemonProcess), on every start.
        QStringList daemonWrapper = {};
    };

    KCDaemonOnPrivateBus();
    ~KCDaemonOnPrivateBus();

    // Starts everything and waits until the daemon listens. False, with the reason.
    bool start(const Options &options, QString *error);
    // Stops the daemon with the signal (as the service manager does, with SIGTERM) unless it
    // has ended already, and starts a new one on the same state, bus and service; waits until it
    // listens.
    bool restartDaemon(QString *error, int signal = SIGTERM);

    // Starts a program in the daemon's network namespace (where the fake account service
    // listens) with the private bus as its system bus, as a client on that machine runs.
    std::unique_ptr<KCChildProcess> startInNamespace(const QString &program, const QStringList &arguments);
    // The machine's configuration the daemon reads: the fake service and the state folder.
    QString configFile() const { return m_config; }

    KCDaemonProcess &daemon() { return *m_daemon; }
    KCServiceInNamespace &service() { return *m_service; }
    KCChildProcess *logind() { return m_logind.get(); }
    QString stateDirectory() const;

    KCPrivateSystemBus bus;
    // A connection of the test's own, for driving the fakes.
    QDBusConnection control{QString()};

private:
    bool startDaemon(QString *error);

    QTemporaryDir m_scratch;
    std::unique_ptr<KCTestNetworkNamespace> m_namespace;
    std::unique_ptr<KCChildProcess> m_polkit;
    std::unique_ptr<KCChildProcess> m_logind;
    std::unique_ptr<KCServiceInNamespace> m_service;
    std::unique_ptr<KCDaemonProcess> m_daemon;
    QString m_config;
    bool m_stateOnOwnFileSystem = false;
    QStringList m_daemonWrapper;
};
