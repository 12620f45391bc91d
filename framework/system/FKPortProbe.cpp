/*
 * Checks whether a loopback TCP port accepts connections, in two ways. isListeningOnPort() uses a
 * raw non-blocking socket and waits for the connect with poll(), up to the timeout. probe()
 * creates a QObject owned by the context and starts a QTcpSocket connect together with a
 * single-shot timer. The first of connected, error or timeout settles the answer, and the
 * completion runs later from the event loop.
 */
#include "FKPortProbe.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool FKPortProbe::isListeningOnPort(quint16 port)
{
    // Non-blocking, so connect() returns at once and the wait is bounded by poll() alone.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool listening = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        listening = true;
    } else if (errno == EINPROGRESS) {
        pollfd entry{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, timeoutMilliseconds);
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT is also reported when the connect failed, so SO_ERROR must be 0 for the port to
        // count as listening.
        listening = ready == 1 && (entry.revents & POLLOUT)
            && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return listening;
}

void FKPortProbe::probe(quint16 port, QObject *context, std::function<void(bool)> completion)
{
    // The probe deletes itself after answering. Until then, its parent, the context, owns it.
    auto *probe = new FKPortProbe(context, std::move(completion));
    probe->start(port);
}

FKPortProbe::FKPortProbe(QObject *context, std::function<void(bool)> completion)
    : QObject(context)
    , m_completion(std::move(completion))
    , m_socket(new QTcpSocket(this))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(timeoutMilliseconds);
}

void FKPortProbe::start(quint16 port)
{
    connect(m_socket, &QTcpSocket::connected, this, [this] { finish(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
    connect(m_timer, &QTimer::timeout, this, [this] { finish(false); });
    // The timer starts before the connect, so the timeout covers the whole attempt.
    m_timer->start();
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void FKPortProbe::finish(bool listening)
{
    // Several signals can reach this method, for example an error followed by the timeout, or a
    // signal raised by abort(). Only the first one answers.
    if (m_finished)
        return;
    m_finished = true;
    m_timer->stop();
    m_socket->abort();
    // Answered from the event loop rather than from inside the socket's signal, so a completion
    // that destroys the context (and with it this probe and its socket) is safe.
    QMetaObject::invokeMethod(
        this,
        [this, listening] {
            // The completion is moved out first, so it is called at most once.
            const auto completion = std::move(m_completion);
            deleteLater();
            if (completion)
                completion(listening);
        },
        Qt::QueuedConnection);
}
