#pragma once

#include <QByteArrayView>
#include <QString>

// The kernel's tables of TCP sockets, /proc/net/tcp and /proc/net/tcp6: one line per socket,
// "sl local_address rem_address st ...", addresses as hexadecimal "ADDRESS:PORT" and the state as
// two hexadecimal digits (01 is established). Read directly, without running any program.
namespace FKTcpConnections {

// Whether one line of either table is an established connection whose local port is the given
// one. Header lines and lines that are not well formed are not.
bool isEstablishedOnLocalPort(QByteArrayView line, quint16 port);

// Whether either table under root ("/" on a running system) holds such a connection. Tables that
// cannot be read hold none.
bool hasEstablishedConnectionOnLocalPort(const QString &root, quint16 port);

} // namespace FKTcpConnections
