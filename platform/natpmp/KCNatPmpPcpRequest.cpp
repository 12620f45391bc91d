/*
 * Runs one port-mapping request against one router over a connected UDP socket. Items hold
 * per-protocol state for TCP, UDP and an address probe, each with its own nonce. An exchange sends
 * every participating item and collects the answers in answer fields, which are copied into the
 * granted fields only when the exchange completes. Creation retries with doubling waits and
 * switches between PCP and NAT-PMP on a version mismatch. Success starts a lease, whose timer
 * either sends a single renewal or ends the lease once it has expired. Router events from
 * KCNATRouters restart creation, and the handler hears an outcome only when it changed or delivery
 * is forced.
 */
#include "KCNatPmpPcpRequest.h"

#include "KCDNSServiceError.h"
#include "KCLog.h"
#include "KCNATLease.h"
#include "KCNATResultCodes.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace KCNatPmpPcpWire;
using std::chrono::milliseconds;

namespace {

constexpr int MaxTries = 3;
// Tries go out at 0, 250 and 750 ms after the start. Creation gives up at 1750 ms, once 250, 500
// and 1000 ms have passed.
constexpr milliseconds FirstRetransmit{250};
// Routers grant no PCP lease shorter than two minutes; the address probe asks for no more.
constexpr uint32_t AddressProbeLease = 120;

// Each item's nonce is what matches a PCP answer to that item.
Nonce randomNonce()
{
    std::array<quint32, 3> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    Nonce nonce;
    std::memcpy(nonce.data(), words.data(), nonce.size());
    return nonce;
}

uint64_t uniformJitter(uint64_t bound)
{
    // The upper limit is exclusive, so adding 1 gives the inclusive [0, bound] that renewalOffset
    // needs. The bound stays below 2^42, so adding 1 cannot overflow.
    return QRandomGenerator::global()->bounded(quint64(0), quint64(bound) + 1);
}

QString addressText(uint32_t address)
{
    return QHostAddress(address).toString();
}

bool sameOutcome(const KCNATPortMappingReply &a, const KCNATPortMappingReply &b)
{
    // The lease is left out: routers that count it down would otherwise reply at every renewal.
    return a.errorCode == b.errorCode && a.externalAddress == b.externalAddress && a.externalPort == b.externalPort
           && a.protocol == b.protocol;
}

} // namespace

KCNatPmpPcpRequest::KCNatPmpPcpRequest(std::shared_ptr<KCNATRouters> routers, KCTimerSource &timers,
                                       const KCNATPortMappingParameters &parameters,
                                       KCNATPortMappingService::ReplyHandler onReply)
    : m_routers(std::move(routers))
    , m_timers(timers)
    , m_parameters(parameters)
    , m_requestedLease(parameters.ttl == 0 ? KCNATDefaultLease : parameters.ttl)
    , m_onReply(std::move(onReply))
    , m_retransmitTimer(timers.createTimer(KCTimerKind::SingleShot, [this] { onRetransmitTimer(); }))
    , m_renewTimer(timers, [this] { onRenewTimer(); })
{
    // The order is TCP, then UDP, then Address, and later code relies on it. front() is the first
    // mapping, back() is the probe, and m_items[1] is UDP when there are three items. For example,
    // TCP|UDP gives [TCP, UDP, Address], and an address-only request gives [Address].
    if (parameters.protocols & KCNATProtocol::TCP)
        m_items.push_back(Item{Kind::TCP});
    if (parameters.protocols & KCNATProtocol::UDP)
        m_items.push_back(Item{Kind::UDP});
    // NAT-PMP tells the public address only when asked for it on its own; PCP tells it with
    // every mapping and needs this item only for an address-only request.
    m_items.push_back(Item{Kind::Address});
    for (Item &item : m_items)
        item.nonce = randomNonce();
}

KCNatPmpPcpRequest::~KCNatPmpPcpRequest()
{
    // Leaving first means no router callback can reach this object during teardown. Deletions then
    // go out best effort, and no answer is awaited.
    if (m_joined)
        m_routers->leave(this);
    if (m_socket)
        deleteMappings();
}

