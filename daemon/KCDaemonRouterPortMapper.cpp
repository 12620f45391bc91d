/*
 * Maps one local port through the router, first through the NAT port-mapping service and, when
 * that fails or gives an unusable answer, once per attempt through UPnP IGD jobs run on a worker
 * queue. tryMappingPort and close both raise a generation counter that is also handed to the
 * queue. Results from an older attempt are dropped when they arrive, and any mapping they made is
 * queued for removal. Every outcome ends in _gotResponse, which records port, address and lease,
 * remembers the public port in the store, and then tells the delegate. A UPnP mapping is rechecked
 * on a repeating timer, and a failed check restarts the attempt.
 */
#include "KCDaemonRouterPortMapper.h"

#include "KCDNSServiceError.h"
#include "KCDaemonUPnPQueue.h"
#include "KCLog.h"

namespace {

// Public ports are only reused or remembered inside this range. A stored 8080 or 50000 is
// discarded, and a new port is drawn instead.
constexpr uint16_t kFirstPreferredPort = 10000;
constexpr uint16_t kLastPreferredPort = 49151;
// A mapping to a privileged public port is not what anyone asked for: the router handed out a
// port we cannot tell a viewer to use alongside other services on it.
constexpr uint16_t kFirstUsablePublicPort = 1024;

// Takes qint64 so a raw stored integer is range-checked before it is narrowed. A stored 70000
// fails here instead of wrapping into a small uint16_t.
bool isPreferredPort(qint64 port)
{
    return port >= kFirstPreferredPort && port <= kLastPreferredPort;
}

} // namespace

const QString KCDaemonRouterPortMapper::natPmpPcpBackendName = QStringLiteral("natpmp-pcp");
const QString KCDaemonRouterPortMapper::miniupnpcBackendName = QStringLiteral("miniupnpc");
const QString KCDaemonRouterPortMapper::lastMappedPortKey = QStringLiteral("lastMappedPort");

KCDaemonRouterPortMapper::KCDaemonRouterPortMapper(KCDaemonPortMapperDelegate *delegate,
    KCNATPortMappingService &natService, std::shared_ptr<KCUPnPIGDClient> upnpClient, KCDefaultsStore &store,
    KCTimerSource &timers, GatewayProvider gateway, std::shared_ptr<KCDaemonUPnPPortHolders> portHolders)
    : _delegate(delegate)
    , _upnpQueue(std::make_shared<KCDaemonUPnPQueue>())
    , _portMappingBackendName(natPmpPcpBackendName)
    , _natService(natService)
    , _upnpClient(std::move(upnpClient))
    , _upnpPortHolders(std::move(portHolders))
    , _store(store)
    , _timers(timers)
    , _gateway(std::move(gateway))
{
    // Starts from the remembered port, or 0 when none is stored. Both the UPnP path and the
    // already-registered case read _externalPort before any response has arrived.
    _externalPort = storedExternalPort();
}

KCDaemonRouterPortMapper::~KCDaemonRouterPortMapper()
{
    close();
}

QString KCDaemonRouterPortMapper::portMappingBackendName() const
{
    // An empty name reads as the NAT-PMP/PCP backend.
    return _portMappingBackendName.isEmpty() ? natPmpPcpBackendName : _portMappingBackendName;
}

QVariantMap KCDaemonRouterPortMapper::upnpIGDDiscoveryDiagnostics() const
{
    return _upnpIGDDiscoveryDiagnostics.value_or(QVariantMap());
}

// Returns the stored port only when it is in the preferred range. Any other non-zero value is
// erased so it is not read again, and 0 means none.
uint16_t KCDaemonRouterPortMapper::storedExternalPort()
{
    const qint64 port = _store.integerForKey(lastMappedPortKey);
    if (isPreferredPort(port))
        return uint16_t(port);
    if (port != 0)
        _store.removeObject(lastMappedPortKey);
    return 0;
}

