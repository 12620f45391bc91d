/*
 * Creates and deletes named network namespaces through the ip command, and finds the named
 * namespace this process already runs in. The constructor first deletes namespaces whose creating
 * process is gone. It then names a new one from the pid and a per-process counter, adds it and
 * brings its loopback up; m_ready is set only when both steps succeed, and m_error holds the ip
 * failure otherwise. current() returns an object that the destructor leaves in place, while the
 * destructor deletes the namespaces this class made.
 */
#include "KCTestNetworkNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Prefix = QStringLiteral("kcd-test-");

bool run(const QStringList &arguments, QString *error)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    // Fails on a 30-second time-out, an abnormal exit or a nonzero exit code. The error gives the
    // command line and the trimmed standard error.
    if (!ip.waitForFinished(30000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        *error = QStringLiteral("ip %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(ip.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// Names are "kcd-test-<pid>-<n>"; a namespace whose process is gone was left by a killed test.
void removeAbandoned()
{
    // The first capture is the pid of the process that made the namespace.
    static const QRegularExpression pattern(QStringLiteral("^kcd-test-(\\d+)-\\d+$"));
    for (const QString &name : QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::System)) {
        const auto match = pattern.match(name);
        // A namespace is kept while any process with that pid exists.
        if (match.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/") + match.captured(1))) {
            QString ignored;
            // Deletion errors are ignored; the new namespace is made either way.
            run({QStringLiteral("netns"), QStringLiteral("delete"), name}, &ignored);
        }
    }
}

// The device and inode that tell network namespaces apart.
bool sameFile(const char *first, const QByteArray &second)
{
    struct stat a {};
    struct stat b {};
    // Both paths must stat successfully, and the same device and inode mean the same namespace.
    return ::stat(first, &a) == 0 && ::stat(second.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

KCTestNetworkNamespace::KCTestNetworkNamespace()
{
    // Shared by every object in the process, so the namespaces one process makes get the suffixes
    // -1, -2, and so on.
    static int counter = 0;
    removeAbandoned();
    m_name = Prefix + QString::number(::getpid()) + QLatin1Char('-') + QString::number(++counter);
    if (!run({QStringLiteral("netns"), QStringLiteral("add"), m_name}, &m_error))
        return;
    m_ready = run({QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}, &m_error);
}

KCTestNetworkNamespace::KCTestNetworkNamespace(Adopted)
    : m_owned(false)
{
}

std::unique_ptr<KCTestNetworkNamespace> KCTestNetworkNamespace::current()
{
    // The tag constructor is private, so make_unique cannot reach it and new is used.
    std::unique_ptr<KCTestNetworkNamespace> adopted(new KCTestNetworkNamespace(Adopted{}));
    // The first process's namespace is the machine's own network, whatever name it may have.
    if (sameFile("/proc/self/ns/net", "/proc/1/ns/net")) {
        adopted->m_error = QStringLiteral("this process runs in the machine's own network namespace");
        return adopted;
    }
    const QDir registered(QStringLiteral("/run/netns"));
    // Each registered name is compared with this process's namespace; the first match is adopted,
    // ready and not owned.
    for (const QString &name : registered.entryList(QDir::Files | QDir::System)) {
        if (sameFile("/proc/self/ns/net", QFile::encodeName(registered.filePath(name)))) {
            adopted->m_name = name;
            adopted->m_ready = true;
            return adopted;
        }
    }
    adopted->m_error = QStringLiteral("this process runs in a network namespace without a name under /run/netns");
    return adopted;
}

KCTestNetworkNamespace::~KCTestNetworkNamespace()
{
    // Adopted namespaces belong to whatever made them and are left in place.
    if (!m_owned)
        return;
    QString ignored;
    run({QStringLiteral("netns"), QStringLiteral("delete"), m_name}, &ignored);
}