int32_t KCNatPmpPcpRequest::start(uint32_t router, uint32_t interfaceIndex, uint16_t serverPort)
{
    m_router = router;
    m_interfaceIndex = interfaceIndex;
    m_serverPort = serverPort;
    m_socket = std::make_unique<KCConnectedUdpSocket>(
        [this](const KCConnectedUdpSocket::Datagram &datagram) { onDatagram(datagram); }, [this] { onRefused(); });
    const int error = m_socket->open(router, serverPort);
    // An unreachable router is treated as no router: the socket is dropped, the interface is
    // reported as 0, NoRouter arrives later, and creation succeeds.
    if (error == ENETUNREACH || error == EHOSTUNREACH) {
        m_socket.reset();
        m_interfaceIndex = 0;
        startWithoutRouter();
        return 0;
    }
    if (error != 0) {
        qCWarning(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: cannot open a socket to router %1: %2")
                                         .arg(addressText(router), QString::fromLocal8Bit(std::strerror(error)));
        m_socket.reset();
        // Any other socket error fails creation, and the caller gets no request.
        return KCDNSServiceError::ServiceNotRunning;
    }
    m_routers->join(this, router, interfaceIndex);
    // Recorded so the destructor leaves exactly once, and only after a successful join.
    m_joined = true;
    // true, so the first outcome always reaches the caller.
    startCreate(true);
    return 0;
}

void KCNatPmpPcpRequest::startWithoutRouter()
{
    // Queued on m_context, so the handler never runs inside createPortMapping(). A request
    // destroyed before the event loop runs destroys m_context, and Qt then drops the call.
    QMetaObject::invokeMethod(
        &m_context, [this] { deliver(errorReply(KCDNSServiceError::NoRouter)); }, Qt::QueuedConnection);
}

void KCNatPmpPcpRequest::routerLostState()
{
    // A create exchange that is already running delivers its own outcome.
    if (m_exchange == Exchange::Create)
        return;
    // A request that held a mapping always reports the new outcome. One that had failed reports
    // only a changed outcome.
    startCreate(m_mapped);
}

// Creation starts over when the router restarted, when there is no mapping, or when the announced
// address differs from the granted one. PCP announcements carry no address, so only the first two
// conditions apply to them.
void KCNatPmpPcpRequest::routerAnnounced(bool restarted, std::optional<uint32_t> publicAddress)
{
    if (m_exchange == Exchange::Create)
        return;
    // A request that failed tries again when the router shows up.
    if (restarted || !m_mapped || (publicAddress && *publicAddress != publicAddressGranted()))
        startCreate(m_mapped);
}

KCNatPmpPcpRequest::Protocol KCNatPmpPcpRequest::chooseProtocol() const
{
    const KCNATRouters::Facts &facts = m_routers->facts(m_router);
    // A router whose protocol is Unknown is tried as if it spoke it. Address-only requests prefer
    // NAT-PMP, and mappings prefer PCP.
    if (addressOnly())
        return facts.natPmp == KCNATRouters::Speaks::No ? Protocol::Pcp : Protocol::NatPmp;
    return facts.pcp == KCNATRouters::Speaks::No ? Protocol::NatPmp : Protocol::Pcp;
}

bool KCNatPmpPcpRequest::participates(const Item &item) const
{
    // In PCP every mapping answer carries the address, so the probe takes part only when nothing
    // else is asked for.
    if (item.kind == Kind::Address)
        return addressOnly() || m_protocol == Protocol::NatPmp;
    return item.active;
}

void KCNatPmpPcpRequest::startCreate(bool deliverAlways)
{
    // Cleared here so that one protocol switch is allowed per create.
    m_switched = false;
    m_deliverAlways = deliverAlways;
    m_protocol = chooseProtocol();
    beginCreateTries();
}

void KCNatPmpPcpRequest::beginCreateTries()
{
    // Every protocol asked for is asked for again, also one a router gave a port of its own.
    m_exchange = Exchange::Create;
    m_renewTimer.stop();
    // Resetting active also brings back a UDP item that an earlier port mismatch had dropped.
    for (Item &item : m_items)
        item.active = item.kind != Kind::Address;
    for (Item &item : m_items)
        item.awaiting = participates(item);
    m_tries = 0;
    sendCreateTry();
}

void KCNatPmpPcpRequest::sendCreateTry()
{
    ++m_tries;
    for (Item &item : m_items)
        if (item.awaiting)
            send(item, false);
    m_lastSend = m_timers.now();
    // Try 1 waits 250 ms, try 2 waits 500 ms and try 3 waits 1000 ms.
    m_retransmitTimer->start(FirstRetransmit * (1 << (m_tries - 1)));
}

void KCNatPmpPcpRequest::onRetransmitTimer()
{
    // A timer that fires after the exchange has ended is ignored.
    if (m_exchange != Exchange::Create)
        return;
    if (m_tries < MaxTries) {
        sendCreateTry();
        return;
    }
    // No failure code is given, so finishCreate() picks between a router error and Timeout.
    finishCreate(std::nullopt);
}

void KCNatPmpPcpRequest::switchProtocol()
{
    KCNATRouters::Facts &facts = m_routers->facts(m_router);
    const bool toNatPmp = m_protocol == Protocol::Pcp;
    (toNatPmp ? facts.pcp : facts.natPmp) = KCNATRouters::Speaks::No;
    qCInfo(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: router %1 does not speak %2; using %3")
                                  .arg(addressText(m_router), toNatPmp ? QStringLiteral("PCP") : QStringLiteral("NAT-PMP"),
                                       toNatPmp ? QStringLiteral("NAT-PMP") : QStringLiteral("PCP"));
    // A switch during renewal turns into a create, and that create reports only a changed outcome.
    if (m_exchange == Exchange::Renew)
        m_deliverAlways = false;
    m_protocol = toNatPmp ? Protocol::NatPmp : Protocol::Pcp;
    m_switched = true;
    // beginCreateTries(), not startCreate(), so m_switched stays true and the chosen protocol is
    // kept.
    beginCreateTries();
}

void KCNatPmpPcpRequest::finishCreate(std::optional<int32_t> failure)
{
    m_retransmitTimer->stop();
    m_exchange = Exchange::None;
    int32_t code = failure.value_or(KCDNSServiceError::NoError);
    // If TCP answered -65565 and UDP stayed silent, the caller gets -65565 rather than Timeout.
    if (!failure) {
        // An error the router sent says more than the silence of another part of the exchange.
        for (const Item &item : m_items)
            if (participates(item) && !item.awaiting && item.answerCode != 0) {
                code = item.answerCode;
                break;
            }
        if (code == 0 && anyAwaiting())
            code = KCDNSServiceError::Timeout;
    }
    for (Item &item : m_items)
        item.awaiting = false;
    if (code != 0) {
        // Sends a deletion for each item that may have been mapped during this attempt.
        deleteMappings();
        m_mapped = false;
        const KCNATPortMappingReply reply = errorReply(code);
        // Without deliverAlways, a repeat of the last outcome is not delivered, for example the
        // same error after an announcement.
        if (m_deliverAlways || !m_lastReply || !sameOutcome(reply, *m_lastReply))
            deliver(reply);
        return;
    }
    // Answers must be accepted before startLease(), which reads the accepted leases.
    acceptAnswers();
    m_mapped = true;
    startLease();
    const KCNATPortMappingReply reply = successReply();
    if (m_deliverAlways || !m_lastReply || !sameOutcome(reply, *m_lastReply))
        deliver(reply);
}

void KCNatPmpPcpRequest::acceptAnswers()
{
    for (Item &item : m_items) {
        if (!participates(item))
            continue;
        // Items that did not take part keep their earlier values. In PCP that includes the probe's
        // address.
        item.externalPort = item.answerPort;
        item.externalAddress = item.answerAddress;
        item.lease = item.answerLease;
    }
    // Three items means TCP and UDP were both asked for. If TCP got 5000 and UDP got 5001, UDP is
    // deleted and only TCP is reported.
    if (m_items.size() == 3 && m_items[1].active && m_items[1].externalPort != m_items[0].externalPort) {
        qCInfo(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: router %1 mapped local port %2 to TCP port %3 but UDP port %4; keeping the TCP mapping only")
                                      .arg(addressText(m_router))
                                      .arg(m_parameters.internalPort)
                                      .arg(m_items[0].externalPort)
                                      .arg(m_items[1].externalPort);
        send(m_items[1], true);
        m_items[1].active = false;
    }
    // The address probe has done its work.
    if (addressOnly() && m_protocol == Protocol::Pcp)
        send(m_items.front(), true);
}

void KCNatPmpPcpRequest::startLease()
{
    // An address-only request uses the requested lease. A mapping takes the shortest active lease,
    // so TCP 3600 s and UDP 7200 s give 3600 s.
    uint32_t lease = m_requestedLease;
    if (!addressOnly()) {
        lease = UINT32_MAX;
        for (const Item &item : m_items)
            if (item.kind != Kind::Address && item.active)
                lease = std::min(lease, item.lease);
    }
    m_lease = lease;
    m_grantTime = m_timers.now();
    m_expiry = m_grantTime + KCNATLease::leaseDuration(lease);
    // Each grant starts a fresh count of attempts and clears the remembered renewal error.
    m_renewAttempts = 0;
    m_renewError = 0;
    scheduleRenewal();
}

void KCNatPmpPcpRequest::scheduleRenewal()
{
    // The first renewal always goes out, even when a lease shorter than the spacing has run out
    // by then; later ones only while the lease lasts.
    const int attempt = m_renewAttempts + 1;
    // The spacing is counted from the last packet sent, whether a create try or a renewal.
    const milliseconds earliest = m_lastSend + KCNATLease::MinimumRenewalSpacing;
    // Take a 6 s lease granted at time 0, with the last send at 0. Attempt 1 is due at 3000–3750
    // ms but moves to 4000 ms. Attempt 2 is due at 4500–4687 ms but can go no earlier than 8000
    // ms.
    milliseconds at = std::max(m_grantTime + KCNATLease::renewalOffset(m_lease, attempt, uniformJitter), earliest);
    // An 8000 ms attempt 2 is past the 6000 ms expiry, so the timer ends the lease at max(6000,
    // 8000) = 8000 ms instead of renewing.
    m_renewTimerEndsLease = attempt > 1 && at >= m_expiry;
    if (m_renewTimerEndsLease)
        at = std::max(m_expiry, earliest);
    m_renewTimer.startAt(at);
}

void KCNatPmpPcpRequest::onRenewTimer()
{
    if (m_renewTimerEndsLease)
        leaseRanOut();
    else
        sendRenewal();
}

void KCNatPmpPcpRequest::sendRenewal()
{
    // A single packet per mapping: the next attempt, not a retransmission, follows a loss.
    m_exchange = Exchange::Renew;
    m_switched = false;
    for (Item &item : m_items) {
        item.awaiting = participates(item);
        if (item.awaiting)
            send(item, false);
    }
    m_lastSend = m_timers.now();
    // The next attempt, or the end of the lease, is armed right after sending. A successful answer
    // re-arms the timer through startLease().
    ++m_renewAttempts;
    scheduleRenewal();
}

void KCNatPmpPcpRequest::finishRenewal()
{
    m_exchange = Exchange::None;
    // A router error keeps the old lease and the armed timer. The code is remembered for
    // leaseRanOut().
    for (const Item &item : m_items)
        if (participates(item) && item.answerCode != 0) {
            // The renewal timer is armed for the next attempt, or for the end of the lease.
            m_renewError = item.answerCode;
            return;
        }
    acceptAnswers();
    startLease();
    const KCNATPortMappingReply reply = successReply();
    // Renewals report only a changed outcome, never a forced one.
    if (!m_lastReply || !sameOutcome(reply, *m_lastReply))
        deliver(reply);
}

void KCNatPmpPcpRequest::leaseRanOut()
{
    // Clearing awaiting makes late answers to the last renewal count as stale.
    m_exchange = Exchange::None;
    for (Item &item : m_items)
        item.awaiting = false;
    m_mapped = false;
    qCInfo(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: the lease from router %1 for local port %2 ran out without a renewal")
                                  .arg(addressText(m_router))
                                  .arg(m_parameters.internalPort);
    // Timeout is used when no router error was heard during renewal.
    deliver(errorReply(m_renewError != 0 ? m_renewError : KCDNSServiceError::Timeout));
}

void KCNatPmpPcpRequest::send(Item &item, bool deleting)
{
    if (!m_socket)
        return;
    // A deletion asks for lifetime 0, the address probe for 120 s, and a mapping for the requested
    // lease.
    const uint32_t lifetime = deleting ? 0 : (item.kind == Kind::Address ? AddressProbeLease : m_requestedLease);
    // A granted port is suggested again on renewal and re-creation. Before any grant, the caller's
    // requested port is suggested.
    const uint16_t suggestedPort = item.externalPort != 0 ? item.externalPort : m_parameters.externalPort;
    if (m_protocol == Protocol::Pcp) {
        PcpMapRequest request;
        request.ianaProtocol = item.kind == Kind::TCP ? IanaTCP : IanaUDP;
        // The PCP probe maps the socket's own local port as UDP and suggests no port or address.
        request.internalPort = item.kind == Kind::Address ? m_socket->localPort() : m_parameters.internalPort;
        request.suggestedExternalPort = item.kind == Kind::Address ? 0 : suggestedPort;
        request.suggestedExternalAddress = item.kind == Kind::Address ? 0 : item.externalAddress;
        request.lifetime = lifetime;
        request.clientAddress = m_socket->localAddress();
        request.nonce = item.nonce;
        m_socket->send(pcpMapRequest(request));
        // mayExist marks the items that deleteMappings() must send a deletion for; a deletion
        // clears it.
        item.mayExist = !deleting;
    } else if (item.kind == Kind::Address) {
        // A NAT-PMP address request maps nothing, so there is nothing to delete.
        if (!deleting)
            m_socket->send(natPmpAddressRequest());
    } else {
        m_socket->send(natPmpMapRequest(item.kind == Kind::TCP ? NatPmpOpMapTCP : NatPmpOpMapUDP,
                                        m_parameters.internalPort, suggestedPort, lifetime));
        item.mayExist = !deleting;
    }
}

void KCNatPmpPcpRequest::deleteMappings()
{
    for (Item &item : m_items)
        if (item.mayExist)
            send(item, true);
}

void KCNatPmpPcpRequest::onDatagram(const KCConnectedUdpSocket::Datagram &datagram)
{
    // Only packets from the router's server port are considered.
    if (datagram.sourceAddress != m_router || datagram.sourcePort != m_serverPort) {
        ignore(QStringLiteral("it came from %1:%2").arg(addressText(datagram.sourceAddress)).arg(datagram.sourcePort));
        return;
    }
    QString why;
    const std::optional<Response> response = parseResponse(datagram.data, &why);
    if (!response) {
        ignore(why);
        return;
    }
    handleResponse(*response);
}

// An ICMP port-unreachable ends a create with NATPortMappingUnsupported. During renewal it is
// remembered for the end of the lease, and otherwise it is ignored.
void KCNatPmpPcpRequest::onRefused()
{
    // The router has nothing listening on the port-mapping port.
    if (m_exchange == Exchange::Create)
        finishCreate(KCDNSServiceError::NATPortMappingUnsupported);
    else if (m_exchange == Exchange::Renew)
        m_renewError = KCDNSServiceError::NATPortMappingUnsupported;
}

void KCNatPmpPcpRequest::handleResponse(const Response &response)
{
    // Checked before item matching, because a mismatch answer may match no item.
    if (isVersionMismatch(response)) {
        // Once per exchange: copies of the answer that made us switch arrive after the switch.
        if (m_exchange != Exchange::None && !m_switched)
            switchProtocol();
        return;
    }
    QString why;
    Item *item = matchItem(response, &why);
    if (!item) {
        ignore(why);
        return;
    }
    // The router now counts as speaking the protocol in use.
    KCNATRouters::Facts &facts = m_routers->facts(m_router);
    (m_protocol == Protocol::Pcp ? facts.pcp : facts.natPmp) = KCNATRouters::Speaks::Yes;
    const bool creating = m_exchange == Exchange::Create;
    // The epoch rule follows the answer's version. A lost state seen outside a create stops here,
    // because routerLostState() has already restarted this request.
    const auto rule = response.version == NatPmpVersion ? KCNATServerEpoch::Rule::NatPmp : KCNATServerEpoch::Rule::Pcp;
    // A router that lost its state makes every request on it start over, this one included,
    // unless it is asking already.
    if (!m_routers->observeEpoch(m_router, rule, response.epoch) && !creating)
        return;
    // A late copy, or the answer to a deletion.
    if (!item->awaiting)
        return;
    item->awaiting = false;
    // Router codes become KCDNSServiceError values. A non-zero code still counts as an answer.
    item->answerCode = response.version == NatPmpVersion ? KCNATResultCodes::fromNatPmp(response.resultCode)
                                                         : KCNATResultCodes::fromPcp(response.resultCode);
    item->answerPort = response.externalPort;
    item->answerAddress = response.externalAddress;
    item->answerLease = response.lifetime;
    // The exchange completes only when every participating item has answered.
    if (anyAwaiting())
        return;
    if (m_exchange == Exchange::Create)
        finishCreate(std::nullopt);
    else
        finishRenewal();
}

bool KCNatPmpPcpRequest::isVersionMismatch(const Response &response) const
{
    if (m_protocol == Protocol::Pcp) {
        // A NAT-PMP router answers our PCP request in NAT-PMP, with opcode 128 + 1 or, as
        // RFC 6886's erratum puts it, 128.
        if (response.version == NatPmpVersion)
            return response.opcode == NatPmpOpAddress || response.opcode == PcpOpMap;
        // A PCP unsupported-version answer to MAP counts as a mismatch only when it has no mapping
        // section or carries one of this request's nonces.
        if (response.resultCode != ResultUnsupportedVersion || response.opcode != PcpOpMap)
            return false;
        return !response.hasMapping
               || std::any_of(m_items.begin(), m_items.end(), [&](const Item &item) { return item.nonce == response.nonce; });
    }
    // Under NAT-PMP, any unsupported-version answer to an opcode up to map-TCP counts as a
    // mismatch.
    return response.resultCode == ResultUnsupportedVersion && response.opcode <= NatPmpOpMapTCP;
}

KCNatPmpPcpRequest::Item *KCNatPmpPcpRequest::matchItem(const Response &response, QString *why)
{
    if (m_protocol == Protocol::Pcp) {
        if (response.version != PcpVersion) {
            *why = QStringLiteral("version %1 in answer to PCP").arg(response.version);
            return nullptr;
        }
        if (response.opcode != PcpOpMap) {
            *why = QStringLiteral("PCP opcode %1 in answer to MAP").arg(response.opcode);
            return nullptr;
        }
        if (!response.hasMapping) {
            *why = QStringLiteral("PCP result %1 without the request's nonce").arg(response.resultCode);
            return nullptr;
        }
        for (Item &item : m_items) {
            if (item.nonce != response.nonce)
                continue;
            // The PCP probe is sent as UDP, so its answer must be UDP as well.
            const uint8_t protocol = item.kind == Kind::TCP ? IanaTCP : IanaUDP;
            const uint16_t internalPort = item.kind == Kind::Address ? m_socket->localPort() : m_parameters.internalPort;
            if (response.ianaProtocol != protocol || response.internalPort != internalPort) {
                *why = QStringLiteral("protocol %1 and internal port %2 do not match the request")
                           .arg(response.ianaProtocol)
                           .arg(response.internalPort);
                return nullptr;
            }
            return &item;
        }
        *why = QStringLiteral("wrong PCP nonce");
        return nullptr;
    }
    if (response.version != NatPmpVersion) {
        *why = QStringLiteral("version %1 in answer to NAT-PMP").arg(response.version);
        return nullptr;
    }
    const Kind kind = response.opcode == NatPmpOpAddress ? Kind::Address
                      : response.opcode == NatPmpOpMapUDP ? Kind::UDP
                                                          : Kind::TCP;
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const Item &item) { return item.kind == kind && participates(item); });
    if (it == m_items.end()) {
        *why = QStringLiteral("NAT-PMP opcode %1 was not asked for").arg(response.opcode + 128);
        return nullptr;
    }
    // NAT-PMP address answers carry no mapping, so the port check applies only to map answers.
    if (response.hasMapping && response.internalPort != m_parameters.internalPort) {
        *why = QStringLiteral("internal port %1 does not match the request").arg(response.internalPort);
        return nullptr;
    }
    return &*it;
}

void KCNatPmpPcpRequest::ignore(const QString &why)
{
    // Once per request: a flood of bad packets must not flood the log.
    if (m_loggedIgnored)
        return;
    m_loggedIgnored = true;
    qCWarning(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: ignored a packet from router %1: %2; further ignored packets are not logged")
                                     .arg(addressText(m_router), why);
}

bool KCNatPmpPcpRequest::anyAwaiting() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const Item &item) { return item.awaiting; });
}

