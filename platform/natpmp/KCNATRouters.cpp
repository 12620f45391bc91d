/*
 * Keeps per-router facts and one UDP listener for router announcements, counted by the requests
 * that join. join() opens the listener on first need and joins the multicast group once per
 * interface. leave() undoes that and closes the listener when the last member goes. Each
 * announcement is filtered by sender and content, then checked against two epoch trackers per
 * router. The general one tells every member routerLostState() when it fails. The
 * announcements-only one decides the `restarted` flag passed to routerAnnounced().
 */
#include "KCNATRouters.h"

#include "KCLog.h"
#include "KCNatPmpPcpWire.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <algorithm>

KCNATRouters::KCNATRouters(KCTimerSource &timers, uint16_t serverPort, QHostAddress announcementGroup,
                           uint16_t announcementPort)
    : m_timers(timers)
    , m_serverPort(serverPort)
    , m_group(std::move(announcementGroup))
    , m_announcementPort(announcementPort)
{
}

KCNATRouters::~KCNATRouters() = default;

void KCNATRouters::join(Member *member, uint32_t router, uint32_t interfaceIndex)
{
    // The member is recorded even if listening fails below. ensureListening() must run before
    // setMembership(), which does nothing without a bound socket.
    m_members.push_back({member, router, interfaceIndex});
    ensureListening();
    // Only the first member on an interface joins the group: two requests on interface 3 join
    // once. Interface 0 is never counted or joined.
    if (interfaceIndex != 0 && m_interfaceUse[interfaceIndex]++ == 0)
        setMembership(interfaceIndex, true);
}

void KCNATRouters::leave(Member *member)
{
    // A member that is not joined is ignored, so a repeated leave() does nothing.
    const auto it = std::find_if(m_members.begin(), m_members.end(), [member](const Joined &j) { return j.member == member; });
    if (it == m_members.end())
        return;
    const uint32_t interfaceIndex = it->interfaceIndex;
    m_members.erase(it);
    // Only the last member on the interface leaves the group. Erasing the entry keeps zero counts
    // out of the map.
    if (interfaceIndex != 0 && --m_interfaceUse[interfaceIndex] == 0) {
        m_interfaceUse.erase(interfaceIndex);
        setMembership(interfaceIndex, false);
    }
    // Dropping the socket with the last member also makes announcementListenPort() report 0 again.
    if (m_members.empty())
        m_listener.reset();
}

uint16_t KCNATRouters::announcementListenPort() const
{
    // An unbound socket also reports port 0.
    return m_listener ? m_listener->localPort() : 0;
}

