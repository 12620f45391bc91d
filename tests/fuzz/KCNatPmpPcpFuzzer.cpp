// The NAT-PMP/PCP client's receive path. A real request of the client talks over loopback UDP to
// a router this target plays: the input decides the request, then, step by step, the datagrams
// the router sends (replies, announcements, strangers' packets), the firing of the client's timers
// and the release of the request, also from inside its own reply handler.
//
// Input: shape (u8: 0 TCP and UDP, 1 TCP, 2 UDP, 3 address only), requested public port (u16,
// not for address only), lease (u16), then steps. A step is a byte whose low three bits say
// what happens:
//   0, 6, 7  the router replies: length (u16), datagram
//   1        the router announces itself: length (u16), datagram to the announcement port
//   2        the same from another port of the router's address
//   3        the client's next timer fires
//   4        the clock moves on by a number of seconds (u16), firing what falls due
//   5        the request is released (and opened again before the next step)
// and whose flags add:
//   0x08     a reply gets the protocol and internal port of the request it answers, copied from
//            what the client sent, as a router echoes them
//   0x40     ... and the request's nonce (a router echoes it; a fuzzer cannot guess it)
//   0x20     a reply's or announcement's epoch is taken as the router's start, so it moves on with
//            the client's clock as a router's does (the datagram's epoch plus the clock's seconds)
//   0x80     the datagram arrives twice, as a late copy would
//   0x10     the request is released from inside its next result handler
// The local port is 6000, as in the lab's captures.
//
// Invariants: no crash; a datagram that fails the wire checks, that answers nothing the client
// asked, that comes from another port or that is an announcement never delivers a result; a
// timer only ever delivers failures; a success carries only what the router granted in a reply
// that answered the client, for the protocols and the local port asked for; an error carries
// one of the documented codes and nothing else; nothing is delivered after the release.
// (The client's socket is connected to the router's port, so the kernel itself drops other
// senders' packets; only the announcement socket hears strangers.)

#include "KCFuzzSupport.h"

#include "KCDNSServiceError.h"
#include "KCFakeTimerSource.h"
#include "KCNatPmpPcpClient.h"
#include "KCNatPmpPcpWire.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using KCNatPmpPcpWire::Response;

namespace {

constexpr uint32_t LoopbackAddress = 0x7f000001;
constexpr size_t MaxDatagram = 2048;
constexpr int32_t ClientTimeout = -65568;

// A UDP socket on 127.0.0.1 playing one port of the router.
class LoopbackPeer {
public:
    LoopbackPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(LoopbackAddress);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            KCFuzz::fail(__FILE__, __LINE__, "loopback socket", QString::fromLocal8Bit(std::strerror(errno)));
        m_port = ntohs(address.sin_port);
    }

    uint16_t port() const { return m_port; }

    void sendTo(uint16_t port, const QByteArray &datagram) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(LoopbackAddress);
        to.sin_port = htons(port);
        if (::sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) < 0)
            KCFuzz::fail(__FILE__, __LINE__, "sendto", QString::fromLocal8Bit(std::strerror(errno)));
    }

    // Every datagram waiting, with the port it came from.
    std::vector<std::pair<uint16_t, QByteArray>> drain() const
    {
        std::vector<std::pair<uint16_t, QByteArray>> received;
        char buffer[MaxDatagram];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &length);
            if (n < 0)
                return received;
            received.emplace_back(ntohs(from.sin_port), QByteArray(buffer, int(n)));
        }
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// This process's UDP socket bound to the port, found among its open descriptors: the client owns
// it, and this target only looks at its queue to know when the client has read everything.
int udpSocketOnPort(uint16_t port)
{
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int found = -1;
    while (const dirent *entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == ::dirfd(fds))
            continue;
        int type = 0;
        socklen_t typeLength = sizeof(type);
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_DGRAM
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 && address.sin_family == AF_INET
            && ntohs(address.sin_port) == port) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// Runs the event loop until the datagram just sent to the socket has arrived and been read.
