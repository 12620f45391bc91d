/*
 * Runs a dbus-daemon for one test as a child process and points this process's bus address
 * variable at it. start asks the subclass for a configuration, launches the daemon, reads the
 * address it prints, and only then sets the variable. connect and startProgram use that address.
 * The destructor undoes these steps in reverse: connections, then the daemon, then the variable.
 */
#include "KCPrivateBus.h"

#include "KCTestUtils.h"

#include <QDir>
#include <QFile>

#include <atomic>

KCPrivateBus::KCPrivateBus(const char *addressVariable)
    : m_addressVariable(addressVariable)
{
}

KCPrivateBus::~KCPrivateBus()
{
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    // start sets the variable only after it has an address, so a bus that never came up leaves the
    // environment as it was.
    if (m_address.isEmpty())
        return;
    if (m_previousAddress)
        qputenv(m_addressVariable, *m_previousAddress);
    else
        qunsetenv(m_addressVariable);
}

QString KCPrivateBus::readTemplate(const QString &name)
{
    QFile file(QDir(KCTest::sourceDir()).filePath(QStringLiteral("tests/support/dbus/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool KCPrivateBus::writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    // Writing empty text still succeeds; only a failed open or a write error gives false.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

bool KCPrivateBus::start()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QString configFile;
    const QString listen = QStringLiteral("unix:path=") + QDir(m_folder.path()).filePath(QStringLiteral("bus"));
    if (!writeConfiguration(m_folder.path(), listen, &configFile, &m_error))
        return false;

    // --print-address=1 makes the daemon print its address on file descriptor 1, its standard
    // output, which KCChildProcess collects line by line.
    const QStringList arguments{QStringLiteral("--config-file=") + configFile, QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog"),
                                QStringLiteral("--print-address=1")};
    if (!m_daemon.start(QStringLiteral("dbus-daemon"), arguments, QProcessEnvironment::systemEnvironment())) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    const std::optional<QString> address = m_daemon.waitForLine(QStringLiteral("unix:"));
    if (!address) {
        m_error = QStringLiteral("dbus-daemon printed no address: %1").arg(m_daemon.standardError());
        return false;
    }
    m_address = address->trimmed();

    // Only a variable that was already set is remembered, so the destructor unsets one that did
    // not exist before.
    if (qEnvironmentVariableIsSet(m_addressVariable))
        m_previousAddress = qgetenv(m_addressVariable);
    qputenv(m_addressVariable, m_address.toUtf8());
    return true;
}

QProcessEnvironment KCPrivateBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(m_addressVariable), m_address);
    return environment;
}

QDBusConnection KCPrivateBus::connect()
{
    static std::atomic<int> counter{0};
    // The counter is shared by every bus in the process, so names stay unique across buses, for
    // example kc-private-bus-1 and then kc-private-bus-2.
    const QString name = QStringLiteral("kc-private-bus-%1").arg(++counter);
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

std::unique_ptr<KCChildProcess> KCPrivateBus::startProgram(const QString &program, const QStringList &arguments,
                                                           const std::optional<KCTestUser> &user)
{
    auto process = std::make_unique<KCChildProcess>();
    if (!process->start(program, arguments, environment(), user))
        return nullptr;
    return process;
}