uint32_t KCNatPmpPcpRequest::activeProtocols() const
{
    uint32_t protocols = 0;
    for (const Item &item : m_items)
        if (item.active)
            protocols |= item.kind == Kind::TCP ? KCNATProtocol::TCP : item.kind == Kind::UDP ? KCNATProtocol::UDP : 0;
    return protocols;
}

uint32_t KCNatPmpPcpRequest::publicAddressGranted() const
{
    // Under NAT-PMP the address comes from the probe at the back. Under PCP it comes from the
    // first mapping's answer. For an address-only request front and back are the same item.
    if (addressOnly() || m_protocol == Protocol::NatPmp)
        return m_items.back().externalAddress;
    return m_items.front().externalAddress;
}

KCNATPortMappingReply KCNatPmpPcpRequest::successReply() const
{
    KCNATPortMappingReply reply;
    reply.interfaceIndex = m_interfaceIndex;
    // The reply carries the address in network byte order.
    reply.externalAddress = qToBigEndian(publicAddressGranted());
    reply.protocol = activeProtocols();
    reply.internalPort = m_parameters.internalPort;
    // Address-only replies leave port and ttl at 0.
    if (!addressOnly()) {
        reply.externalPort = m_items.front().externalPort;
        reply.ttl = m_lease;
    }
    return reply;
}

KCNATPortMappingReply KCNatPmpPcpRequest::errorReply(int32_t code) const
{
    KCNATPortMappingReply reply;
    reply.interfaceIndex = m_interfaceIndex;
    reply.errorCode = code;
    // An error reply reports the protocols that were asked for.
    reply.protocol = m_parameters.protocols;
    reply.internalPort = m_parameters.internalPort;
    return reply;
}

void KCNatPmpPcpRequest::deliver(const KCNATPortMappingReply &reply)
{
    m_lastReply = reply;
    // The handler may destroy this request, and m_onReply with it. Calling a local copy keeps the
    // function alive for the whole call.
    const KCNATPortMappingService::ReplyHandler onReply = m_onReply;
    onReply(reply);
}
