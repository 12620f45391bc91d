#pragma once

#include "KCChildProcess.h"
#include "KCPrivateSessionBus.h"

#include <QDBusConnection>
#include <QTemporaryDir>

// A real Secret Service for tests: gnome-keyring-daemon on a private session bus, with a home,
// data and runtime folder of its own, its login keyring created and unlocked with the password
// the test gives. It can lock and unlock the keyring, and be stopped, so tests meet a locked
// keyring and a missing one. No prompt can ever appear: the bus has no prompter and the daemon
// no display.
class KCTestSecretService {
public:
    static constexpr char LoginCollection[] = "/org/freedesktop/secrets/collection/login";

    explicit KCTestSecretService(KCPrivateSessionBus &bus, QString password = QStringLiteral("kc-test-keyring"));
    ~KCTestSecretService();
    KCTestSecretService(const KCTestSecretService &) = delete;
    KCTestSecretService &operator=(const KCTestSecretService &) = delete;

    // Whether gnome-keyring-daemon is installed at all.
    static bool isInstalled();

    // Starts the daemon and waits until it owns org.freedesktop.secrets with the login keyring
    // unlocked. False, with the reason in error(), when it did not come up.
    bool start();
    QString error() const { return m_error; }

    // Locks or unlocks the login keyring and waits until it is so; false when that failed.
    bool lock();
    bool unlock();
    // Whether the login keyring is locked; nullopt when it cannot be asked.
    std::optional<bool> isLocked();
    // How many items carry these attributes (nullopt when the service cannot be asked).
    std::optional<int> countItems(const QMap<QString, QString> &attributes);

    // Stops the daemon and waits until its name is gone.
    bool stop();
    bool isRunning() const { return m_daemon.isRunning(); }

private:
    bool nameOwned();

    KCPrivateSessionBus &m_bus;
    QString m_password;
    QTemporaryDir m_home;
    KCChildProcess m_daemon;
    QDBusConnection m_connection;
    QString m_error;
};