// Reuses the remembered port when there is one. Otherwise it stores the randomly drawn port at
// once, so later attempts ask for the same public port.
uint16_t KCDaemonRouterPortMapper::preferredExternalPort()
{
    if (const uint16_t stored = storedExternalPort())
        return stored;
    const uint16_t port = KCDaemonUPnPJobs::randomExternalPort();
    _store.setInteger(port, lastMappedPortKey);
    return port;
}

// Called for every response, failures included. A response with port 0 or a port outside the range
// clears the stored key, and the next attempt then draws a fresh port.
void KCDaemonRouterPortMapper::rememberExternalPort(uint16_t port)
{
    if (isPreferredPort(port))
        _store.setInteger(port, lastMappedPortKey);
    else
        _store.removeObject(lastMappedPortKey);
}

// The open UPnP mapping is queued for removal while _upnpMappingOpen and its port are still set,
// before they are cleared. Raising the generation makes results of earlier mapping and
// verification jobs stale. Resetting _triedUPnPThisCycle allows one UPnP fallback for this
// attempt.
void KCDaemonRouterPortMapper::tryMappingPort(uint16_t port)
{
    stopUPNPVerificationTimer();
    releaseService();
    queueRemovalOfOpenUPnPMapping();
    _upnpMappingOpen = false;
    _upnpMappedExternalPort = 0;
    _upnpIGDDiscoveryDiagnostics.reset();
    _closed = false;
    raiseGeneration();
    _triedUPnPThisCycle = false;
    _internalPort = port;
    _working = true;
    tryMappingPortAppleAPI(port);
}

// _closed is set before anything else, so any result still on its way takes the discard path and
// its mapping is removed. Removal of an open mapping is only queued here. whenRemovalsFinished
// reports when it is done.
void KCDaemonRouterPortMapper::close()
{
    _closed = true;
    raiseGeneration();
    stopUPNPVerificationTimer();
    releaseService();
    queueRemovalOfOpenUPnPMapping();
    _upnpMappingOpen = false;
    _upnpMappedExternalPort = 0;
    _working = false;
}

// Hands over the shared queue rather than this mapper, so the completion can run after the mapper
// is destroyed.
void KCDaemonRouterPortMapper::whenRemovalsFinished(std::function<void()> completion)
{
    KCDaemonUPnPQueue::whenDrained(_upnpQueue, std::move(completion));
}

// The queue receives the same counter along with each generation-tied job.
void KCDaemonRouterPortMapper::raiseGeneration()
{
    ++_mappingGeneration;
    _upnpQueue->setGeneration(_mappingGeneration);
}

void KCDaemonRouterPortMapper::releaseService()
{
    _service.reset();
}

// With port 0 no protocols or external port are set, so the request only learns the public
// address. The callback sends usable responses to _gotResponse and everything else to the UPnP
// fallback.
void KCDaemonRouterPortMapper::tryMappingPortAppleAPI(uint16_t port)
{
    releaseService();
    _working = true;
    _internalPort = port;
    _portMappingBackendName = natPmpPcpBackendName;

    KCNATPortMappingParameters parameters;
    parameters.flags = 0;
    parameters.interfaceIndex = 0;
    if (port != 0) {
        parameters.protocols = KCNATProtocol::TCP | KCNATProtocol::UDP;
        parameters.externalPort = preferredExternalPort();
    }
    parameters.internalPort = port;
    parameters.ttl = 0;

    KCNATPortMappingService::Creation creation = _natService.createPortMapping(parameters,
        [this](const DNSServiceNATResponse &response) {
            if (responseIsSuccessful(response))
                _gotResponse(response);
            else
                fallbackToUPnPAfterResponse(response);
        });
    // Success needs both NoError and a request handle. A NoError result without a handle is
    // treated as Unknown.
    if (creation.errorCode == KCDNSServiceError::NoError && creation.request) {
        _service = std::move(creation.request);
        return;
    }
    const int32_t error = creation.errorCode != KCDNSServiceError::NoError ? creation.errorCode
                                                                           : KCDNSServiceError::Unknown;
    qCWarning(lcKC).noquote() << QStringLiteral("Port mapping attempt failed with error %1").arg(error);
    // The service already holds a mapping of this port for us: what we last learnt still stands.
    const bool alreadyRegistered = error == KCDNSServiceError::AlreadyRegistered;
    // AlreadyRegistered passes on the last known port and address, while any other error passes
    // zeros. The fallback may still try UPnP before the delegate hears of it.
    fallbackToUPnPAfterResponse(responseWithStatus(error, alreadyRegistered ? _externalPort : 0,
        alreadyRegistered ? _externalAddress : 0, 0));
}

