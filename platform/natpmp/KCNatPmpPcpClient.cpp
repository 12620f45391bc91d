/*
 * Validates a request's parameters, asks the gateway provider once, and gives a new
 * KCNatPmpPcpRequest either a router to talk to or a NoRouter reply that comes later. The
 * KCNATRouters created here is shared with every request, so it lives as long as any of them does.
 */
#include "KCNatPmpPcpClient.h"

#include "KCDNSServiceError.h"
#include "KCNATRouters.h"
#include "KCNatPmpPcpRequest.h"

#include <QNetworkInterface>

KCNatPmpPcpClient::KCNatPmpPcpClient(GatewayProvider gateway, KCTimerSource &timers, KCNatPmpPcpEndpoints endpoints)
    : m_gateway(std::move(gateway))
    , m_timers(timers)
    , m_endpoints(std::move(endpoints))
    , m_routers(std::make_shared<KCNATRouters>(timers, m_endpoints.serverPort, m_endpoints.announcementGroup,
                                               m_endpoints.announcementPort))
{
}

KCNatPmpPcpClient::~KCNatPmpPcpClient() = default;

KCNATPortMappingService::Creation KCNatPmpPcpClient::createPortMapping(const KCNATPortMappingParameters &parameters,
                                                                       ReplyHandler onReply)
{
    if (parameters.flags != 0)
        return {KCDNSServiceError::BadFlags, nullptr};
    const bool knownProtocols = (parameters.protocols & ~(KCNATProtocol::UDP | KCNATProtocol::TCP)) == 0;
    // Two shapes are accepted. An address-only request has no protocols and both ports 0. A
    // mapping has at least one protocol and a non-zero internal port. For example, TCP with
    // internal port 0 is BadParam, and so are no protocols with external port 80.
    const bool addressOnly = parameters.protocols == 0 && parameters.internalPort == 0 && parameters.externalPort == 0;
    const bool mapping = parameters.protocols != 0 && parameters.internalPort != 0;
    if (!onReply || !knownProtocols || (!addressOnly && !mapping))
        return {KCDNSServiceError::BadParam, nullptr};

    auto request = std::make_unique<KCNatPmpPcpRequest>(m_routers, m_timers, parameters, std::move(onReply));
    std::optional<KCNATGateway> gateway = m_gateway ? m_gateway() : std::nullopt;
    bool isIPv4 = false;
    const uint32_t router = gateway ? gateway->address.toIPv4Address(&isIPv4) : 0;
    uint32_t interfaceIndex = gateway ? gateway->interfaceIndex : 0;
    // An unknown name gives no usable index, and std::max turns a negative one into 0.
    if (gateway && interfaceIndex == 0 && !gateway->interfaceName.isEmpty())
        interfaceIndex = uint32_t(std::max(0, QNetworkInterface::interfaceIndexFromName(gateway->interfaceName)));
    // An interface pinned by the caller that differs from the gateway's does not fail creation; it
    // is reported as NoRouter instead.
    const bool wrongInterface = parameters.interfaceIndex != 0 && parameters.interfaceIndex != interfaceIndex;
    // Creation still succeeds here. The NoRouter error reaches the handler later, from the event
    // loop.
    if (!isIPv4 || router == 0 || wrongInterface) {
        request->startWithoutRouter();
        return {KCDNSServiceError::NoError, std::move(request)};
    }
    const int32_t error = request->start(router, interfaceIndex, m_endpoints.serverPort);
    // On failure the request is destroyed here, and nothing is returned to the caller.
    if (error != 0)
        return {error, nullptr};
    return {KCDNSServiceError::NoError, std::move(request)};
}

uint16_t KCNatPmpPcpClient::announcementListenPort() const
{
    return m_routers->announcementListenPort();
}
