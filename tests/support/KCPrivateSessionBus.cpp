/*
 * Specialises the private bus as a session bus. It fills in the session bus template from the
 * source tree and writes one service file for each registered name, so the daemon can launch those
 * programs on demand. forProcess keeps a single such bus for the whole test process.
 */
#include "KCPrivateSessionBus.h"

#include "KCTestUtils.h"

#include <QDir>

KCPrivateSessionBus::KCPrivateSessionBus()
    : KCPrivateBus("DBUS_SESSION_BUS_ADDRESS")
{
}

void KCPrivateSessionBus::addStartableService(const QString &name, const QString &program)
{
    // Takes effect only if added before start, which writes the service files once through
    // writeConfiguration.
    m_services.append({name, program});
}

bool KCPrivateSessionBus::writeConfiguration(const QString &folder, const QString &listenAddress, QString *configFile,
                                             QString *error)
{
    const QString busTemplate = readTemplate(QStringLiteral("kc-private-session-bus.conf.in"));
    if (busTemplate.isEmpty()) {
        *error = QStringLiteral("the session bus configuration template is missing under %1").arg(KCTest::sourceDir());
        return false;
    }
    const QDir dir(folder);
    const QString services = dir.filePath(QStringLiteral("services"));
    if (!QDir().mkpath(services)) {
        *error = QStringLiteral("cannot make %1").arg(services);
        return false;
    }
    for (const auto &[name, program] : std::as_const(m_services)) {
        // For name org.example.Svc and program /bin/svc, this writes
        // services/org.example.Svc.service holding the three lines [D-BUS Service],
        // Name=org.example.Svc and Exec=/bin/svc.
        const QString text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, program);
        if (!writeFile(QDir(services).filePath(name + QStringLiteral(".service")), text)) {
            *error = QStringLiteral("cannot write the service file of %1").arg(name);
            return false;
        }
    }
    QString text = busTemplate;
    text.replace(QStringLiteral("@LISTEN_ADDRESS@"), listenAddress);
    text.replace(QStringLiteral("@SERVICE_DIR@"), services);
    *configFile = dir.filePath(QStringLiteral("bus.conf"));
    if (!writeFile(*configFile, text)) {
        *error = QStringLiteral("could not write the bus configuration in %1").arg(folder);
        return false;
    }
    return true;
}

KCPrivateSessionBus *KCPrivateSessionBus::forProcess(QString *error)
{
    // Deliberately never destroyed: the bus must outlive every connection to it, including the
    // ones GLib closes only at exit. The dbus-daemon dies with the test process.
    static KCPrivateSessionBus *const bus = [] {
        auto *started = new KCPrivateSessionBus;
        started->start();
        return started;
    }();
    // The lambda runs only once, so a start that failed is never retried: every later call returns
    // nullptr with the same error.
    if (bus->address().isEmpty()) {
        *error = bus->error();
        return nullptr;
    }
    return bus;
}
