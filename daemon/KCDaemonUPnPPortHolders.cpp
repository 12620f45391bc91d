/*
 * Keeps, for each public port, the set of attempts that hold it, under one mutex that also wraps
 * the router calls passed in. As a result, an add and a release never interleave, for the same
 * port or for different ones.
 */
#include "KCDaemonUPnPPortHolders.h"

#include <algorithm>

bool KCDaemonUPnPPortHolders::add(uint16_t externalPort, uint64_t attempt,
    const std::function<bool(bool heldByOthers)> &addMappings)
{
    const std::lock_guard lock(_mutex);
    std::set<uint64_t> &holders = _holders[externalPort];
    const bool heldByOthers = std::any_of(holders.cbegin(), holders.cend(), [attempt](uint64_t other) { return other != attempt; });
    const bool added = addMappings(heldByOthers);
    if (added)
        holders.insert(attempt);
    else if (holders.empty())
        _holders.erase(externalPort);
    return added;
}

bool KCDaemonUPnPPortHolders::release(uint16_t externalPort, uint64_t attempt, const std::function<void()> &removeMappings)
{
    const std::lock_guard lock(_mutex);
    const auto found = _holders.find(externalPort);
    if (found != _holders.end()) {
        found->second.erase(attempt);
        if (!found->second.empty())
            return false;
        _holders.erase(found);
    }
    // A port absent from the map still runs removeMappings and returns true.
    removeMappings();
    return true;
}