// `gone` says when the socket's owner was destroyed on the way, which closes it.
template <typename Gone>
void letClientRead(int fd, Gone gone)
{
    pollfd arrival{fd, POLLIN, 0};
    if (::poll(&arrival, 1, 2000) != 1)
        KCFuzz::fail(__FILE__, __LINE__, "datagram arrival", QStringLiteral("nothing arrived on the client's socket"));
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::processEvents();
        if (gone())
            return;
        char byte;
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN)
            return;
    }
    KCFuzz::fail(__FILE__, __LINE__, "datagram read", QStringLiteral("the client left a datagram unread"));
}

// What the client sent on its request's socket, as the router saw it.
struct SentRequest {
    bool pcp = false;
    uint8_t opcode = 0;
    KCNatPmpPcpWire::Nonce nonce{};
    uint8_t protocol = 0;
    uint16_t internalPort = 0;
};

std::optional<SentRequest> readRequest(const QByteArray &d)
{
    SentRequest sent;
    if (d.size() == 60 && uint8_t(d[0]) == KCNatPmpPcpWire::PcpVersion) {
        sent.pcp = true;
        sent.opcode = uint8_t(d[1]);
        std::memcpy(sent.nonce.data(), d.constData() + 24, sent.nonce.size());
        sent.protocol = uint8_t(d[36]);
        sent.internalPort = qFromBigEndian<uint16_t>(d.constData() + 40);
        return sent;
    }
    if (d.size() >= 2 && uint8_t(d[0]) == KCNatPmpPcpWire::NatPmpVersion) {
        sent.opcode = uint8_t(d[1]);
        if (d.size() >= 12)
            sent.internalPort = qFromBigEndian<uint16_t>(d.constData() + 4);
        return sent;
    }
    return std::nullopt;
}

enum class StepKind { Reply, Announcement, Timer, Release };

struct Delivery {
    KCNATPortMappingReply reply;
    bool afterRelease = false; // its request had been released
};

