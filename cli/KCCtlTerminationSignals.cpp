/*
 * Turns SIGINT and SIGTERM into a Qt signal. Both are blocked in the creating thread and read from
 * a non-blocking signalfd, whose readiness a QSocketNotifier reports to the main loop. If blocking
 * or opening fails, the descriptor stays -1 and isReady() is false.
 */
#include "KCCtlTerminationSignals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

KCCtlTerminationSignals::KCCtlTerminationSignals(QObject *parent)
    : QObject(parent)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    _fd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (_fd < 0) {
        // Without a way to read them, the signals keep their usual effect.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return;
    }
    _notifier = new QSocketNotifier(_fd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &KCCtlTerminationSignals::read);
}

KCCtlTerminationSignals::~KCCtlTerminationSignals()
{
    delete _notifier;
    if (_fd >= 0)
        ::close(_fd);
}

void KCCtlTerminationSignals::read()
{
    struct signalfd_siginfo info;
    // Drains every queued signal in one activation, stopping when the non-blocking descriptor has
    // no full record left.
    while (::read(_fd, &info, sizeof info) == ssize_t(sizeof info))
        Q_EMIT received(int(info.ssi_signo));
}
