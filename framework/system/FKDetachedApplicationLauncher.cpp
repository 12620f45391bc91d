#include "FKDetachedApplicationLauncher.h"

#include "KCLog.h"

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Called directly: Debian 12's C library declares its wrappers without C linkage.
int openProcessDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

void sendSignal(int processDescriptor, int signal)
{
    ::syscall(SYS_pidfd_send_signal, processDescriptor, signal, nullptr, 0);
}

} // namespace

FKDetachedApplicationLauncher::~FKDetachedApplicationLauncher()
{
    for (const int fd : std::as_const(m_processDescriptors))
        ::close(fd);
}

bool FKDetachedApplicationLauncher::isAvailable(const QString &program) const
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

std::optional<int> FKDetachedApplicationLauncher::launch(const QString &program, const QStringList &arguments)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid) || pid <= 0) {
        qCWarning(lcKC).noquote() << QStringLiteral("could not start %1").arg(program);
        return std::nullopt;
    }
    const int id = m_nextId++;
    const int fd = openProcessDescriptor(pid_t(pid));
    // A program that has already finished (one that handed its work to a running instance) has
    // nothing left to end.
    if (fd >= 0)
        m_processDescriptors.insert(id, fd);
    else if (errno != ESRCH)
        qCWarning(lcKC).noquote() << QStringLiteral("cannot follow %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
    return id;
}

void FKDetachedApplicationLauncher::terminate(int id)
{
    const auto found = m_processDescriptors.constFind(id);
    if (found == m_processDescriptors.cend())
        return;
    const int fd = *found;
    m_processDescriptors.erase(found);
    // ESRCH: it has already quit.
    sendSignal(fd, SIGTERM);
    ::close(fd);
}
