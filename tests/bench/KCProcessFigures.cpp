/*
 * Reads a process's figures from Linux /proc text files by pid. fields turns "Key: value unit"
 * lines into a hash of numbers. readFile returns an empty array when a file cannot be opened, so a
 * process or thread that has ended gives empty or missing figures instead of an error.
 * threadSwitches takes one snapshot per thread, and switchesBetween subtracts two snapshots,
 * matching threads by tid. memory joins status with smaps_rollup, and memoryByMapping sums smaps
 * entries by the name of what is mapped.
 */
#include "KCProcessFigures.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>

namespace KCProcessFigures {
namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file, for example one belonging to an exited thread, reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "Key:   1234 kB" lines of a /proc file, as numbers.
QHash<QByteArray, qint64> fields(const QByteArray &text)
{
    QHash<QByteArray, qint64> values;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no colon (index -1) and lines that start with one (an empty key).
        if (colon <= 0)
            continue;
        bool ok = false;
        // "VmRSS:   1234 kB" gives the key VmRSS and the value 1234. A line whose first word is
        // not a number, such as a name, fails the conversion and is left out.
        const qint64 value = line.mid(colon + 1).trimmed().split(' ').first().toLongLong(&ok);
        if (ok)
            values.insert(line.left(colon), value);
    }
    return values;
}

// Tells a missing key (nullopt) apart from a zero value, which QHash::value would merge.
std::optional<qint64> field(const QHash<QByteArray, qint64> &values, const char *key)
{
    const auto found = values.find(QByteArray(key));
    return found == values.end() ? std::nullopt : std::optional<qint64>(*found);
}

} // namespace

std::vector<ThreadSwitches> threadSwitches(qint64 pid)
{
    std::vector<ThreadSwitches> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // One directory for each thread, named by its tid.
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readFile(tasks.filePath(tid + QStringLiteral("/status")));
        if (status.isEmpty())
            continue; // ended while being read
        const QHash<QByteArray, qint64> values = fields(status);
        ThreadSwitches thread;
        thread.tid = tid.toLongLong();
        thread.name = QString::fromUtf8(readFile(tasks.filePath(tid + QStringLiteral("/comm")))).trimmed();
        // A missing key reads as 0.
        thread.voluntary = quint64(values.value("voluntary_ctxt_switches"));
        thread.involuntary = quint64(values.value("nonvoluntary_ctxt_switches"));
        threads.push_back(thread);
    }
    return threads;
}

std::vector<ThreadSwitches> switchesBetween(const std::vector<ThreadSwitches> &before, const std::vector<ThreadSwitches> &after)
{
    std::vector<ThreadSwitches> differences;
    // Taken by copy so after is left unchanged. A tid with no match in before keeps its full
    // counts.
    for (ThreadSwitches thread : after) {
        const auto earlier = std::find_if(before.begin(), before.end(), [&](const ThreadSwitches &t) { return t.tid == thread.tid; });
        if (earlier != before.end()) {
            thread.voluntary -= earlier->voluntary;
            thread.involuntary -= earlier->involuntary;
        }
        differences.push_back(thread);
    }
    return differences;
}

std::optional<Memory> memory(qint64 pid)
{
    const QHash<QByteArray, qint64> status = fields(readFile(QStringLiteral("/proc/%1/status").arg(pid)));
    // No VmRSS means the status file was empty or unreadable. If smaps_rollup cannot be read, all
    // five proportional and private figures stay nullopt while the resident ones are still filled.
    if (!status.contains("VmRSS"))
        return std::nullopt;
    Memory figures;
    figures.vmRss = status.value("VmRSS");
    figures.rssAnon = status.value("RssAnon");
    figures.rssFile = status.value("RssFile");
    const QHash<QByteArray, qint64> rollup = fields(readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)));
    figures.pss = field(rollup, "Pss");
    figures.pssAnon = field(rollup, "Pss_Anon");
    figures.pssFile = field(rollup, "Pss_File");
    figures.privateClean = field(rollup, "Private_Clean");
    figures.privateDirty = field(rollup, "Private_Dirty");
    return figures;
}

std::vector<Mapping> memoryByMapping(qint64 pid)
{
    QHash<QString, Mapping> byName;
    QString current;
    for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/smaps").arg(pid)).split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // A mapping's header: "START-END PERMS OFFSET DEV INODE [NAME]"; its fields follow.
        if (!words.first().endsWith(':') && words.first().contains('-')) {
            current = words.size() >= 6 ? QString::fromUtf8(words.mid(5).join(' ')) : QStringLiteral("[anonymous]");
            Mapping &mapping = byName[current];
            mapping.name = current;
            continue;
        }
        // Field lines before the first header, or lines without a value, are skipped.
        if (current.isEmpty() || words.size() < 2)
            continue;
        // The second word holds the size in kB, so "Rss:   8 kB" adds 8.
        const qint64 kib = words[1].toLongLong();
        if (words.first() == "Rss:")
            byName[current].rss += kib;
        else if (words.first() == "Pss:")
            byName[current].pss += kib;
        else if (words.first() == "Private_Dirty:")
            byName[current].privateDirty += kib;
    }
    // Entries with equal rss have no set order, since the hash order is arbitrary and std::sort is
    // not stable.
    std::vector<Mapping> mappings(byName.begin(), byName.end());
    std::sort(mappings.begin(), mappings.end(), [](const Mapping &a, const Mapping &b) { return a.rss > b.rss; });
    return mappings;
}

} // namespace KCProcessFigures
