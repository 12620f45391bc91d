/*
 * Runs the real daemon for integration tests with everything it talks to: a private system bus,
 * the optional fake polkit and fake logind on it, and the fake account service in a network
 * namespace. start() sets these up in a fixed order. The namespace comes before the service, and
 * the bus before the fakes that join it. The service must be up before the configuration is
 * written, because its base URL goes into it, and accounts are stored before the daemon first
 * reads its state folder. startDaemon() and restartDaemon() then reuse the same configuration,
 * namespace and bus for every daemon process.
 */
#include "KCDaemonOnPrivateBus.h"

#include "KCDaemonKeychainAccess.h"
#include "KCFileKeychain.h"
#include "KCJsonDefaultsStore.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace {

// True only when the file opened and every byte was written; Truncate replaces anything an earlier
// run left there.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

KCDaemonOnPrivateBus::KCDaemonOnPrivateBus() = default;

// The other members then go in reverse order of declaration, so the bus, declared first, outlives
// the service, the fakes and the namespace.
KCDaemonOnPrivateBus::~KCDaemonOnPrivateBus()
{
    // The daemon first, so it never sees its peers go.
    m_daemon.reset();
}

QString KCDaemonOnPrivateBus::stateDirectory() const
{
    return QDir(m_scratch.path()).filePath(QStringLiteral("state"));
}

bool KCDaemonOnPrivateBus::start(const Options &options, QString *error)
{
    // One namespace object is later handed to both the service and the daemon, so they reach each
    // other; with the option it is the namespace this process already runs in, otherwise a new one
    // that reaches nothing.
    m_namespace = options.inCurrentNetworkNamespace ? KCTestNetworkNamespace::current() : std::make_unique<KCTestNetworkNamespace>();
    if (!m_namespace->isReady()) {
        *error = m_namespace->error();
        return false;
    }
    // The bus must be running before the fakes start, since they are started on it.
    if (!bus.start()) {
        *error = bus.error();
        return false;
    }
    control = bus.connect();
    // The assignment happens inside the condition, so a null handle from the bus is what counts as
    // a fake failing to start.
    if (options.polkit && !(m_polkit = bus.startFakePolkit())) {
        *error = QStringLiteral("the fake polkit did not start");
        return false;
    }
    if (options.logind && !(m_logind = bus.startFakeLogind())) {
        *error = QStringLiteral("the fake logind did not start");
        return false;
    }

    const QDir scratch(m_scratch.path());
    QStringList serviceOptions;
    // The script file is written and passed to the service with --script only when a script was
    // given.
    if (!options.serviceScript.isEmpty()) {
        const QString script = scratch.filePath(QStringLiteral("service-script.json"));
        if (!writeFile(script, options.serviceScript)) {
            *error = QStringLiteral("cannot write the service's script");
            return false;
        }
        serviceOptions << QStringLiteral("--script") << script;
    }
    m_service = std::make_unique<KCServiceInNamespace>(*m_namespace, scratch.filePath(QStringLiteral("requests.jsonl")), serviceOptions);
    // An empty base URL is how the service reports that it did not come up.
    if (m_service->baseURL().isEmpty()) {
        *error = QStringLiteral("the fake account service did not come up");
        return false;
    }

    {
        // The store and keychain live only in this block, so they are gone before the daemon is
        // started and reads the same state folder.
        KCJsonDefaultsStore store(stateDirectory(), QStringLiteral("com.fendrel.kovra.connect"));
        KCFileKeychain keychain(stateDirectory());
        for (const auto &[account, password] : options.accounts) {
            if (!KCDaemonKeychainAccessAddAccount(keychain, store, account, password)) {
                *error = QStringLiteral("cannot store the account %1").arg(account);
                return false;
            }
        }
    }
    // These are kept in members because startDaemon() reads them again on every restart.
    m_stateOnOwnFileSystem = options.stateOnOwnFileSystem;
    m_config = scratch.filePath(QStringLiteral("daemon.conf"));
    m_daemonWrapper = options.daemonWrapper;
    // The configuration points the daemon at the fake service and the scratch state folder, e.g.
    // BaseURL=<the service's base URL> and StateDirectory=<scratch>/state.
    if (!writeFile(m_config, QStringLiteral("[Service]\nBaseURL=%1\n[Daemon]\nStateDirectory=%2\n").arg(m_service->baseURL(), stateDirectory()).toUtf8())) {
        *error = QStringLiteral("cannot write the daemon's configuration");
        return false;
    }
    return startDaemon(error);
}

bool KCDaemonOnPrivateBus::startDaemon(QString *error)
{
    // Resetting first destroys the old process, which is killed if it still runs, before the new
    // one tries to take the daemon's name on the bus.
    m_daemon.reset();
    // The state folder goes to the process as its own-file-system folder only with that option; an
    // empty string asks for none.
    m_daemon = std::make_unique<KCDaemonProcess>(QStringList{QStringLiteral("--config"), m_config}, m_scratch.path(), m_namespace.get(),
                                                 bus.address(), m_stateOnOwnFileSystem ? stateDirectory() : QString(), m_daemonWrapper);
    if (!m_daemon->started()) {
        *error = m_daemon->error();
        return false;
    }
    // "Listener: " on standard error marks the daemon as reachable; the wait uses
    // KCDaemonProcess's default timeout.
    if (!m_daemon->waitForStandardError(QStringLiteral("Listener: "))) {
        *error = QStringLiteral("the daemon did not listen: %1").arg(m_daemon->standardError());
        return false;
    }
    return true;
}

bool KCDaemonOnPrivateBus::restartDaemon(QString *error, int signal)
{
    // sendSignal() does nothing once the daemon has ended, and waitForExit() then returns true at
    // once, so restarting a daemon that already died still works.
    m_daemon->sendSignal(signal);
    if (!m_daemon->waitForExit()) {
        *error = QStringLiteral("the daemon did not stop");
        return false;
    }
    return startDaemon(error);
}

std::unique_ptr<KCChildProcess> KCDaemonOnPrivateBus::startInNamespace(const QString &program, const QStringList &arguments)
{
    // The program runs through ip netns exec inside the daemon's namespace and is started by the
    // bus helper.
    return bus.startProgram(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_namespace->name(), program} + arguments);
}
