#include "KCDaemonProcess.h"

#include "KCBuildInfo.h"
#include "KCTestUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <csignal>

namespace {

// The folders the daemon deletes files in, or their nearest ancestors that exist.
QStringList foldersToHide()
{
    QStringList folders;
    for (QString folder : {KCInstalledLibexecDirectory, KCInstalledUnitDirectory}) {
        while (!QFileInfo(folder).isDir())
            folder = QFileInfo(folder).absolutePath();
        if (folder != QStringLiteral("/") && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace

KCDaemonProcess::KCDaemonProcess(const QStringList &arguments, const QString &scratchDirectory,
                                 const KCTestNetworkNamespace *sharedNamespace, const QString &systemBusAddress,
                                 const QString &ownFileSystemFolder, const QStringList &wrapper)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without the test's bus, an address where no bus listens: the machine's own bus is never
    // touched.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       systemBusAddress.isEmpty()
                           ? QStringLiteral("unix:path=") + QDir(scratchDirectory).filePath(QStringLiteral("no-system-bus"))
                           : systemBusAddress);
    environment.remove(QStringLiteral("JOURNAL_STREAM"));
    m_process.setProcessEnvironment(environment);
    // What the tests wait for is on standard error: waiting for output waits for that channel.
    m_process.setReadChannel(QProcess::StandardError);

    if (KCTest::isRoot()) {
        if (!sharedNamespace) {
            m_namespace = std::make_unique<KCTestNetworkNamespace>();
            sharedNamespace = m_namespace.get();
        }
        if (!sharedNamespace->isReady()) {
            m_error = sharedNamespace->error();
            return;
        }
        // A mount namespace of the daemon's own puts an empty memory file system over each of
        // the folders, and a small one holding a copy of the folder's content over the folder
        // of its own (staged in the scratch folder, then moved into place). ip, unshare and the
        // shell each exec the next, so the process the test signals is the daemon itself.
        const QString mountAndRun = QStringLiteral(
            "if [ \"$1\" = --own ]; then mkdir -p \"$2\" \"$3\" && mount -t tmpfs -o size=%1k,mode=0700 kc-own \"$3\" "
            "&& cp -a \"$2/.\" \"$3/\" && mount --move \"$3\" \"$2\" || exit 125; shift 3; fi; "
            "while [ \"$1\" != -- ]; do mount -t tmpfs -o mode=0755 kc-test \"$1\" || exit 125; shift; done; shift; exec \"$@\"")
                                        .arg(OwnFileSystemKiB);
        QStringList mounts;
        if (!ownFileSystemFolder.isEmpty())
            mounts << QStringLiteral("--own") << ownFileSystemFolder << QDir(scratchDirectory).filePath(QStringLiteral("own-file-system"));
        m_sinceStart.start();
        m_process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), sharedNamespace->name(),
                                                          QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                                          QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), mountAndRun,
                                                          QStringLiteral("sh")}
                                                  + mounts + foldersToHide() + QStringList{QStringLiteral("--")} + wrapper
                                                  + QStringList{KCTest::daemonExecutable()} + arguments);
    } else {
        const QStringList command = wrapper + QStringList{KCTest::daemonExecutable()} + arguments;
        m_sinceStart.start();
        m_process.start(command.first(), command.mid(1));
    }
    m_started = m_process.waitForStarted(30000);
    if (!m_started)
        m_error = m_process.errorString();
}

KCDaemonProcess::~KCDaemonProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
}

void KCDaemonProcess::collect()
{
    m_stdout += QString::fromLocal8Bit(m_process.readAllStandardOutput());
    const QString text = QString::fromLocal8Bit(m_process.readAllStandardError());
    if (!text.isEmpty()) {
        m_stderr += text;
        m_stderrReads.emplace_back(m_stderr.size(), m_sinceStart.nsecsElapsed());
    }
}

std::optional<qint64> KCDaemonProcess::nanosecondsSinceStartWhenPrinted(const QString &text)
{
    collect();
    const qsizetype at = m_stderr.indexOf(text);
    if (at < 0)
        return std::nullopt;
    const auto read = std::find_if(m_stderrReads.begin(), m_stderrReads.end(),
                                   [&](const auto &entry) { return entry.first >= at + text.size(); });
    return read->second;
}

bool KCDaemonProcess::waitForStandardError(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    collect();
    while (!m_stderr.contains(text) && m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        collect();
    }
    collect();
    return m_stderr.contains(text);
}

bool KCDaemonProcess::waitForExit(int timeoutMs)
{
    const bool finished = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    collect();
    return finished;
}

void KCDaemonProcess::sendSignal(int signal)
{
    // An ended process's id may belong to another process by now.
    if (isRunning())
        ::kill(pid_t(m_process.processId()), signal);
}

QString KCDaemonProcess::pathAsTheDaemonSeesIt(const QString &path) const
{
    return QStringLiteral("/proc/%1/root%2").arg(m_process.processId()).arg(QDir::cleanPath(QDir(path).absolutePath()));
}

bool KCDaemonProcess::runInItsMountNamespace(const QStringList &command) const
{
    if (!isRunning())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("nsenter"), QStringList{QStringLiteral("--target"), QString::number(m_process.processId()),
                                                         QStringLiteral("--mount"), QStringLiteral("--")}
                                                 + command);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString KCDaemonProcess::standardOutput()
{
    collect();
    return m_stdout;
}

QString KCDaemonProcess::standardError()
{
    collect();
    return m_stderr;
}
