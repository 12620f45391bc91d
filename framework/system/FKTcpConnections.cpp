#include "FKTcpConnections.h"

#include "KCSystemFiles.h"

#include <QFile>

namespace {

constexpr QByteArrayView establishedState = "01";
// A line of either table is about 150 characters.
constexpr qint64 maxLineLength = 1024;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The next field separated by spaces, or an empty view at the end of the line.
QByteArrayView nextField(QByteArrayView &rest)
{
    qsizetype start = 0;
    while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t'))
        ++start;
    qsizetype end = start;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '\n')
        ++end;
    const QByteArrayView field = rest.sliced(start, end - start);
    rest = rest.sliced(end);
    return field;
}

} // namespace

namespace FKTcpConnections {

bool isEstablishedOnLocalPort(QByteArrayView line, quint16 port)
{
    QByteArrayView rest = line;
    const QByteArrayView slot = nextField(rest);
    const QByteArrayView local = nextField(rest);
    const QByteArrayView remote = nextField(rest);
    const QByteArrayView state = nextField(rest);
    if (!slot.endsWith(':') || remote.isEmpty() || state != establishedState)
        return false;
    // IPv4 addresses are 8 digits, IPv6 ones 32; the port is 4 digits.
    const qsizetype colon = local.indexOf(':');
    if ((colon != 8 && colon != 32) || local.size() != colon + 5)
        return false;
    for (const char c : local) {
        if (c != ':' && !isHexDigit(c))
            return false;
    }
    bool ok = false;
    const uint localPort = local.sliced(colon + 1).toByteArray().toUInt(&ok, 16);
    return ok && localPort == port;
}

bool hasEstablishedConnectionOnLocalPort(const QString &root, quint16 port)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(KCSystemFiles::under(root, QString::fromLatin1(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A busy server lists many thousands of sockets: the table is read a line at a time.
        for (QByteArray line = file.readLine(maxLineLength); !line.isEmpty(); line = file.readLine(maxLineLength)) {
            if (isEstablishedOnLocalPort(line, port))
                return true;
        }
    }
    return false;
}

} // namespace FKTcpConnections
