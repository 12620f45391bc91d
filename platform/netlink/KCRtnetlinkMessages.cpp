/*
 * Decodes routing-netlink datagrams into plain structs and picks the default IPv4 route from them.
 * splitDatagram cuts a datagram into messages whose payloads still point into it. parseRoute,
 * parseLink and parseNeighbour each read their fixed header through readMessage and gather the
 * attributes they need through forEachAttribute, and they reject the whole message when any length
 * is off. selectDefaultRoute then combines parsed routes with parsed links, and ipv4Text formats
 * the chosen gateway. Every read goes through readAt, which copies bytes out, so payload offsets
 * are never dereferenced as structs.
 */
#include "KCRtnetlinkMessages.h"

#include <cstring>
#include <functional>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

namespace KCRtnetlink {
namespace {

// Copies rather than casts, since netlink payload offsets need not be aligned for T; callers must
// already have checked that sizeof(T) bytes exist at offset.
template<typename T>
T readAt(QByteArrayView bytes, qsizetype offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Visits the attributes that follow a message's fixed header; false when one of them is
// malformed, in which case the message is not trusted at all.
bool forEachAttribute(QByteArrayView attributes, const std::function<void(quint16, QByteArrayView)> &visit)
{
    // Each attribute's length includes its 4-byte header, and the next one starts at that length
    // rounded up to 4: a 6-byte attribute is followed by 2 bytes of padding, so the offset moves
    // by 8.
    qsizetype offset = 0;
    while (attributes.size() - offset >= qsizetype(sizeof(rtattr))) {
        const auto header = readAt<rtattr>(attributes, offset);
        // A length below the header size would never advance the loop, and a length past the end
        // would read outside the view.
        if (header.rta_len < sizeof(rtattr) || header.rta_len > attributes.size() - offset)
            return false;
        // The mask strips the nested and byte-order flag bits, so visitors compare plain attribute
        // types.
        visit(header.rta_type & NLA_TYPE_MASK,
              attributes.sliced(offset + qsizetype(sizeof(rtattr)), header.rta_len - qsizetype(sizeof(rtattr))));
        // Rounding up can carry the offset up to 3 bytes past the end; the loop test then sees
        // fewer than a header's bytes left and stops without error.
        offset += qsizetype(RTA_ALIGN(header.rta_len));
    }
    return true;
}

// Any size other than four bytes yields none, so a short or oversized address or index is ignored
// rather than half-read.
std::optional<quint32> u32(QByteArrayView value)
{
    if (value.size() != 4)
        return std::nullopt;
    return readAt<quint32>(value, 0);
}

// Reads a message's fixed header and visits the attributes after it; false when either does not
// fit in the payload.
template<typename Header>
bool readMessage(QByteArrayView payload, Header &header, const std::function<void(quint16, QByteArrayView)> &visit)
{
    // Attributes begin after the header rounded up to netlink alignment, so the payload must hold
    // at least that much.
    if (payload.size() < qsizetype(NLMSG_ALIGN(sizeof(Header))))
        return false;
    header = readAt<Header>(payload, 0);
    return forEachAttribute(payload.sliced(NLMSG_ALIGN(sizeof(Header))), visit);
}

// The first live next hop of a multipath route: its gateway and interface.
bool readFirstNextHop(QByteArrayView hops, Route &route)
{
    // Next hops are laid out like attributes: each rtnexthop carries its own length, and its own
    // attributes follow it.
    qsizetype offset = 0;
    while (hops.size() - offset >= qsizetype(sizeof(rtnexthop))) {
        const auto hop = readAt<rtnexthop>(hops, offset);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > hops.size() - offset)
            return false;
        // Dead or link-down hops are skipped and only the first live one is taken; a route with no
        // live hop keeps whatever its other attributes set.
        if (!(hop.rtnh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN))) {
            std::optional<quint32> gateway;
            const bool wellFormed = forEachAttribute(
                hops.sliced(offset + qsizetype(sizeof(rtnexthop)), hop.rtnh_len - qsizetype(sizeof(rtnexthop))),
                [&](quint16 type, QByteArrayView value) {
                    if (type == RTA_GATEWAY)
                        gateway = u32(value);
                });
            if (!wellFormed)
                return false;
            // Replaces any gateway set by an earlier attribute, with none when the live hop
            // carries no RTA_GATEWAY.
            route.gateway = gateway;
            route.outputInterface = hop.rtnh_ifindex;
            return true;
        }
        offset += qsizetype(RTNH_ALIGN(hop.rtnh_len));
    }
    // Finding no live hop is not a malformation.
    return true;
}

} // namespace

std::optional<QList<Message>> splitDatagram(QByteArrayView datagram)
{
    QList<Message> messages;
    qsizetype offset = 0;
    while (offset < datagram.size()) {
        if (datagram.size() - offset < qsizetype(sizeof(nlmsghdr)))
            return std::nullopt;
        const auto header = readAt<nlmsghdr>(datagram, offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > datagram.size() - offset)
            return std::nullopt;
        Message message;
        message.type = header.nlmsg_type;
        message.flags = header.nlmsg_flags;
        message.sequence = header.nlmsg_seq;
        message.portId = header.nlmsg_pid;
        // The payload leaves out the netlink header; its length is what nlmsg_len claims minus
        // that header.
        message.payload = datagram.sliced(offset + qsizetype(NLMSG_HDRLEN), header.nlmsg_len - qsizetype(NLMSG_HDRLEN));
        messages.append(message);
        // Messages are padded to four bytes except possibly the last: a message of length 18 moves
        // the offset by 20, but when only 18 bytes remain the offset lands exactly on the end.
        offset += std::min<qsizetype>(NLMSG_ALIGN(header.nlmsg_len), datagram.size() - offset);
    }
    return messages;
}

