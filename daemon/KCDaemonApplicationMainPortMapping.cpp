// The application object's port mappers: one per account, made again on every refresh, and what
// their results mean for the port-mapping status, the retries and the server update.

#include "KCDaemonApplicationMain.h"

#include "KCDNSServiceError.h"
#include "KCDaemonKeychainAccess.h"
#include "KCIPv4Address.h"
#include "KCLog.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Compared with the mapper's backend name: only for this backend does a successful mapping also
// collect the router discovery diagnostics.
const QString MiniUPnPcBackend = QStringLiteral("miniupnpc");
// Where the mapper keeps the public port it prefers, the one it had last.
const QString LastMappedPortKey = QStringLiteral("lastMappedPort");

// Retry delays in seconds: the first failure waits 30 and each later one doubles, capped at 300.
// The cap is already reached after four doublings (30 × 16 = 480), so the doubling limit only
// bounds the exponent passed to pow.
constexpr double FirstRetryDelaySeconds = 30;
constexpr double LongestRetryDelaySeconds = 300;
constexpr quint64 RetryDoublingsAtMost = 10;

} // namespace

bool KCDaemonApplicationMain::isAutomaticMode() const
{
    // Any stored value other than Automatic counts as manual mode.
    return _settings->manualMode() == qint64(KCPortMappingMode::Automatic);
}

// Every existing mapper is retired first. A new one is made only for an account whose password the
// keychain returns, so an account without a readable password is left unmapped.
void KCDaemonApplicationMain::refreshAllPortMappings()
{
    removeAllPortMappings();
    const QStringList accounts = KCDaemonKeychainAccessCopyAccountList(*_environment.keychain, *_environment.store);
    for (const QString &account : accounts) {
        if (KCDaemonKeychainAccessCopyPassword(*_environment.keychain, account))
            createPortMapping(account);
    }
}

void KCDaemonApplicationMain::removeAllPortMappings()
{
    // Every record goes, not only those of the accounts still stored: a mapper whose account
    // left the store by another path would otherwise hold its router mapping for ever.
    QStringList accounts;
    // The names are copied first because removePortMapping erases from _kcServices, which would
    // break a loop over the container itself.
    for (const auto &[account, service] : _kcServices)
        accounts.append(account);
    for (const QString &account : std::as_const(accounts))
        removePortMapping(account);
}

// Calls done exactly once: at once when nothing is retired, otherwise after the last retired
// mapper reports its removals finished. It is never called if the daemon is gone by then.
void KCDaemonApplicationMain::whenClosedPortMappersFinishRemovals(std::function<void()> done)
{
    if (_retiredPortMappers.empty()) {
        done();
        return;
    }
    // The mappers answer later, possibly after the daemon is gone.
    QPointer<KCDaemonApplicationMain> self(this);
    // Each answer decrements the shared count, and the one that reaches zero runs done. With three
    // retired mappers the count goes 3, 2, 1, 0, and the third answer calls done.
    auto remaining = std::make_shared<std::size_t>(_retiredPortMappers.size());
    auto shared = std::make_shared<std::function<void()>>(std::move(done));
    for (const auto &mapper : _retiredPortMappers) {
        mapper->whenRemovalsFinished([self, remaining, shared] {
            if (--*remaining == 0 && self)
                (*shared)();
        });
    }
}

void KCDaemonApplicationMain::removePortMapping(const QString &account)
{
    const auto found = _kcServices.find(account);
    if (found == _kcServices.end())
        return;
    // The mapper is taken out before the erase so that it outlives the record and can be closed
    // and retired.
    std::unique_ptr<KCDaemonPortMapper> mapper = found->second.takePortMapper();
    _kcServices.erase(found);
    retirePortMapper(std::move(mapper));
}

void KCDaemonApplicationMain::retirePortMapper(std::unique_ptr<KCDaemonPortMapper> mapper)
{
    if (!mapper)
        return;
    // Closed at once but kept alive in the retired list, since its removals may still be running.
    mapper->close();
    const bool firstRetired = _retiredPortMappers.empty();
    _retiredPortMappers.push_back(std::move(mapper));
    // Only the first retirement since the last clear queues a clear, so every mapper retired
    // before the event loop turns is released together.
    if (firstRetired)
        QMetaObject::invokeMethod(this, [this] { _retiredPortMappers.clear(); }, Qt::QueuedConnection);
}

