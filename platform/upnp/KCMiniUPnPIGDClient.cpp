/*
 * Drives the miniupnpc library. discover sends SSDP searches, and keepGatewayDevices drops any
 * device whose description URL is not on the default gateway; the surviving list becomes a
 * KCMiniUPnPDeviceList. Its validIGD has the library pick an internet gateway, fills a session
 * with the library's URLs and service data, and refuses one it will control if its control URL is
 * off the gateway. The session sends SOAP calls to that control URL and fetches the root
 * description only through KCBoundedHTTPFetch after the same gateway check. Code differs for
 * library API versions before and from 18, whose UPNP_GetValidIGD results and arguments differ.
 */
#include "KCMiniUPnPIGDClient.h"

#include "KCBoundedHTTPFetch.h"
#include "KCIPv4Address.h"
#include "KCLog.h"
#include "KCUPnPURL.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

namespace {

constexpr int kDiscoveryDelayMilliseconds = 2000;
constexpr unsigned char kDiscoveryTTL = 2;
// An empty path keeps miniupnpc from asking a MiniSSDPd (a null pointer would mean its default
// socket).
constexpr const char *kNoMiniSSDPd = "";

// qstrnlen stops at capacity, so a buffer without a terminating NUL is cut there rather than read
// past. A null pointer gives an empty array.
QByteArray fromBuffer(const char *buffer, size_t capacity)
{
    return buffer ? QByteArray(buffer, qsizetype(qstrnlen(buffer, capacity))) : QByteArray();
}

QString verdictText(KCUPnPURLVerdict verdict, uint32_t gatewayAddress)
{
    switch (verdict) {
    case KCUPnPURLVerdict::NotAnIPv4HTTPURL:
        return QStringLiteral("not an http URL with an IPv4 address");
    case KCUPnPURLVerdict::ForbiddenAddress:
        return QStringLiteral("a loopback, unspecified, link-local or multicast address");
    case KCUPnPURLVerdict::NotTheGateway:
        // A gateway address of 0 means there is no default route.
        return gatewayAddress == 0 ? QStringLiteral("there is no default gateway")
                                   : QStringLiteral("not the default gateway %1").arg(KCIPv4Address::toString(gatewayAddress));
    case KCUPnPURLVerdict::Accepted:
        break;
    }
    // Accepted has no reason to give, so it yields an empty string.
    return QString();
}

class KCMiniUPnPIGDSession final : public KCUPnPIGDSession {
public:
    explicit KCMiniUPnPIGDSession(uint32_t gatewayAddress) : m_gatewayAddress(gatewayAddress) {}
    ~KCMiniUPnPIGDSession() override { FreeUPNPUrls(&urls); }
    KCMiniUPnPIGDSession(const KCMiniUPnPIGDSession &) = delete;
    KCMiniUPnPIGDSession &operator=(const KCMiniUPnPIGDSession &) = delete;

    // 4096 bounds the scan of a library string whose buffer size is not given here.
    QByteArray rootDescriptionURL() const override { return fromBuffer(urls.rootdescURL, 4096); }
    QByteArray serviceType() const override { return fromBuffer(data.first.servicetype, sizeof data.first.servicetype); }
    QByteArray lanAddress() const override { return lan; }
    QByteArray wanAddress() const override { return wan; }

    int addPortMapping(uint16_t externalPort, uint16_t internalPort, const QByteArray &internalClient,
        const QByteArray &description, const QByteArray &protocol, const QByteArray &leaseDuration) override
    {
        // The ports are passed as decimal text. The library's result code is returned unchanged.
        return UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, QByteArray::number(externalPort).constData(),
            QByteArray::number(internalPort).constData(), internalClient.constData(), description.constData(),
            protocol.constData(), nullptr, leaseDuration.constData());
    }

    int deletePortMapping(uint16_t externalPort, const QByteArray &protocol) override
    {
        return UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype,
            QByteArray::number(externalPort).constData(), protocol.constData(), nullptr);
    }

    int getExternalIPAddress(QByteArray &address) override
    {
        char text[64] = {};
        const int result = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, text);
        address = fromBuffer(text, sizeof text);
        return result;
    }

    int getSpecificPortMappingEntry(uint16_t externalPort, const QByteArray &protocol) override
    {
        // Larger than the library's documented minimums (16, 6, 80, 4, 16).
        char internalClient[64] = {};
        char internalPort[16] = {};
        char description[256] = {};
        char enabled[16] = {};
        char leaseDuration[32] = {};
        // Only the result code is used; the filled buffers are discarded when the call returns.
        return UPNP_GetSpecificPortMappingEntry(urls.controlURL, data.first.servicetype,
            QByteArray::number(externalPort).constData(), protocol.constData(), nullptr, internalClient, internalPort,
            description, enabled, leaseDuration);
    }

    std::optional<QByteArray> fetchRootDescription() override
    {
        const QByteArray url = rootDescriptionURL();
        // A URL off the gateway is refused before any connection is made.
        if (KCUPnPCheckURLAgainstGateway(url, m_gatewayAddress) != KCUPnPURLVerdict::Accepted)
            return std::nullopt;
        return KCBoundedHTTPFetch::get(url);
    }