// Attributes are visited in order and later ones overwrite earlier ones, so whether RTA_MULTIPATH
// or a plain RTA_GATEWAY or RTA_OIF decides the gateway and interface depends on which comes last.
std::optional<Route> parseRoute(QByteArrayView payload)
{
    rtmsg header{};
    Route route;
    std::optional<quint32> table;
    // Kept apart from wellFormed because the visitor cannot make forEachAttribute fail; a bad
    // next-hop list still rejects the route.
    bool multipathWellFormed = true;
    const bool wellFormed = readMessage(payload, header, [&](quint16 type, QByteArrayView value) {
        switch (type) {
        case RTA_TABLE:
            table = u32(value);
            break;
        case RTA_GATEWAY:
            // Only IPv4 gateways are kept; for other families the gateway stays none.
            if (header.rtm_family == AF_INET)
                route.gateway = u32(value);
            break;
        case RTA_OIF:
            if (const auto index = u32(value))
                route.outputInterface = int(*index);
            break;
        case RTA_PRIORITY:
            if (const auto priority = u32(value))
                route.priority = *priority;
            break;
        case RTA_MULTIPATH:
            multipathWellFormed = readFirstNextHop(value, route);
            break;
        default:
            break;
        }
    });
    if (!wellFormed || !multipathWellFormed)
        return std::nullopt;
    route.family = header.rtm_family;
    route.destinationLength = header.rtm_dst_len;
    route.type = header.rtm_type;
    // Tables above 255 are named only by the attribute.
    route.table = table.value_or(header.rtm_table);
    route.flags = header.rtm_flags;
    return route;
}

std::optional<Link> parseLink(QByteArrayView payload)
{
    ifinfomsg header{};
    Link link;
    const bool wellFormed = readMessage(payload, header, [&](quint16 type, QByteArrayView value) {
        if (type != IFLA_IFNAME)
            return;
        // The name is cut at its first NUL; a name of IFNAMSIZ bytes or more is left empty rather
        // than taken.
        const qsizetype end = value.indexOf('\0');
        const QByteArrayView name = end < 0 ? value : value.first(end);
        if (name.size() < IFNAMSIZ)
            link.name = QString::fromUtf8(name);
    });
    if (!wellFormed)
        return std::nullopt;
    link.index = header.ifi_index;
    return link;
}

std::optional<Neighbour> parseNeighbour(QByteArrayView payload)
{
    ndmsg header{};
    Neighbour neighbour;
    // Raw bytes are kept; checking their sizes is left to the caller.
    const bool wellFormed = readMessage(payload, header, [&](quint16 type, QByteArrayView value) {
        if (type == NDA_DST)
            neighbour.destination = value.toByteArray();
        else if (type == NDA_LLADDR)
            neighbour.linkLayerAddress = value.toByteArray();
    });
    if (!wellFormed)
        return std::nullopt;
    neighbour.family = header.ndm_family;
    neighbour.interfaceIndex = header.ndm_ifindex;
    neighbour.state = header.ndm_state;
    return neighbour;
}

std::optional<int> parseError(QByteArrayView payload)
{
    if (payload.size() < qsizetype(sizeof(int)))
        return std::nullopt;
    // The error payload begins with the kernel's negative error code, so -13 becomes 13 and 0
    // stays 0.
    return -readAt<int>(payload, 0);
}

std::optional<KCGlobalIPv4State> selectDefaultRoute(const QList<Route> &routes, const QList<Link> &links)
{
    const Route *best = nullptr;
    for (const Route &route : routes) {
        // outputInterface > 0 excludes routes that name no interface, and the flag test drops
        // routes whose next hop is marked dead or link-down.
        const bool usable = route.family == AF_INET && route.destinationLength == 0 && route.table == RT_TABLE_MAIN
            && route.type == RTN_UNICAST && route.outputInterface > 0
            && !(route.flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN));
        // Strict less-than keeps the first of equal metrics: priorities 600, 100, 100 select the
        // second route.
        if (usable && (!best || route.priority < best->priority))
            best = &route;
    }
    if (!best)
        return std::nullopt;
    KCGlobalIPv4State state;
    state.interfaceIndex = best->outputInterface;
    // A route without a gateway leaves router empty.
    if (best->gateway)
        state.router = ipv4Text(*best->gateway);
    // When no link matches, as with an empty link list, primaryInterface stays empty while
    // interfaceIndex is still set.
    for (const Link &link : links) {
        if (link.index == best->outputInterface) {
            state.primaryInterface = link.name;
            break;
        }
    }
    return state;
}

QString ipv4Text(quint32 networkOrder)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&networkOrder);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

} // namespace KCRtnetlink
