#include "KCCtlPolkitAgent.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

KCCtlPolkitAgent::KCCtlPolkitAgent(QString program)
    : _program(std::move(program))
{
}

KCCtlPolkitAgent::~KCCtlPolkitAgent()
{
    stop();
}

bool KCCtlPolkitAgent::start(std::chrono::milliseconds deadline)
{
    const QString path = QStandardPaths::findExecutable(_program);
    if (path.isEmpty())
        return false;
    // The agent closes its end of this pipe once it is registered.
    int notify[2];
    if (::pipe2(notify, O_CLOEXEC) != 0)
        return false;
    const int agentEnd = notify[1];

    // It talks to the user on the terminal it opens itself; what it prints otherwise (it found no
    // polkit, say) is no concern of kovractl's user. It stops when we do, also when killed.
    _process.setInputChannelMode(QProcess::ForwardedInputChannel);
    _process.setStandardOutputFile(QProcess::nullDevice());
    _process.setStandardErrorFile(QProcess::nullDevice());
    _process.setChildProcessModifier([agentEnd] {
        ::fcntl(agentEnd, F_SETFD, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    _process.start(path, {QStringLiteral("--notify-fd"), QString::number(agentEnd), QStringLiteral("--fallback")});
    const bool started = _process.waitForStarted(int(deadline.count()));
    ::close(agentEnd);
    if (!started) {
        ::close(notify[0]);
        return false;
    }

    bool registered = false;
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        const qint64 left = deadline.count() - elapsed.elapsed();
        if (left <= 0)
            break;
        struct pollfd wait{notify[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte;
        const ssize_t got = ::read(notify[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file: every copy of the write end is closed, the agent's too; an agent that
        // died closed it without registering.
        registered = got == 0 && !_process.waitForFinished(0);
        break;
    }
    ::close(notify[0]);
    if (!registered)
        stop();
    return registered;
}

void KCCtlPolkitAgent::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate();
    if (!_process.waitForFinished(2000)) {
        _process.kill();
        _process.waitForFinished(2000);
    }
}
