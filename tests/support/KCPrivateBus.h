#pragma once

#include "KCChildProcess.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A dbus-daemon of the test's own, on a socket in a temporary folder. While it runs, this process
// and the programs it starts find it under the bus's address variable (DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS); the variable is put back as it was when the bus goes away. What kind
// of bus it is, is its configuration's business.
class KCPrivateBus {
public:
    virtual ~KCPrivateBus();
    KCPrivateBus(const KCPrivateBus &) = delete;
    KCPrivateBus &operator=(const KCPrivateBus &) = delete;

    // Starts the bus and waits until it printed its address. False, with the reason in
    // error(), when it did not come up.
    bool start();
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    // The test process's environment with this bus in the address variable.
    QProcessEnvironment environment() const;

    // A new connection of this process to the bus; closed when the fixture goes away.
    QDBusConnection connect();

    // Starts a program with this bus in its environment, as another user when one is given.
    std::unique_ptr<KCChildProcess> startProgram(const QString &program, const QStringList &arguments = {},
                                                 const std::optional<KCTestUser> &user = std::nullopt);

protected:
    explicit KCPrivateBus(const char *addressVariable);

    // Writes the bus's configuration, listening on listenAddress, into the folder and names the
    // file; false with the reason in *error.
    virtual bool writeConfiguration(const QString &folder, const QString &listenAddress, QString *configFile,
                                    QString *error) = 0;
    QString folder() const { return m_folder.path(); }

    static QString readTemplate(const QString &name);
    static bool writeFile(const QString &path, const QString &text);

private:
    const char *m_addressVariable;
    QTemporaryDir m_folder;
    KCChildProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connectionNames;
    std::optional<QByteArray> m_previousAddress;
};