class Session {
public:
    explicit Session(KCFuzz::Input &input)
        : m_input(input)
    {
        const uint8_t shape = input.u8() % 4;
        m_parameters.protocols = shape == 0   ? KCNATProtocol::TCP | KCNATProtocol::UDP
                                 : shape == 1 ? KCNATProtocol::TCP
                                 : shape == 2 ? KCNATProtocol::UDP
                                              : 0;
        m_parameters.internalPort = shape == 3 ? 0 : 6000;
        m_parameters.externalPort = shape == 3 ? 0 : input.u16();
        m_parameters.ttl = input.u16();
        KCNatPmpPcpEndpoints endpoints;
        endpoints.serverPort = router().port();
        endpoints.announcementPort = 0;
        const KCNATGateway gateway{QHostAddress(QHostAddress::LocalHost), QStringLiteral("lo"),
                                   uint32_t(QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")))};
        m_client = std::make_unique<KCNatPmpPcpClient>([gateway] { return gateway; }, m_clock, endpoints);
    }

    ~Session()
    {
        release();
        m_client.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        router().drain();
    }

    void run()
    {
        while (!m_input.atEnd()) {
            if (!m_request)
                open();
            step(m_input.u8());
        }
    }

private:
    static const LoopbackPeer &router()
    {
        static const LoopbackPeer *peer = new LoopbackPeer;
        return *peer;
    }

    static const LoopbackPeer &stranger()
    {
        static const LoopbackPeer *peer = new LoopbackPeer;
        return *peer;
    }

    void open()
    {
        m_sent.clear();
        m_grantedPorts.clear();
        m_grantedLeases.clear();
        m_grantedAddresses = {0};
        const int generation = ++m_generation;
        KCNATPortMappingService::Creation creation = m_client->createPortMapping(
            m_parameters, [this, generation](const KCNATPortMappingReply &reply) { delivered(generation, reply); });
        KC_FUZZ_CHECK(creation.errorCode == 0 && creation.request, QStringLiteral("creation failed: %1").arg(creation.errorCode));
        m_request = std::move(creation.request);
        const auto sent = router().drain();
        KC_FUZZ_CHECK(!sent.empty(), QStringLiteral("the request sent nothing to the router"));
        m_clientPort = sent.front().first;
        m_clientSocket = udpSocketOnPort(m_clientPort);
        KC_FUZZ_CHECK(m_clientSocket >= 0, QStringLiteral("the request's socket was not found"));
        record(sent);
    }

    void release()
    {
        m_request.reset();
        m_clientSocket = -1;
    }

    void delivered(int generation, const KCNATPortMappingReply &reply)
    {
        if (!qEnvironmentVariableIsEmpty("KC_FUZZ_LOG"))
            std::fprintf(stderr, "delivered: error %d, port %u, lease %u, address %08x, protocols %u\n", reply.errorCode,
                         reply.externalPort, reply.ttl, qFromBigEndian(reply.externalAddress), reply.protocol);
        m_deliveries.push_back({reply, generation != m_generation || !m_request});
        if (m_releaseInHandler) {
            m_releaseInHandler = false;
            release();
        }
    }

    void record(const std::vector<std::pair<uint16_t, QByteArray>> &datagrams)
    {
        for (const auto &[port, data] : datagrams)
            if (port == m_clientPort)
                if (const auto sent = readRequest(data))
                    m_sent.push_back(*sent);
    }

    // Copies into a reply what a router echoes of the request it answers: the latest request
    // of the reply's protocol (or opcode) the client sent, else its latest request at all.
    QByteArray withRequestIdentity(QByteArray reply, bool withNonce) const
    {
        const bool pcp = reply.size() >= 60 && uint8_t(reply[0]) == KCNatPmpPcpWire::PcpVersion;
        const bool natPmp = reply.size() >= 16 && uint8_t(reply[0]) == KCNatPmpPcpWire::NatPmpVersion;
        if (!pcp && !natPmp)
            return reply;
        const SentRequest *latest = nullptr;
        const SentRequest *latestOfKind = nullptr;
        for (const SentRequest &sent : m_sent) {
            if (sent.pcp != pcp)
                continue;
            latest = &sent;
            if (pcp ? sent.protocol == uint8_t(reply[36]) : sent.opcode == (uint8_t(reply[1]) & 0x7f))
                latestOfKind = &sent;
        }
        const SentRequest *source = latestOfKind ? latestOfKind : latest;
        if (!source)
            return reply;
        if (pcp) {
            if (withNonce)
                std::memcpy(reply.data() + 24, source->nonce.data(), source->nonce.size());
            reply[36] = char(source->protocol);
            qToBigEndian(source->internalPort, reply.data() + 40);
        } else {
            qToBigEndian(source->internalPort, reply.data() + 8);
        }
        return reply;
    }

    QByteArray withRunningEpoch(QByteArray datagram) const
    {
        const int at = datagram.size() >= 12 && uint8_t(datagram[0]) == KCNatPmpPcpWire::PcpVersion ? 8
                       : datagram.size() >= 8 && uint8_t(datagram[0]) == KCNatPmpPcpWire::NatPmpVersion ? 4
                                                                                                       : -1;
        if (at < 0)
            return datagram;
        const auto seconds = uint32_t(std::chrono::duration_cast<std::chrono::seconds>(m_clock.now()).count());
        qToBigEndian(qFromBigEndian<uint32_t>(datagram.constData() + at) + seconds, datagram.data() + at);
        return datagram;
    }

    // Whether the reply answers a request the client sent on this request's socket: a PCP MAP
    // answer echoes a request's nonce, protocol and internal port; a NAT-PMP answer has the
    // opcode of a request and, when it carries a mapping, its internal port.
    bool answersRequest(const Response &response) const
    {
        return std::any_of(m_sent.begin(), m_sent.end(), [&](const SentRequest &sent) {
            if (response.version == KCNatPmpPcpWire::PcpVersion)
                return sent.pcp && response.opcode == KCNatPmpPcpWire::PcpOpMap && response.hasMapping
                       && sent.nonce == response.nonce && sent.protocol == response.ianaProtocol
                       && sent.internalPort == response.internalPort;
            if (response.version == KCNatPmpPcpWire::NatPmpVersion)
                return !sent.pcp && sent.opcode == response.opcode
                       && (!response.hasMapping || sent.internalPort == response.internalPort);
            return false;
        });
    }

    void step(uint8_t opcode)
    {
        constexpr uint8_t CopyRequestIdentity = 0x08;
        constexpr uint8_t ReleaseInHandler = 0x10;
        constexpr uint8_t EpochFollowsClock = 0x20;
        constexpr uint8_t CopyNonce = 0x40;
        constexpr uint8_t Twice = 0x80;
        const size_t before = m_deliveries.size();
        m_releaseInHandler = m_releaseInHandler || (opcode & ReleaseInHandler);
        StepKind kind = StepKind::Reply;
        bool mayDeliver = false;
        switch (opcode & 7) {
        case 1:
        case 2: {
            kind = StepKind::Announcement;
            QByteArray datagram = m_input.bytes(std::min<size_t>(m_input.u16(), MaxDatagram));
            if (opcode & EpochFollowsClock)
                datagram = withRunningEpoch(datagram);
            const uint16_t port = m_client->announcementListenPort();
            KC_FUZZ_CHECK(port != 0, QStringLiteral("an open request and nobody hears announcements"));
            const int fd = udpSocketOnPort(port);
            KC_FUZZ_CHECK(fd >= 0, QStringLiteral("the announcement socket was not found"));
            for (int copies = opcode & Twice ? 2 : 1; copies > 0; --copies) {
                ((opcode & 7) == 1 ? router() : stranger()).sendTo(port, datagram);
                letClientRead(fd, [] { return false; });
            }
            break;
        }
        case 3:
            kind = StepKind::Timer;
            m_clock.fireNext();
            break;
        case 4:
            kind = StepKind::Timer;
            m_clock.advance(std::chrono::seconds(m_input.u16()));
            break;
        case 5:
            kind = StepKind::Release;
            release();
            break;
        default: {
            QByteArray datagram = m_input.bytes(std::min<size_t>(m_input.u16(), MaxDatagram));
            if (opcode & CopyRequestIdentity)
                datagram = withRequestIdentity(datagram, opcode & CopyNonce);
            if (opcode & EpochFollowsClock)
                datagram = withRunningEpoch(datagram);
            const std::optional<Response> response = KCNatPmpPcpWire::parseResponse(datagram, nullptr);
            mayDeliver = response && answersRequest(*response);
            if (mayDeliver && response->resultCode == 0) {
                m_grantedPorts.insert(response->externalPort);
                m_grantedLeases.insert(response->lifetime);
                m_grantedAddresses.insert(response->externalAddress);
            }
            const int fd = m_clientSocket;
            for (int copies = opcode & Twice ? 2 : 1; copies > 0 && m_request; --copies) {
                router().sendTo(m_clientPort, datagram);
                letClientRead(fd, [this] { return !m_request; });
            }
            break;
        }
        }
        record(router().drain());
        check(kind, mayDeliver, before);
    }

    void check(StepKind kind, bool mayDeliver, size_t before) const
    {
        const auto what = [kind] {
            switch (kind) {
            case StepKind::Reply:
                return QStringLiteral("a reply");
            case StepKind::Announcement:
                return QStringLiteral("an announcement");
            case StepKind::Timer:
                return QStringLiteral("a timer");
            case StepKind::Release:
                return QStringLiteral("a release");
            }
            return QString();
        }();
        for (size_t i = before; i < m_deliveries.size(); ++i) {
            const KCNATPortMappingReply &reply = m_deliveries[i].reply;
            const QString detail = QStringLiteral("after %1: error %2, port %3, lease %4, address %5, protocols %6")
                                       .arg(what)
                                       .arg(reply.errorCode)
                                       .arg(reply.externalPort)
                                       .arg(reply.ttl)
                                       .arg(qFromBigEndian(reply.externalAddress), 8, 16, QLatin1Char('0'))
                                       .arg(reply.protocol);
            KC_FUZZ_CHECK(!m_deliveries[i].afterRelease, QStringLiteral("delivered after the release: ") + detail);
            KC_FUZZ_CHECK(kind != StepKind::Announcement && kind != StepKind::Release, detail);
            KC_FUZZ_CHECK(kind != StepKind::Reply || mayDeliver, QStringLiteral("a result for a reply that answers nothing: ") + detail);
            KC_FUZZ_CHECK(reply.internalPort == m_parameters.internalPort, detail);
            KC_FUZZ_CHECK(reply.flags == 0, detail);
            if (reply.errorCode == 0)
                checkSuccess(kind, reply, detail);
            else
                checkFailure(reply, detail);
        }
    }

    void checkSuccess(StepKind kind, const KCNATPortMappingReply &reply, const QString &detail) const
    {
        KC_FUZZ_CHECK(kind == StepKind::Reply, QStringLiteral("a success without a reply: ") + detail);
        KC_FUZZ_CHECK(m_grantedAddresses.count(qFromBigEndian(reply.externalAddress)), detail);
        if (m_parameters.protocols == 0) {
            KC_FUZZ_CHECK(reply.protocol == 0 && reply.externalPort == 0 && reply.ttl == 0, detail);
            return;
        }
        KC_FUZZ_CHECK(reply.protocol != 0 && (reply.protocol & ~m_parameters.protocols) == 0, detail);
        KC_FUZZ_CHECK(m_grantedPorts.count(reply.externalPort), QStringLiteral("a port nobody granted: ") + detail);
        KC_FUZZ_CHECK(m_grantedLeases.count(reply.ttl), QStringLiteral("a lease nobody granted: ") + detail);
    }

    void checkFailure(const KCNATPortMappingReply &reply, const QString &detail) const
    {
        static const std::set<int32_t> documented = {
            KCDNSServiceError::Unknown,
            KCDNSServiceError::BadParam,
            KCDNSServiceError::NATTraversal,
            KCDNSServiceError::DoubleNAT,
            KCDNSServiceError::NATPortMappingUnsupported,
            KCDNSServiceError::NATPortMappingDisabled,
            KCDNSServiceError::NoRouter,
            ClientTimeout,
        };
        KC_FUZZ_CHECK(documented.count(reply.errorCode), QStringLiteral("an undocumented code: ") + detail);
        KC_FUZZ_CHECK(reply.externalPort == 0 && reply.ttl == 0 && reply.externalAddress == 0, detail);
    }

    KCFuzz::Input &m_input;
    KCNATPortMappingParameters m_parameters;
    KCFakeTimerSource m_clock;
    std::unique_ptr<KCNatPmpPcpClient> m_client;
    std::unique_ptr<KCNATPortMappingRequest> m_request;
    uint16_t m_clientPort = 0;
    int m_clientSocket = -1;
    int m_generation = 0;
    bool m_releaseInHandler = false;
    std::vector<Delivery> m_deliveries;
    std::vector<SentRequest> m_sent;
    std::set<uint16_t> m_grantedPorts;
    std::set<uint32_t> m_grantedLeases;
    std::set<uint32_t> m_grantedAddresses;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KCFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KCFuzz::Input input(data, size);
    Session session(input);
    session.run();
    return 0;
}