void KCDaemonApplicationMain::createPortMapping(const QString &account)
{
    // The record starts with local port 0, which is what manual mode passes to the mapper.
    KCDaemonKCService service;
    service.setStatus(KCDaemonStatusAccountDaemonInitializing);
    service.setUsername(account);
    service.setLocalPort(0);
    service.setPortMapper(_environment.portMapperFactory->createPortMapper(this));

    const quint16 localPort = _settings->useSSH() ? _systemInfo->sshListeningPort() : _systemInfo->vncListeningPort();
    // Automatic mode maps the SSH listening port when SSH is in use, and the VNC one otherwise.
    if (isAutomaticMode())
        service.setLocalPort(localPort);

    // A record replaced here takes its mapper with it: close it rather than leave it to chance.
    removePortMapping(account);
    // emplace never overwrites an existing key, so the removal above is what lets the new record
    // in.
    KCDaemonKCService &stored = _kcServices.emplace(account, std::move(service)).first->second;

    if (isAutomaticMode()) {
        qCInfo(lcKC).noquote() << QStringLiteral("Will map port: %1 for account %2 in auto mode").arg(QString::number(localPort), account);
        logServiceEvent(QStringLiteral("Applying port mapping for %1 to: %2 in auto mode").arg(account, QString::number(stored.localPort())));
    } else {
        qCInfo(lcKC).noquote() << QStringLiteral("Will fetch IP address in manual mode");
        logServiceEvent(QStringLiteral("Fetching external IP address (manual mode)"));
    }
    stored.portMapper()->tryMappingPort(stored.localPort());
}

double KCDaemonApplicationMain::nextPortMappingRetryDelay()
{
    // Attempt 0 gives 30 s, 1 gives 60, 2 gives 120, 3 gives 240, and from 4 on 300. The counter
    // grows on each call and is reset to zero by portMapping when a result is accepted.
    const quint64 doublings = std::min(_portMappingRetryAttempt, RetryDoublingsAtMost);
    const double delay = std::min(FirstRetryDelaySeconds * std::pow(2.0, double(doublings)), LongestRetryDelaySeconds);
    ++_portMappingRetryAttempt;
    return delay;
}

QString KCDaemonApplicationMain::humanReadableType(int32_t type)
{
    // A code with no known name reads, for example, "Unknown error: -7 (-7)".
    QString name = KCDNSServiceError::name(type);
    if (name.isEmpty())
        name = QStringLiteral("Unknown error: %1").arg(type);
    return QStringLiteral("%1 (%2)").arg(name).arg(type);
}

QString KCDaemonApplicationMain::statusForResult(int32_t result, uint16_t externalPort, uint32_t externalAddress) const
{
    // In manual mode the result code is ignored: only whether an external address came back
    // matters.
    if (!isAutomaticMode())
        return externalAddress != 0 ? KCDaemonStatusPortMappingUsingManualSetting : KCDaemonStatusPortMappingMissingPublicIP;

    switch (result) {
    case KCDNSServiceError::NoError:
        // NoError without a port is still a failure. With a port but a zero address, the public IP
        // is reported missing.
        if (externalPort == 0)
            return KCDaemonStatusPortMappingFailed;
        return externalAddress != 0 ? KCDaemonStatusPortMappingSuccessful : KCDaemonStatusPortMappingMissingPublicIP;
    case KCDNSServiceError::AlreadyRegistered:
        // With port 0 the status stays AlreadyRegistered, even though portMapping then falls back
        // to the stored port.
        return externalPort != 0 ? KCDaemonStatusPortMappingSuccessful : KCDaemonStatusPortMappingAlreadyRegistered;
    case KCDNSServiceError::Unknown:
        return KCDaemonStatusPortMappingUnknownError;
    case KCDNSServiceError::NATTraversal:
        return KCDaemonStatusNATTraversal;
    case KCDNSServiceError::DoubleNAT:
        return KCDaemonStatusPortMappingDoubleNAT;
    case KCDNSServiceError::ServiceNotRunning:
        return KCDaemonStatusPortMappingServiceNotRunning;
    case KCDNSServiceError::NATPortMappingUnsupported:
        return KCDaemonStatusPortMappingUnavailable;
    case KCDNSServiceError::NATPortMappingDisabled:
        return KCDaemonStatusPortMappingDisabledOnRouter;
    case KCDNSServiceError::NoRouter:
        return KCDaemonStatusNoRouter;
    case KCDNSServiceError::Timeout:
        return KCDaemonStatusPortMappingTimeout;
    default:
        return KCDaemonStatusPortMappingSystemError;
    }
}

