/*
 * Carries out the blocking UPnP work of a port mapper. Each job first discovers the gateway's IGD
 * and then works through the session it returns. Mapping adds TCP and then UDP while holding the
 * port through the shared holders, and on a conflict it retries with random ports. Verification
 * checks that both entries still exist, and removal lets go of the port through the holders.
 * Mapping and verification both end by reading and classifying the public address, and each job
 * reports its outcome as a KCDNSServiceError code.
 */
#include "KCDaemonUPnPJobs.h"

#include "KCDNSServiceError.h"
#include "KCDaemonUPnPDiscovery.h"
#include "KCIPv4Address.h"
#include "KCLog.h"

#include <QRandomGenerator>

namespace KCDaemonUPnPJobs {
namespace {

// UPnP error codes of AddPortMapping that mean something to us.
constexpr int kConflictInMappingEntry = 718;
constexpr int kActionNotAuthorized = 606;
constexpr int kOnlyPermanentLeasesSupported = 725;

// The first port plus up to three random ones.
constexpr int kMappingTries = 4;
const QByteArray kTCP = QByteArrayLiteral("TCP");
const QByteArray kUDP = QByteArrayLiteral("UDP");
// No expiry: the mapping lives until we delete it (and the verification notices if it goes).
const QByteArray kLeaseDuration = QByteArrayLiteral("0");

// Maps a refusal code to the code the mapper reports; any refusal other than 606 or 725 becomes
// Unknown.
int32_t codeForRefusedAdd(int error)
{
    switch (error) {
    case kActionNotAuthorized:
        return KCDNSServiceError::NATPortMappingDisabled;
    case kOnlyPermanentLeasesSupported:
        return KCDNSServiceError::NATPortMappingUnsupported;
    default:
        return KCDNSServiceError::Unknown;
    }
}

void logRefusedAdd(const QByteArray &protocol, int error)
{
    qCWarning(lcKC).noquote() << QStringLiteral("miniupnpc %1 AddPortMapping failed with error %2")
                                     .arg(QString::fromLatin1(protocol))
                                     .arg(error);
}

struct PublicAddress {
    // A default-built value reports failure with no address.
    int32_t code = KCDNSServiceError::Unknown;
    uint32_t address = 0;
};

// The router's public address, with the WAN address discovery reported standing in when the
// router will not tell.
PublicAddress publicAddress(KCUPnPIGDSession &session)
{
    QByteArray text;
    // Falls back to the discovery's WAN address both when the call fails and when it returns blank
    // text.
    if (session.getExternalIPAddress(text) != 0 || text.trimmed().isEmpty())
        text = session.wanAddress();
    const std::optional<uint32_t> address = KCIPv4Address::parse(text);
    if (!address)
        return {KCDNSServiceError::Unknown, 0};
    // A private public address means another NAT sits in front; the address is still returned with
    // the DoubleNAT code.
    if (KCIPv4Address::isPrivate(*address))
        return {KCDNSServiceError::DoubleNAT, *address};
    return {KCDNSServiceError::NoError, *address};
}

// Results are ignored: deletion is best effort.
void deleteBoth(KCUPnPIGDSession &session, uint16_t externalPort)
{
    session.deletePortMapping(externalPort, kTCP);
    session.deletePortMapping(externalPort, kUDP);
}

} // namespace

uint16_t randomExternalPort()
{
    // Gives 10000 plus 0 to 39151, that is 10000 to 49151, the range the mapper accepts for a
    // stored preferred port.
    return uint16_t(10000 + QRandomGenerator::global()->bounded(39152u));
}

KCDaemonUPnPJobResult mappingJob(KCUPnPIGDClient &client, uint32_t gatewayAddress, uint16_t internalPort,
    uint16_t externalPort, KCDaemonUPnPPortHolders &holders, uint64_t attempt)
{
    KCDaemonUPnPJobResult result;
    KCDaemonUPnPDiscoveredIGD discovered = KCDaemonUPnPDiscovery::discoverIGD(client, gatewayAddress, true);
    // The diagnostics are kept even when discovery finds no session.
    result.diagnostics = std::move(discovered.diagnostics);
    if (!discovered.session) {
        result.code = discovered.code;
        return result;
    }
    KCUPnPIGDSession &session = *discovered.session;
    // The mapping points at the LAN address the session reports for this machine.
    const QByteArray internalClient = session.lanAddress();

    uint16_t port = externalPort;
    for (int tried = 1;; ++tried) {
        const auto add = [&](const QByteArray &protocol) {
            return session.addPortMapping(port, internalPort, internalClient, KCUPnPMappingDescription, protocol,
                kLeaseDuration);
        };
        int error = 0;
        QByteArray refusedProtocol;
        // Runs under the holders' lock: TCP first, then UDP. When UDP is refused, TCP is deleted
        // only if no other attempt holds the port, since that entry also serves them.
        // refusedProtocol records the protocol that was tried last, for the log.
        holders.add(port, attempt, [&](bool heldByOthers) {
            error = add(kTCP);
            refusedProtocol = kTCP;
            if (error == 0) {
                error = add(kUDP);
                refusedProtocol = kUDP;
                if (error != 0 && !heldByOthers)
                    session.deletePortMapping(port, kTCP);
            }
            return error == 0;
        });
        if (error != 0) {
            logRefusedAdd(refusedProtocol, error);
            // Only a conflict (718) retries; every other refusal ends the job at once with the
            // code from codeForRefusedAdd.
            if (error != kConflictInMappingEntry) {
                result.code = codeForRefusedAdd(error);
                return result;
            }
            result.conflictedPorts.append(port);
            // For example, four conflicts in a row leave four ports in conflictedPorts and end
            // with Invalid.
            if (tried == kMappingTries) {
                result.code = KCDNSServiceError::Invalid;
                return result;
            }
            port = randomExternalPort();
            continue;
        }

        // The port is now held; its mapping is reported as made only when the public address is
        // usable.
        const PublicAddress address = publicAddress(session);
        result.code = address.code;
        result.externalAddress = address.address;
        if (address.code == KCDNSServiceError::NoError)
            result.externalPort = port;
        else
            holders.release(port, attempt, [&] { deleteBoth(session, port); });
        return result;
    }
}

KCDaemonUPnPJobResult verificationJob(KCUPnPIGDClient &client, uint32_t gatewayAddress, uint16_t externalPort)
{
    KCDaemonUPnPJobResult result;
    // Collects no diagnostics, unlike mapping.
    KCDaemonUPnPDiscoveredIGD discovered = KCDaemonUPnPDiscovery::discoverIGD(client, gatewayAddress, false);
    if (!discovered.session) {
        result.code = discovered.code;
        return result;
    }
    KCUPnPIGDSession &session = *discovered.session;
    const bool tcpPresent = session.getSpecificPortMappingEntry(externalPort, kTCP) == 0;
    const bool udpPresent = session.getSpecificPortMappingEntry(externalPort, kUDP) == 0;
    // A missing TCP or UDP entry is reported as NATPortMappingUnsupported.
    if (!tcpPresent || !udpPresent) {
        result.code = KCDNSServiceError::NATPortMappingUnsupported;
        return result;
    }
    const PublicAddress address = publicAddress(session);
    result.code = address.code;
    result.externalAddress = address.address;
    if (address.code == KCDNSServiceError::NoError)
        result.externalPort = externalPort;
    return result;
}

void removalJob(KCUPnPIGDClient &client, uint32_t gatewayAddress, uint16_t externalPort,
    KCDaemonUPnPPortHolders &holders, uint64_t attempt)
{
    // Discovery runs outside the holders' lock; the release runs even when discovery failed, so
    // the hold is still dropped, with the deletion skipped.
    KCDaemonUPnPDiscoveredIGD discovered = KCDaemonUPnPDiscovery::discoverIGD(client, gatewayAddress, false);
    const bool lastHolder = holders.release(externalPort, attempt, [&] {
        if (discovered.session)
            deleteBoth(*discovered.session, externalPort);
    });
    // Three outcomes: another attempt keeps the mapping, the mapping was deleted, or no gateway
    // was found to delete it from.
    if (!lastHolder)
        qCInfo(lcKC).noquote() << QStringLiteral("Keeping the UPnP mapping of port %1, which another attempt holds").arg(externalPort);
    else if (discovered.session)
        qCInfo(lcKC).noquote() << QStringLiteral("Removed the UPnP mapping of port %1").arg(externalPort);
    else
        qCInfo(lcKC).noquote() << QStringLiteral("Cannot remove the UPnP mapping of port %1: no gateway found").arg(externalPort);
}

std::optional<QVariantMap> diagnosticsJob(KCUPnPIGDClient &client, uint32_t gatewayAddress)
{
    // Discovery only; the session it opens is discarded.
    return KCDaemonUPnPDiscovery::discoverIGD(client, gatewayAddress, true).diagnostics;
}

} // namespace KCDaemonUPnPJobs
