/*
 * Reserves a loopback TCP port from construction onward. The constructor binds port 0, so the
 * kernel picks the port, and then reads the port back. listen() later turns the raw socket into a
 * listening one and hands it to the QTcpServer, whose handler aborts every connection it accepts.
 */
#include "KCLoopbackListener.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

KCLoopbackListener::KCLoopbackListener()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname() overwrites the address, including the chosen port, so the length must start at
    // its full size.
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close();
        return;
    }
    // The port comes back in network byte order; for example, bytes 0x17 0x0C read as 5900.
    m_port = ntohs(address.sin_port);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *connection = m_server.nextPendingConnection()) {
            connection->abort();
            connection->deleteLater();
        }
    });
}

KCLoopbackListener::~KCLoopbackListener()
{
    close();
}

bool KCLoopbackListener::listen()
{
    // Backlog of 16; after a failed construction or a close() the descriptor is -1, so this
    // returns false.
    if (m_fd < 0 || ::listen(m_fd, 16) != 0)
        return false;
    // The server takes the socket over.
    const bool adopted = m_server.setSocketDescriptor(m_fd);
    // Only an adopted descriptor is dropped here; otherwise close() still releases it.
    if (adopted)
        m_fd = -1;
    return adopted;
}

void KCLoopbackListener::close()
{
    // Once the server has adopted the socket, this call releases the port.
    m_server.close();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