KCDaemonKCService *KCDaemonApplicationMain::firstService()
{
    // The first record in container order. Its mapper supplies the external IP, ttl and router
    // diagnostics of the server update.
    return _kcServices.empty() ? nullptr : &_kcServices.begin()->second;
}

KCDaemonKCService *KCDaemonApplicationMain::serviceForPortMapper(const KCDaemonPortMapper *mapper)
{
    // Only accounts with a status entry are searched, so a mapper whose account has none gets no
    // status set.
    for (const QString &account : _accountStatus.keys()) {
        const auto found = _kcServices.find(account);
        if (found != _kcServices.end() && found->second.portMapper() == mapper)
            return &found->second;
    }
    return nullptr;
}

void KCDaemonApplicationMain::portMapping(KCDaemonPortMapper *mapper, int32_t statusChanged, uint16_t externalPort,
                                          uint32_t externalAddress, uint32_t interfaceIndex, uint32_t ttl)
{
    // A pending refresh is cancelled: this result either ends the retries or re-arms the timer
    // below with a new delay.
    _delayedRefreshTimer->stop();
    _interfaceIndex = interfaceIndex;
    // Kept for the server update's serviceLastErrorType field.
    _lastServiceErrorType = statusChanged;

    // The status is computed before the stored-port fallback, so it reflects what the router
    // actually returned.
    const QString status = statusForResult(statusChanged, externalPort, externalAddress);
    _portMappingStatus = status;
    // The router holds a mapping for this machine already; the port it gave last time is the one.
    if (isAutomaticMode() && statusChanged == KCDNSServiceError::AlreadyRegistered && externalPort == 0)
        externalPort = quint16(std::clamp<qint64>(_environment.store->integerForKey(LastMappedPortKey), 0, 65535));

    if (KCDaemonKCService *service = serviceForPortMapper(mapper))
        service->setStatus(status);
    _lastMappingStatus = status;

    const QString backend = mapper->portMappingBackendName();
    if (status == KCDaemonStatusPortMappingSuccessful && backend == MiniUPnPcBackend)
        collectUPNPIGDDiscoveryDiagnosticsIfNeededForPortMapper(mapper, true);

    // A non-zero port (including the stored one) or manual mode counts as done and resets the
    // backoff. Otherwise the third failure in a row, for example, waits 120 s.
    if (externalPort != 0 || !isAutomaticMode()) {
        _portMappingRetryAttempt = 0;
        logServiceEvent(QStringLiteral("Port %1 mapped using %2 to %3:%4 (%5), ttl: %6")
                            .arg(QString::number(mapper->internalPort()), backend, KCIPv4Address::toString(externalAddress),
                                 QString::number(externalPort), humanReadableType(statusChanged), QString::number(ttl)));
    } else {
        const double delay = nextPortMappingRetryDelay();
        logServiceEvent(QStringLiteral("Port mapping (%1) for port %2 failed with status %3 (ep: %4). Retrying in %5 seconds")
                            .arg(backend, QString::number(mapper->internalPort()), humanReadableType(statusChanged),
                                 QString::number(externalPort), QString::number(delay, 'f', 0)));
        // Seconds become milliseconds: 30 s starts a 30000 ms timer.
        _delayedRefreshTimer->start(std::chrono::milliseconds(qint64(delay * 1000)));
    }

    // The server update waits until this mapper and every stored record's mapper have stopped
    // working. Any mapper still busy leaves the update to a later result.
    if (mapper->isWorking())
        return;
    const bool anyWorking = std::any_of(_kcServices.begin(), _kcServices.end(), [](const auto &entry) {
        return entry.second.portMapper() && entry.second.portMapper()->isWorking();
    });
    if (!anyWorking)
        sendUpdateToServer();
}