// A public address is always required. With a non-zero local port the public port must also be at
// least 1024, so a mapping to port 80 counts as a failure. With local port 0, only the address
// matters.
bool KCDaemonRouterPortMapper::responseIsSuccessful(const DNSServiceNATResponse &response) const
{
    return response.errorCode == KCDNSServiceError::NoError && response.externalAddress != 0
        && (_internalPort == 0 || response.externalPort >= kFirstUsablePublicPort);
}

void KCDaemonRouterPortMapper::fallbackToUPnPAfterResponse(const DNSServiceNATResponse &response)
{
    // Reports straight to the delegate when closed, when UPnP was already tried in this attempt,
    // or when only address discovery (port 0) was asked for. This limits each tryMappingPort to a
    // single fallback.
    if (_closed || _triedUPnPThisCycle || _internalPort == 0) {
        _gotResponse(response);
        return;
    }
    _triedUPnPThisCycle = true;
    releaseService();
    qCInfo(lcKC).noquote()
        << QStringLiteral("Port mapping attempt failed with Apple API status %1. Falling back to miniupnpc.")
               .arg(response.errorCode);
    tryMappingPortUsingUPNP(_internalPort);
}

void KCDaemonRouterPortMapper::_gotResponse(const DNSServiceNATResponse &response)
{
    // Runs for failures too, so a failed response overwrites the known port and address with
    // whatever it carries, often 0.
    _working = false;
    _externalPort = response.externalPort;
    _externalAddress = response.externalAddress;
    _ttl = response.ttl;
    rememberExternalPort(response.externalPort);
    // Last: the delegate may destroy the mapper.
    _delegate->portMapping(this, response.errorCode, response.externalPort, response.externalAddress,
        response.interfaceIndex, response.ttl);
}

DNSServiceNATResponse KCDaemonRouterPortMapper::responseWithStatus(int32_t status, uint16_t externalPort,
    uint32_t externalAddress, uint32_t ttl) const
{
    DNSServiceNATResponse response;
    response.errorCode = status;
    response.externalAddress = externalAddress;
    response.internalPort = _internalPort;
    response.externalPort = externalPort;
    response.ttl = ttl;
    return response;
}

// UPnP IGD control. The jobs run on the worker thread and see nothing of the mapper but values
// copied when they were queued; what they learn comes back to the main thread, where a weak
// reference tells whether the mapper is still there to take it.

namespace {

void queueRemoval(KCDaemonUPnPQueue &queue, std::shared_ptr<KCUPnPIGDClient> client,
    std::shared_ptr<KCDaemonUPnPPortHolders> holders, uint32_t gateway, uint16_t externalPort, uint64_t attempt)
{
    queue.async([client = std::move(client), holders = std::move(holders), gateway, externalPort, attempt] {
        KCDaemonUPnPJobs::removalJob(*client, gateway, externalPort, *holders, attempt);
    });
}

} // namespace

uint32_t KCDaemonRouterPortMapper::currentGateway() const
{
    return _gateway ? _gateway() : 0;
}

void KCDaemonRouterPortMapper::queueRemovalOfOpenUPnPMapping()
{
    if (_upnpMappingOpen && _upnpMappedExternalPort != 0)
        queueRemoval(*_upnpQueue, _upnpClient, _upnpPortHolders, currentGateway(), _upnpMappedExternalPort, _upnpMappedAttempt);
}

