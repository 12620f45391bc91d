#pragma once

#include <QString>

#include <optional>
#include <vector>

// What /proc says about a running process: its threads' context switches and its memory. Reading
// these files does not wake the process.
namespace KCProcessFigures {

// One thread's context switches since it started: voluntary ones (it blocked: slept, waited
// for input or a lock; each wake-up from sleep ends in one) and involuntary ones (the scheduler
// took the processor from it while it ran).
struct ThreadSwitches {
    qint64 tid = 0;
    QString name;
    quint64 voluntary = 0;
    quint64 involuntary = 0;
};
// Every thread of the process, from /proc/PID/task/*/status.
std::vector<ThreadSwitches> threadSwitches(qint64 pid);

// Context switches between two readings of the same process, thread by thread: a thread that
// started in between counts from zero; one that ended in between is missing from `after` and
// its switches are lost.
std::vector<ThreadSwitches> switchesBetween(const std::vector<ThreadSwitches> &before,
                                            const std::vector<ThreadSwitches> &after);

// In KiB. Resident (VmRSS, RssAnon, RssFile) from /proc/PID/status; proportional (Pss: shared
// pages divided among the processes that map them) and private from /proc/PID/smaps_rollup.
struct Memory {
    qint64 vmRss = 0;
    qint64 rssAnon = 0;
    qint64 rssFile = 0;
    std::optional<qint64> pss;
    std::optional<qint64> pssAnon;
    std::optional<qint64> pssFile;
    std::optional<qint64> privateClean;
    std::optional<qint64> privateDirty;
};
std::optional<Memory> memory(qint64 pid);

// Resident memory by what is mapped, from /proc/PID/smaps, largest first: each file by its name,
// "[heap]", "[stack]", and "[anonymous]" for the rest (thread stacks, allocator arenas).
struct Mapping {
    QString name;
    qint64 rss = 0;
    qint64 pss = 0;
    qint64 privateDirty = 0;
};
std::vector<Mapping> memoryByMapping(qint64 pid);

} // namespace KCProcessFigures