#if MINIUPNPC_API_VERSION < 18
    bool reportsConnected()
    {
        char status[64] = {};
        char lastConnectionError[64] = {};
        unsigned int uptime = 0;
        // Counts as connected only if the status call succeeds and the status reads exactly
        // "Connected".
        return UPNP_GetStatusInfo(urls.controlURL, data.first.servicetype, status, &uptime, lastConnectionError) == 0
            && qstrncmp(status, "Connected", sizeof status) == 0;
    }

    bool externalAddressIsPrivate()
    {
        QByteArray text;
        // When the external address cannot be queried, it is not counted as private.
        if (getExternalIPAddress(text) != 0)
            return false;
        const std::optional<uint32_t> address = KCIPv4Address::parse(text);
        return address && KCIPv4Address::isPrivate(*address);
    }
#endif

    // The description names the control URL: a router's own document must not send our SOAP
    // requests anywhere but to the router.
    bool controlURLIsOnGateway() const
    {
        const QByteArray url = fromBuffer(urls.controlURL, 4096);
        const KCUPnPURLVerdict verdict = KCUPnPCheckURLAgainstGateway(url, m_gatewayAddress);
        if (verdict == KCUPnPURLVerdict::Accepted)
            return true;
        // The device's URLs are passed through KCUPnPLogSafeText before logging, since their text
        // comes from the network.
        qCWarning(lcKC).noquote() << QStringLiteral("Ignoring UPnP gateway device %1: its control URL %2 is %3")
                                         .arg(KCUPnPLogSafeText(rootDescriptionURL()), KCUPnPLogSafeText(url),
                                             verdictText(verdict, m_gatewayAddress));
        return false;
    }

    UPNPUrls urls {};
    IGDdatas data {};
    QByteArray lan;
    QByteArray wan;

private:
    uint32_t m_gatewayAddress;
};

class KCMiniUPnPDeviceList final : public KCUPnPDeviceList {
public:
    KCMiniUPnPDeviceList(UPNPDev *devices, uint32_t gatewayAddress)
        : m_devices(devices), m_gatewayAddress(gatewayAddress)
    {
    }
    ~KCMiniUPnPDeviceList() override { freeUPNPDevlist(m_devices); }
    KCMiniUPnPDeviceList(const KCMiniUPnPDeviceList &) = delete;
    KCMiniUPnPDeviceList &operator=(const KCMiniUPnPDeviceList &) = delete;

    KCUPnPValidIGD validIGD() override
    {
        // The session is created first because the library writes its URLs and service data
        // straight into the session's fields.
        auto session = std::make_unique<KCMiniUPnPIGDSession>(m_gatewayAddress);
        char lan[64] = {};
#if MINIUPNPC_API_VERSION >= 18
        char wan[64] = {};
        int result = KCMiniUPnPIGDClient::validIGDResultFromAPI18(
            UPNP_GetValidIGD(m_devices, &session->urls, &session->data, lan, sizeof lan, wan, sizeof wan));
        // The WAN buffer is stored before the result is checked, so it is kept for every result
        // but NoIGD.
        session->wan = fromBuffer(wan, sizeof wan);
#else
        const int api17Result = UPNP_GetValidIGD(m_devices, &session->urls, &session->data, lan, sizeof lan);
        int result = KCMiniUPnPIGDClient::validIGDResultFromAPI17(api17Result, false);
#endif
        // Returning empty destroys the session, and its destructor frees whatever the library
        // filled in.
        if (result == KCUPnPValidIGD::NoIGD)
            return {};
        session->lan = fromBuffer(lan, sizeof lan);
#if MINIUPNPC_API_VERSION < 18
        // API 17 says 2, "not connected", also for a connected IGD whose external address is
        // private: only the device itself can tell the two apart, once we know its control URL
        // is the router's.
        const bool mayControl = api17Result == 1 || api17Result == 2;
        // Results 3 and above skip both the URL check and the status queries, so they become
        // UnknownDevice or NoIGD unchanged.
        if (mayControl && !session->controlURLIsOnGateway())
            return {};
        if (mayControl) {
            const bool connected = api17Result == 1 || session->reportsConnected();
            result = KCMiniUPnPIGDClient::validIGDResultFromAPI17(
                api17Result, connected && session->externalAddressIsPrivate());
        }
#else
        // Only these two results are checked here. DisconnectedIGD and UnknownDevice are returned
        // without a control-URL check.
        const bool willControl = result == KCUPnPValidIGD::ConnectedIGD || result == KCUPnPValidIGD::PrivateAddressIGD;
        // The description names the control URL: a router's own document must not send our
        // SOAP requests anywhere but to the router.
        if (willControl && !session->controlURLIsOnGateway())
            return {};
#endif
        return {result, std::move(session)};
    }

private:
    UPNPDev *m_devices;
    uint32_t m_gatewayAddress;
};

} // namespace

