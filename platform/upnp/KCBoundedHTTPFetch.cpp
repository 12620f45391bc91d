/*
 * Performs one HTTP/1.0 GET over a non-blocking IPv4 socket, with every wait bounded by a single
 * deadline fixed at the start. get parses the URL, connects, sends the request, then loops: it
 * appends received bytes, parses the head once its blank line arrives, and decides from
 * Transfer-Encoding or Content-Length when the body is whole. parseHead and decodeChunked return
 * three-way results, so the loop keeps reading on Incomplete and stops on a refusal. Size caps
 * apply separately to the head, the body and the total bytes received.
 */
#include "KCBoundedHTTPFetch.h"

#include "KCIPv4Address.h"
#include "KCUPnPURL.h"

#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KCBoundedHTTPFetch {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor when it goes out of scope, so every early return in get releases it.
// Copying is deleted so two objects never close the same descriptor. If socket() fails, the
// descriptor is negative and is not closed.
class Socket {
public:
    Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits until the socket is ready for the events or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // The remaining time is recomputed on each pass, so retries after EINTR never extend the
        // deadline. With a 5000 ms limit and 4200 ms used, poll waits at most 800 ms. Less than 1
        // ms left truncates to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry {fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left.count()));
        if (ready > 0)
            return true;
        // EINTR and a poll timeout both loop back. The timeout case then ends at the deadline
        // check above.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool connectTo(int fd, const KCUPnPURL &url, Clock::time_point deadline)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(url.port);
    // url.host is used as it stands because it is already in network byte order; only the port
    // needs htons.
    address.sin_addr.s_addr = url.host;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    // A non-blocking connect normally reports EINPROGRESS. Writability means the attempt has
    // finished, and SO_ERROR then tells whether it succeeded.
    if (errno != EINPROGRESS || !waitFor(fd, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool sendAll(int fd, QByteArrayView data, Clock::time_point deadline)
{
    while (!data.isEmpty()) {
        // MSG_NOSIGNAL makes a send to a peer that has closed fail with EPIPE instead of raising
        // SIGPIPE.
        const ssize_t sent = ::send(fd, data.data(), size_t(data.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            // A partial send drops the bytes already sent and loops to send the rest.
            data = data.sliced(sent);
        } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (!waitFor(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

// bodyOffset is where the body starts in the received buffer. contentLength stays empty when no
// Content-Length header was seen.
struct Head {
    qsizetype bodyOffset = 0;
    std::optional<qsizetype> contentLength;
    bool chunked = false;
};

enum class HeadResult { Complete, Incomplete, Refused };

HeadResult parseHead(QByteArrayView received, const Limits &limits, Head &head)
{
    const qsizetype end = received.indexOf(QByteArrayView("\r\n\r\n"));
    if (end < 0)
        return received.size() > limits.maximumHeaderSize ? HeadResult::Refused : HeadResult::Incomplete;
    if (end > limits.maximumHeaderSize)
        return HeadResult::Refused;
    // Lines are split on '\n'; the '\r' left at each line's end is removed by the trimming below.
    const QList<QByteArray> lines = received.first(end).toByteArray().split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    // Only a 200 status is accepted. "HTTP/1.1 301 Moved" is refused, so redirects are never
    // followed.
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "200")
        return HeadResult::Refused;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A header line with no colon, or with an empty name, refuses the whole reply.
        if (colon <= 0)
            return HeadResult::Refused;
        const QByteArray name = line.first(colon).trimmed().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qlonglong length = value.toLongLong(&ok);
            // Refuses a value that is not a number, is negative, or is written with a '+'. A
            // repeated Content-Length header with a different value is also refused; a repeat with
            // the same value is allowed.
            if (!ok || length < 0 || value.startsWith('+') || (head.contentLength && *head.contentLength != length))
                return HeadResult::Refused;
            if (length > limits.maximumBodySize)
                return HeadResult::Refused;
            head.contentLength = qsizetype(length);
        } else if (name == "transfer-encoding") {
            // Any transfer coding other than exactly "chunked", compared without regard to case,
            // is refused.
            if (value.toLower() != "chunked")
                return HeadResult::Refused;
            head.chunked = true;
        }
    }
    // Adding 4 skips the "\r\n\r\n" that ends the head.
    head.bodyOffset = end + 4;
    return HeadResult::Complete;
}

std::optional<qsizetype> parseChunkSize(QByteArrayView line)
{
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.first(extension)).toByteArray().trimmed();
    // At most 8 hex digits keeps the value within 32 bits, so toUInt cannot overflow. A line of
    // "1a;name=x" gives 26.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    bool ok = false;
    const qsizetype size = qsizetype(digits.toUInt(&ok, 16));
    return ok ? std::optional<qsizetype>(size) : std::nullopt;
}

} // namespace

ChunkedResult decodeChunked(QByteArrayView body, qsizetype maximumSize, QByteArray &out)
{
    // The whole body is decoded from the start on each call, so out is cleared first.
    out.clear();
    qsizetype position = 0;
    for (;;) {
        const qsizetype lineEnd = body.indexOf(QByteArrayView("\r\n"), position);
        if (lineEnd < 0)
            return body.size() - position > 1024 ? ChunkedResult::Invalid : ChunkedResult::Incomplete;
        const std::optional<qsizetype> size = parseChunkSize(body.sliced(position, lineEnd - position));
        // The test subtracts instead of adding, so a size near the limit cannot overflow. Once the
        // decoded total reaches maximumSize, only a zero-size chunk is still accepted.
        if (!size || *size > maximumSize - out.size())
            return ChunkedResult::Invalid;
        position = lineEnd + 2;
        if (*size == 0)
            return ChunkedResult::Complete; // trailers, if any, are not needed
        // The chunk and its trailing "\r\n" must both be present. A size of 5 at position 10 needs
        // at least 17 bytes of body.
        if (body.size() - position < *size + 2)
            return ChunkedResult::Incomplete;
        if (body.sliced(position + *size, 2) != QByteArrayView("\r\n"))
            return ChunkedResult::Invalid;
        out.append(body.sliced(position, *size));
        position += *size + 2;
    }
}

std::optional<QByteArray> get(QByteArrayView urlText, const Limits &limits)
{
    const std::optional<KCUPnPURL> url = KCUPnPURL::parse(urlText);
    if (!url)
        return std::nullopt;
    // One deadline covers the connect, the send and every read.
    const Clock::time_point deadline = Clock::now() + limits.deadline;
    Socket socket;
    if (socket.fd() < 0 || !connectTo(socket.fd(), *url, deadline))
        return std::nullopt;

    // HTTP/1.0 with "Connection: close": the server ends the body by closing, and most routers
    // then send no chunked encoding (decoded anyway for those that do).
    const QByteArray request = "GET " + url->path + " HTTP/1.0\r\nHost: "
        + KCIPv4Address::toString(url->host).toLatin1() + ':' + QByteArray::number(url->port)
        + "\r\nConnection: close\r\nAccept: text/xml, application/xml\r\n\r\n";
    if (!sendAll(socket.fd(), request, deadline))
        return std::nullopt;

    // Chunk framing may add to the body; anything beyond this is refused outright.
    const qsizetype maximumReceived = limits.maximumHeaderSize + 4 + limits.maximumBodySize * 2 + 1024;
    QByteArray received;
    Head head;
    bool haveHead = false;
    bool closed = false;
    char buffer[16 * 1024];
    for (;;) {
        if (!haveHead) {
            // The head is parsed again from the start after each read until it is complete.
            const HeadResult result = parseHead(received, limits, head);
            if (result == HeadResult::Refused)
                return std::nullopt;
            haveHead = result == HeadResult::Complete;
        }
        if (haveHead) {
            const QByteArrayView body = QByteArrayView(received).sliced(head.bodyOffset);
            if (head.chunked) {
                QByteArray decoded;
                // The chunked body is decoded again after every read; the result is kept only once
                // decoding is complete.
                const ChunkedResult result = decodeChunked(body, limits.maximumBodySize, decoded);
                if (result == ChunkedResult::Complete)
                    return decoded;
                if (result == ChunkedResult::Invalid)
                    return std::nullopt;
            } else if (head.contentLength) {
                // Any bytes beyond Content-Length are dropped.
                if (body.size() >= *head.contentLength)
                    return body.first(*head.contentLength).toByteArray();
            } else if (body.size() > limits.maximumBodySize) {
                return std::nullopt;
            } else if (closed) {
                return body.toByteArray();
            }
        }
        // This check comes after the body checks, so the bytes from the final read are still
        // judged. Once the peer has closed with the body still incomplete, the fetch fails.
        if (closed || received.size() > maximumReceived)
            return std::nullopt;
        // The socket never blocks. EAGAIN falls through to a poll for readable data that is
        // bounded by the deadline.
        const ssize_t count = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (count > 0) {
            received.append(buffer, qsizetype(count));
        } else if (count == 0) {
            closed = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            return std::nullopt;
        } else if (!waitFor(socket.fd(), POLLIN, deadline)) {
            return std::nullopt;
        }
    }
}

} // namespace KCBoundedHTTPFetch