void KCDaemonRouterPortMapper::tryMappingPortUsingUPNP(uint16_t port)
{
    _working = true;
    _internalPort = port;
    _portMappingBackendName = miniupnpcBackendName;
    // Keeps the current public port when it is in range, so a renewed attempt asks the router for
    // the same one. Otherwise it uses the stored port or a new random one.
    const uint16_t externalPort = isPreferredPort(_externalPort) ? _externalPort : preferredExternalPort();
    const uint64_t generation = _mappingGeneration;
    const uint32_t gateway = currentGateway();
    // Each UPnP attempt gets its own id from the shared holders. The removal of the mapping it
    // makes carries that id.
    const uint64_t attempt = _upnpPortHolders->newAttempt();
    // The worker job receives a raw pointer together with a weak reference. The pointer is only
    // used on the main thread, after checking that the weak reference has not expired.
    const std::weak_ptr<Liveness> alive = _liveness;
    KCDaemonRouterPortMapper *const mapper = this;
    // The job holds the queue so that a result arriving after the mapper is gone can still queue
    // the removal of the mapping it made.
    _upnpQueue->async(generation,
        [mapper, alive, client = _upnpClient, holders = _upnpPortHolders, queue = _upnpQueue, gateway, port,
            externalPort, generation, attempt] {
            const KCDaemonUPnPJobResult result =
                KCDaemonUPnPJobs::mappingJob(*client, gateway, port, externalPort, *holders, attempt);
            KCDaemonUPnPQueue::toMainThread([mapper, alive, client, holders, queue, gateway, generation, attempt, result] {
                // When the mapper is alive, applyMappingResult decides what to do. When it is
                // gone, a successful mapping is removed through the captured queue, because
                // nothing else knows about it.
                if (!alive.expired())
                    mapper->applyMappingResult(generation, gateway, attempt, result);
                else if (result.code == KCDNSServiceError::NoError && result.externalPort != 0)
                    queueRemoval(*queue, client, holders, gateway, result.externalPort, attempt);
            });
        });
}

void KCDaemonRouterPortMapper::applyMappingResult(uint64_t generation, uint32_t gateway, uint64_t attempt,
    const KCDaemonUPnPJobResult &result)
{
    // Runs before the staleness check, so even a discarded result clears a stored port the router
    // reported as taken.
    forgetConflictedPorts(result.conflictedPorts);
    // A mapping exists only with NoError and a non-zero public port. That is also when a stale
    // result needs a removal.
    const bool mapped = result.code == KCDNSServiceError::NoError && result.externalPort != 0;
    if (_closed || generation != _mappingGeneration) {
        // Nobody will hear of this mapping, so nobody would ever remove it: do it now, on the
        // router it was made on.
        if (mapped)
            queueRemoval(*_upnpQueue, _upnpClient, _upnpPortHolders, gateway, result.externalPort, attempt);
        return;
    }
    // Diagnostics are kept only from the current attempt.
    _upnpIGDDiscoveryDiagnostics = result.diagnostics;
    if (mapped) {
        _upnpMappingOpen = true;
        _upnpMappedExternalPort = result.externalPort;
        _upnpMappedAttempt = attempt;
        startUPNPVerificationTimer();
    }
    // UPnP results carry no lease here, so ttl is reported as 0.
    _gotResponse(responseWithStatus(result.code, result.externalPort, result.externalAddress, 0));
}

void KCDaemonRouterPortMapper::forgetConflictedPorts(const QList<uint16_t> &ports)
{
    // Clears the stored port only when the router named it. For example, stored 12345 with 12345
    // reported in use is erased, and the next attempt draws a new port.
    const qint64 stored = _store.integerForKey(lastMappedPortKey);
    if (stored != 0 && ports.contains(stored))
        _store.removeObject(lastMappedPortKey);
}

// The timer captures the generation and port current at start. tryMappingPort and close stop it,
// and each verification result is checked against the generation again.
void KCDaemonRouterPortMapper::startUPNPVerificationTimer()
{
    stopUPNPVerificationTimer();
    const uint64_t generation = _mappingGeneration;
    const uint16_t externalPort = _upnpMappedExternalPort;
    _upnpVerifyTimer = _timers.createTimer(KCTimerKind::Repeating,
        [this, generation, externalPort] { queueVerification(generation, externalPort); });
    _upnpVerifyTimer->start(upnpVerificationInterval);
}

