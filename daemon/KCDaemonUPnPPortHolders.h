#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>

// Which of the daemon's UPnP attempts hold each public port on the router. Each port mapper does
// its UPnP work on a worker thread of its own, and mappers follow one another on one port: a
// refresh closes the old mapper and its successor asks for the same preferred port, and accounts
// share the machine's port. So an older attempt's removal and a newer attempt's mapping of one
// port can reach the router in either order, and a removal that came last would take away the
// mapping the newer attempt reports as made. Here adds and deletions of ports happen one at a
// time (each a few requests to the router; the discoveries before them run outside), and a
// port's mappings are deleted only when the last attempt holding them lets go. Shared by every
// mapper of a factory; any thread.
class KCDaemonUPnPPortHolders {
public:
    // A number for a new attempt, told apart from every other.
    uint64_t newAttempt() { return ++_lastAttempt; }

    // Runs addMappings, which adds the port's mappings on the router, while no other add or
    // deletion runs; it learns whether other attempts hold the port (so that it never deletes what
    // they hold when it backs out half-way) and returns whether it added. When it did, the attempt
    // holds the port. Returns what addMappings returned.
    bool add(uint16_t externalPort, uint64_t attempt, const std::function<bool(bool heldByOthers)> &addMappings);

    // The attempt lets go of the port. When no other attempt holds it, runs removeMappings, which
    // deletes the port's mappings on the router, while no other add or deletion runs, and returns
    // true; returns false when the mappings stay for the attempts still holding them.
    bool release(uint16_t externalPort, uint64_t attempt, const std::function<void()> &removeMappings);

private:
    std::mutex _mutex;
    std::map<uint16_t, std::set<uint64_t>> _holders;
    std::atomic<uint64_t> _lastAttempt{0};
};
