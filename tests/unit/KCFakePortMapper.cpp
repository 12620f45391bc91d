/*
 * Fake port mappers that record what the daemon asks of them and answer only when the test calls
 * report(), finishCollections() or finishRemovals(). The factory appends each mapper it makes to
 * live, and the destructor takes it out again and counts it, so a test can see which mappers the
 * daemon still holds. Removal waits are parked in the factory, so they can be completed after the
 * mapper that took them is gone.
 */
#include "KCFakePortMapper.h"

#include "KCIPv4Address.h"

KCFakePortMapper::KCFakePortMapper(KCDaemonPortMapperDelegate *delegate, KCFakePortMapperFactory *factory, const QString &backendName)
    : backend(backendName)
    , _delegate(delegate)
    , _factory(factory)
{
}

KCFakePortMapper::~KCFakePortMapper()
{
    _factory->live.removeAll(this);
    ++_factory->destroyedCount;
}

void KCFakePortMapper::tryMappingPort(uint16_t port)
{
    attempts.append(port);
    _internalPort = port;
    _working = true;
}

void KCFakePortMapper::close()
{
    ++closeCount;
    _working = false;
}

void KCFakePortMapper::whenRemovalsFinished(std::function<void()> completion)
{
    _factory->removalWaits.append(std::move(completion));
}

void KCFakePortMapper::collectUPNPIGDDiscoveryDiagnosticsWithCompletion(std::function<void(const QVariantMap &)> completion)
{
    ++collectionsAsked;
    _collections.append(std::move(completion));
}

void KCFakePortMapper::report(int32_t result, uint16_t externalPort, const QString &address, uint32_t ttl, uint32_t interfaceIndex)
{
    _externalPort = externalPort;
    // Empty text and text that parse() rejects both give 0.
    _externalAddress = address.isEmpty() ? 0 : KCIPv4Address::parse(address.toLatin1()).value_or(0);
    _ttl = ttl;
    _working = false;
    _delegate->portMapping(this, result, externalPort, _externalAddress, interfaceIndex, ttl);
}

void KCFakePortMapper::finishCollections(const QVariantMap &found)
{
    // Swapped out before the calls, so a completion that asks for another collection lands in the
    // fresh list and waits for the next finishCollections().
    const auto pending = std::exchange(_collections, {});
    for (const auto &completion : pending)
        completion(found);
}

void KCFakePortMapperFactory::finishRemovals()
{
    const auto waits = std::exchange(removalWaits, {});
    for (const auto &completion : waits)
        completion();
}

std::unique_ptr<KCDaemonPortMapper> KCFakePortMapperFactory::createPortMapper(KCDaemonPortMapperDelegate *delegate)
{
    auto mapper = std::make_unique<KCFakePortMapper>(delegate, this, backend);
    live.append(mapper.get());
    ++createdCount;
    return mapper;
}