void KCDaemonRouterPortMapper::stopUPNPVerificationTimer()
{
    _upnpVerifyTimer.reset();
}

void KCDaemonRouterPortMapper::queueVerification(uint64_t generation, uint16_t externalPort)
{
    const uint32_t gateway = currentGateway();
    const std::weak_ptr<Liveness> alive = _liveness;
    KCDaemonRouterPortMapper *const mapper = this;
    // Verification jobs are tied to the generation like mapping jobs. The main-thread hop only
    // applies a result while the mapper is alive.
    _upnpQueue->async(generation, [mapper, alive, client = _upnpClient, gateway, externalPort, generation] {
        const KCDaemonUPnPJobResult result = KCDaemonUPnPJobs::verificationJob(*client, gateway, externalPort);
        KCDaemonUPnPQueue::toMainThread([mapper, alive, generation, result] {
            if (!alive.expired())
                mapper->applyVerificationResult(generation, result);
        });
    });
}

void KCDaemonRouterPortMapper::applyVerificationResult(uint64_t generation, const KCDaemonUPnPJobResult &result)
{
    forgetConflictedPorts(result.conflictedPorts);
    // Stale results, results after close, and results without an open mapping are ignored, apart
    // from forgetting conflicted ports.
    if (_closed || generation != _mappingGeneration || !_upnpMappingOpen)
        return;
    switch (result.code) {
    case KCDNSServiceError::NoError:
        // Only a new, non-zero public address is reported. An unchanged address stays silent, so
        // the delegate is not called on every tick.
        if (result.externalAddress != 0 && result.externalAddress != _externalAddress)
            _gotResponse(responseWithStatus(KCDNSServiceError::NoError, _upnpMappedExternalPort, result.externalAddress, 0));
        return;
    case KCDNSServiceError::DoubleNAT:
        // The mapping is still in place; the next check may find a public address again.
        _gotResponse(responseWithStatus(KCDNSServiceError::DoubleNAT, 0, result.externalAddress, 0));
        return;
    // Any other status restarts the whole attempt with the same local port. tryMappingPort stops
    // this timer, queues removal of the current mapping, and starts again with the NAT service.
    default:
        qCWarning(lcKC).noquote()
            << QStringLiteral("miniupnpc mapping verification failed with status %1. Restarting port mapping.")
                   .arg(result.code);
        tryMappingPort(_internalPort);
        return;
    }
}

void KCDaemonRouterPortMapper::collectUPNPIGDDiscoveryDiagnosticsWithCompletion(
    std::function<void(const QVariantMap &)> completion)
{
    // Cached non-empty diagnostics are delivered within this call. Otherwise the completion runs
    // later on the main thread.
    if (_upnpIGDDiscoveryDiagnostics && !_upnpIGDDiscoveryDiagnostics->isEmpty()) {
        if (completion)
            completion(*_upnpIGDDiscoveryDiagnostics);
        return;
    }
    const uint32_t gateway = currentGateway();
    const std::weak_ptr<Liveness> alive = _liveness;
    KCDaemonRouterPortMapper *const mapper = this;
    // Not tied to the attempt: the caller hears back even when the mapper has moved on or is gone.
    // The completion moves on to the main thread, so whatever it holds is let go of there.
    _upnpQueue->async([mapper, alive, client = _upnpClient, gateway, completion = std::move(completion)]() mutable {
        const std::optional<QVariantMap> diagnostics = KCDaemonUPnPJobs::diagnosticsJob(*client, gateway);
        KCDaemonUPnPQueue::toMainThread([mapper, alive, diagnostics, completion = std::move(completion)] {
            // Only non-empty diagnostics are cached, and only while the mapper is alive. The
            // caller gets an empty map when the job found none.
            if (!alive.expired() && diagnostics && !diagnostics->isEmpty())
                mapper->_upnpIGDDiscoveryDiagnostics = diagnostics;
            if (completion)
                completion(diagnostics.value_or(QVariantMap()));
        });
    });
}