void KCNATRouters::ensureListening()
{
    // A listener whose bind failed still counts as existing. It is not retried until the last
    // member leaves and it is reset.
    if (m_listener)
        return;
    m_listener = std::make_unique<QUdpSocket>();
    // Other programs on this machine may listen for the same announcements.
    if (!m_listener->bind(QHostAddress::AnyIPv4, m_announcementPort,
                          QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        // This flag is shared with join failures in setMembership(), so at most one of these
        // warnings is logged per object.
        if (!m_loggedListenFailure) {
            m_loggedListenFailure = true;
            qCWarning(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: cannot listen for router announcements on port %1: %2")
                                             .arg(m_announcementPort)
                                             .arg(m_listener->errorString());
        }
        return;
    }
    // The socket is the connection's context, so resetting it disconnects the lambda that holds
    // `this`.
    QObject::connect(m_listener.get(), &QUdpSocket::readyRead, m_listener.get(), [this] { readAnnouncements(); });
}

void KCNATRouters::setMembership(uint32_t interfaceIndex, bool joined)
{
    // After a failed bind the socket is not bound, and group membership is silently skipped.
    if (!m_listener || m_listener->state() != QAbstractSocket::BoundState)
        return;
    const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(int(interfaceIndex));
    if (!interface.isValid())
        return;
    const bool done = joined ? m_listener->joinMulticastGroup(m_group, interface)
                             : m_listener->leaveMulticastGroup(m_group, interface);
    // Only a failed join is logged. A failed leave is not.
    if (!done && joined && !m_loggedListenFailure) {
        m_loggedListenFailure = true;
        qCWarning(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: cannot join %1 on %2 for router announcements: %3")
                                         .arg(m_group.toString(), interface.name(), m_listener->errorString());
    }
}

void KCNATRouters::readAnnouncements()
{
    // Members never destroy themselves from their callbacks, so the listener outlives this loop
    // unless the last member leaves, which only happens outside it.
    while (m_listener && m_listener->hasPendingDatagrams()) {
        // Datagrams longer than 2048 bytes are truncated to that size.
        const QNetworkDatagram datagram = m_listener->receiveDatagram(2048);
        if (!datagram.isValid())
            break;
        handleAnnouncement(datagram.data(), datagram.senderAddress(), uint16_t(datagram.senderPort()));
    }
}

void KCNATRouters::handleAnnouncement(const QByteArray &datagram, const QHostAddress &sender, uint16_t senderPort)
{
    bool isIPv4 = false;
    const uint32_t router = sender.toIPv4Address(&isIPv4);
    // Only IPv4 packets from the server port of a router that some member joined get past this
    // point. Other traffic on the group ends here.
    if (!isIPv4 || senderPort != m_serverPort || membersOn(router).empty())
        return ignoreAnnouncement(QStringLiteral("from %1:%2, which is not our router").arg(sender.toString()).arg(senderPort));
    QString why;
    const auto response = KCNatPmpPcpWire::parseResponse(datagram, &why);
    if (!response)
        return ignoreAnnouncement(why);
    // A NAT-PMP announcement is an address answer that carries the address. A PCP announcement
    // uses the ANNOUNCE opcode.
    const bool natPmp = response->version == KCNatPmpPcpWire::NatPmpVersion
                        && response->opcode == KCNatPmpPcpWire::NatPmpOpAddress && response->hasAddress;
    const bool pcp = response->version == KCNatPmpPcpWire::PcpVersion
                     && response->opcode == KCNatPmpPcpWire::PcpOpAnnounce;
    if ((!natPmp && !pcp) || response->resultCode != 0)
        return ignoreAnnouncement(QStringLiteral("not an announcement"));
    const auto rule = natPmp ? KCNATServerEpoch::Rule::NatPmp : KCNATServerEpoch::Rule::Pcp;
    KCNATServerEpoch &announcements = facts(router).announcements;
    // This must be read before observe(), which makes known() true. The very first announcement
    // from a router therefore counts as a restart.
    const bool heardBefore = announcements.known();
    // observe() runs every time, so the announcement tracker's sample stays current even when
    // heardBefore is false.
    const bool restarted = !announcements.observe(response->epoch, m_timers.now(), rule) || !heardBefore;
    // When the general epoch shows lost state, members have already heard routerLostState(), so
    // routerAnnounced() is skipped.
    if (!observeEpoch(router, rule, response->epoch))
        return;
    // Only NAT-PMP announcements pass an address on. PCP ones pass none.
    const std::optional<uint32_t> publicAddress = natPmp ? std::optional<uint32_t>(response->externalAddress) : std::nullopt;
    for (Member *member : membersOn(router))
        member->routerAnnounced(restarted, publicAddress);
}

void KCNATRouters::ignoreAnnouncement(const QString &why)
{
    // Logged once per object, not per member.
    if (m_loggedIgnored)
        return;
    m_loggedIgnored = true;
    qCWarning(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: ignored an announcement packet: %1; further ignored announcements are not logged").arg(why);
}

bool KCNATRouters::observeEpoch(uint32_t router, KCNATServerEpoch::Rule rule, uint32_t epoch)
{
    // Announcements and request answers both feed this one tracker per router.
    if (facts(router).epoch.observe(epoch, m_timers.now(), rule))
        return true;
    qCInfo(lcKC).noquote() << QStringLiteral("NAT-PMP/PCP: router %1 lost its port mappings (epoch %2); requesting them again")
                                  .arg(QHostAddress(router).toString())
                                  .arg(epoch);
    // membersOn() returns a copy, so the list is fixed before any callback runs.
    for (Member *member : membersOn(router))
        member->routerLostState();
    return false;
}

std::vector<KCNATRouters::Member *> KCNATRouters::membersOn(uint32_t router) const
{
    // Linear scan in join order; several members may share a router.
    std::vector<Member *> members;
    for (const Joined &joined : m_members)
        if (joined.router == router)
            members.push_back(joined.member);
    return members;
}