int KCMiniUPnPIGDClient::validIGDResultFromAPI17(int api17Result, bool connectedWithPrivateAddress)
{
    switch (api17Result) {
    case 1:
        // A connected gateway with a private external address becomes PrivateAddressIGD; otherwise
        // it is ConnectedIGD.
        return connectedWithPrivateAddress ? KCUPnPValidIGD::PrivateAddressIGD : KCUPnPValidIGD::ConnectedIGD;
    case 2:
        // Result 2 becomes PrivateAddressIGD only when the caller found the gateway connected
        // after all.
        return connectedWithPrivateAddress ? KCUPnPValidIGD::PrivateAddressIGD : KCUPnPValidIGD::DisconnectedIGD;
    case 3:
        return KCUPnPValidIGD::UnknownDevice;
    default:
        return KCUPnPValidIGD::NoIGD;
    }
}

int KCMiniUPnPIGDClient::validIGDResultFromAPI18(int api18Result)
{
    // Values from ConnectedIGD to UnknownDevice pass through as the same numbers. Anything else, 0
    // and negative values included, becomes NoIGD.
    return api18Result >= KCUPnPValidIGD::ConnectedIGD && api18Result <= KCUPnPValidIGD::UnknownDevice
        ? api18Result
        : int(KCUPnPValidIGD::NoIGD);
}

UPNPDev *KCMiniUPnPIGDClient::keepGatewayDevices(UPNPDev *devices, uint32_t gatewayAddress)
{
    // The kept devices are linked through a tail pointer, so they keep their discovery order.
    UPNPDev *kept = nullptr;
    UPNPDev **tail = &kept;
    while (devices) {
        UPNPDev *device = devices;
        devices = device->pNext;
        // The device is detached from the rest of the list first, so freeUPNPDevlist frees only
        // this one device.
        device->pNext = nullptr;
        const QByteArray url = fromBuffer(device->descURL, 4096);
        const KCUPnPURLVerdict verdict = KCUPnPCheckURLAgainstGateway(url, gatewayAddress);
        if (verdict == KCUPnPURLVerdict::Accepted) {
            *tail = device;
            tail = &device->pNext;
            continue;
        }
        qCInfo(lcKC).noquote() << QStringLiteral("Ignoring UPnP device at %1: %2")
                                      .arg(KCUPnPLogSafeText(url), verdictText(verdict, gatewayAddress));
        freeUPNPDevlist(device);
    }
    return kept;
}

KCUPnPDiscovery KCMiniUPnPIGDClient::discover(uint32_t gatewayAddress)
{
    KCUPnPDiscovery discovery;
    // Without a default route there is no router to find, and nothing to send.
    if (gatewayAddress == 0)
        return discovery;
    int error = UPNPDISCOVER_SUCCESS;
    // Waits 2000 ms for answers, with no multicast interface chosen, any local port, IPv6 off and
    // a multicast TTL of 2.
    UPNPDev *found = upnpDiscover(kDiscoveryDelayMilliseconds, nullptr, kNoMiniSSDPd, UPNP_LOCAL_PORT_ANY, 0,
        kDiscoveryTTL, &error);
    // The error flag is reported apart from the devices, since some may still have been found.
    discovery.reportedError = error != UPNPDISCOVER_SUCCESS;
    // When no device is kept, devices stays null; every found device has already been freed by
    // then.
    if (UPNPDev *kept = keepGatewayDevices(found, gatewayAddress))
        discovery.devices = std::make_unique<KCMiniUPnPDeviceList>(kept, gatewayAddress);
    return discovery;
}
