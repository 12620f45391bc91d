// The daemon left alone with one mapped account: how often it wakes up, and how much memory it
// holds at the end.

#include "KCBenchStatistics.h"
#include "KCDaemonBench.h"
#include "KCProcessFigures.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

namespace KCDaemonBench {
namespace {

// The daemon counts as settled once it printed nothing for this long after its first update.
constexpr int QuietMilliseconds = 5000;
// After 24 quiet windows of 5000 ms without silence, the loop stops waiting and measurement starts
// anyway.
constexpr int SettleLimitMilliseconds = 120000;

// Both kinds of switch across all threads are summed into one wake-up count.
quint64 total(const std::vector<KCProcessFigures::ThreadSwitches> &threads)
{
    quint64 sum = 0;
    for (const auto &thread : threads)
        sum += thread.voluntary + thread.involuntary;
    return sum;
}

// Divides by 1024 and shows two decimals, e.g. 10240 gives "10.00"; a figure that could not be
// read prints "n/a".
QString kib(std::optional<qint64> value)
{
    return value ? QString::number(double(*value) / 1024.0, 'f', 2) : QStringLiteral("n/a");
}

// What each kind of mapping adds up to, so the table says where the memory goes.
QString groupOf(const QString &name)
{
    // The tests run in order and the first match wins; names that match none fall into the last
    // group.
    if (name.contains(QLatin1String("libQt6")) || name.contains(QLatin1String("/qt6/plugins/")))
        return QStringLiteral("Qt libraries and plugins");
    if (name.contains(QLatin1String("libcrypto")) || name.contains(QLatin1String("libssl")))
        return QStringLiteral("OpenSSL (TLS to the account service)");
    if (name.contains(QLatin1String("libicu")))
        return QStringLiteral("ICU (Qt's text and locale support)");
    if (name.contains(QLatin1String("libc.so")) || name.contains(QLatin1String("libstdc++")) || name.contains(QLatin1String("libm.so"))
        || name.contains(QLatin1String("libgcc_s")) || name.contains(QLatin1String("ld-linux")))
        return QStringLiteral("C and C++ runtime");
    if (name == QLatin1String("[heap]") || name == QLatin1String("[anonymous]") || name == QLatin1String("[stack]"))
        return QStringLiteral("heap, stacks and other anonymous memory");
    if (name.contains(QLatin1String("com.fendrel.kovra.connect")))
        return QStringLiteral("the daemon's executable");
    return QStringLiteral("other libraries and files");
}

// Sums the per-mapping figures into named groups, prints them by Rss from largest down, then
// prints the first twelve mappings in the order memoryByMapping returned them, each by its last
// path component.
void printMemoryBreakdown(qint64 pid)
{
    const std::vector<KCProcessFigures::Mapping> mappings = KCProcessFigures::memoryByMapping(pid);
    std::map<QString, KCProcessFigures::Mapping> groups;
    for (const auto &mapping : mappings) {
        // operator[] value-initialises a group the first time its name appears; the map keeps one
        // entry per group name.
        KCProcessFigures::Mapping &group = groups[groupOf(mapping.name)];
        group.name = groupOf(mapping.name);
        group.rss += mapping.rss;
        group.pss += mapping.pss;
        group.privateDirty += mapping.privateDirty;
    }
    std::vector<KCProcessFigures::Mapping> sorted;
    for (const auto &[name, group] : groups)
        sorted.push_back(group);
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.rss > b.rss; });
    std::printf("  Resident memory by what is mapped, KiB (Private_Dirty: pages only this process wrote)\n");
    std::printf("    %-48s %8s %8s %8s\n", "", "Rss", "Pss", "Pr.Dirty");
    for (const auto &group : sorted)
        std::printf("    %-48s %8lld %8lld %8lld\n", qPrintable(group.name), qlonglong(group.rss), qlonglong(group.pss),
                    qlonglong(group.privateDirty));
    std::printf("  The largest mappings, KiB\n");
    for (std::size_t i = 0; i < mappings.size() && i < 12; ++i)
        std::printf("    %-48s %8lld %8lld %8lld\n", qPrintable(mappings[i].name.section(QLatin1Char('/'), -1)), qlonglong(mappings[i].rss),
                    qlonglong(mappings[i].pss), qlonglong(mappings[i].privateDirty));
}

} // namespace

// Starts the daemon, waits for its mapping and its update, then for it to settle, and samples
// wake-ups once a minute. It prints the table and appends two summary lines, returning 1 at the
// first failure and 0 otherwise.
int idle(const KCRouterLab &lab, const Options &options)
{
    World world;
    QString error;
    // A failed start and a mapping not seen within waitForMapped's default 60000 ms are both
    // reported with the daemon's output.
    if (!world.start(&error) || !world.waitForMapped()) {
        std::fprintf(stderr, "the daemon did not map a port: %s %s\n", qPrintable(error), qPrintable(world.fixture.daemon().standardError()));
        return 1;
    }
    KCDaemonProcess &daemon = world.fixture.daemon();
    // After the mapping come the update and, in the background, the router's description; the
    // idle time starts once all of that is done and the daemon has gone quiet.
    if (!daemon.waitForStandardError(QStringLiteral("Update sent: "))) {
        std::fprintf(stderr, "the service was not told: %s\n", qPrintable(daemon.standardError()));
        return 1;
    }
    // The loop ends at the first window in which the output did not grow. For example, a line at 3
    // s and then silence ends it after the second window, about 10 s.
    qsizetype printed = daemon.standardError().size();
    for (int waited = 0; waited < SettleLimitMilliseconds; waited += QuietMilliseconds) {
        // Reads whatever it prints for that long (a text it never prints).
        daemon.waitForStandardError(QStringLiteral("\x01never printed"), QuietMilliseconds);
        if (daemon.standardError().size() == printed)
            break;
        printed = daemon.standardError().size();
    }

    // Memory is read once here and once at the end; the start figures appear in brackets.
    const qint64 pid = daemon.processId();
    const std::optional<KCProcessFigures::Memory> startMemory = KCProcessFigures::memory(pid);
    const auto start = KCProcessFigures::threadSwitches(pid);
    std::vector<double> perMinute;
    auto previous = start;
    // main forces minutes to at least 1, so perMinute is never empty for maximum() and the
    // division at 631 never divides by zero.
    for (int minute = 1; minute <= options.minutes; ++minute) {
        // A plain sleep: nothing in this process or on the bus touches the daemon meanwhile.
        std::this_thread::sleep_for(std::chrono::minutes(1));
        const auto now = KCProcessFigures::threadSwitches(pid);
        // Each minute's figure is the difference between consecutive samples, so a busy minute
        // stands out even when the total stays low.
        perMinute.push_back(double(total(KCProcessFigures::switchesBetween(previous, now))));
        previous = now;
    }
    // Spans the whole idle time, from the first sample to the last, and gives the per-thread
    // lines.
    const auto window = KCProcessFigures::switchesBetween(start, previous);
    const std::optional<KCProcessFigures::Memory> memory = KCProcessFigures::memory(pid);
    // Only the text printed after settling counts as printed while idle; its newlines are counted
    // at 639.
    const QString printedWhileIdle = daemon.standardError().mid(printed);
    // When either memory read failed, the run fails after the whole idle time has already passed.
    if (!memory || !startMemory) {
        std::fprintf(stderr, "cannot read /proc/%lld\n", qlonglong(pid));
        return 1;
    }

    // For example, 30 switches over 10 minutes gives 3.00 per minute, against the goal of 2.
    const double wakeUps = double(total(window)) / options.minutes;
    std::printf("\nIdle with one mapped account (profile %s, mapped through %s): %d minutes\n", qPrintable(lab.profile()),
                qPrintable(daemon.standardError().section(World::MappedLine, 1).section(QLatin1Char(' '), 0, 0)), options.minutes);
    std::printf("  Wake-ups: context switches of all its threads (voluntary + involuntary, /proc/PID/task/*/status)\n");
    std::printf("    %-48s %8.2f   goal 2\n", "per minute, over the whole time", wakeUps);
    std::printf("    %-48s %8.0f\n", "in the busiest minute", KCBenchStatistics::maximum(perMinute));
    for (const auto &thread : window)
        std::printf("    thread %-41s %8llu voluntary %llu involuntary\n", qPrintable(thread.name), thread.voluntary, thread.involuntary);
    std::printf("    %-48s %8s\n", "log lines printed while idle", qPrintable(QString::number(printedWhileIdle.count(QLatin1Char('\n')))));
    std::printf("  Memory at the end, MiB (at the start of the idle time in brackets)\n");
    std::printf("    %-48s %8s (%s)   goal 12\n", "VmRSS", qPrintable(kib(memory->vmRss)), qPrintable(kib(startMemory->vmRss)));
    std::printf("    %-48s %8s\n", "  RssAnon (heap, stacks: the daemon's own)", qPrintable(kib(memory->rssAnon)));
    std::printf("    %-48s %8s\n", "  RssFile (executable and libraries)", qPrintable(kib(memory->rssFile)));
    std::printf("    %-48s %8s (%s)\n", "Pss (shared pages divided among their users)", qPrintable(kib(memory->pss)), qPrintable(kib(startMemory->pss)));
    std::printf("    %-48s %8s\n", "  Pss_Anon", qPrintable(kib(memory->pssAnon)));
    std::printf("    %-48s %8s\n", "  Pss_File", qPrintable(kib(memory->pssFile)));
    // Shown only when both the clean and the dirty figures were read, else "n/a".
    std::printf("    %-48s %8s\n", "Private (clean + dirty: the daemon's alone)",
                qPrintable(kib(memory->privateClean && memory->privateDirty ? std::optional<qint64>(*memory->privateClean + *memory->privateDirty) : std::nullopt)));
    printMemoryBreakdown(pid);
    std::fflush(stdout);

    // The number of minutes is the sample count, the mean wake-ups fill the median column and the
    // busiest minute is the spread.
    appendSummary(options, QStringLiteral("wake-ups per idle minute"), lab.profile(), options.minutes, wakeUps, QStringLiteral("max/min"),
                  KCBenchStatistics::maximum(perMinute), 2, QString());
    // A single sample: VmRSS divided by 1024, with Pss as the spread (0 when unread) and a goal of
    // 12.
    appendSummary(options, QStringLiteral("VmRSS after idle"), lab.profile(), 1, double(memory->vmRss) / 1024.0, QStringLiteral("Pss"),
                  double(memory->pss.value_or(0)) / 1024.0, 12, QStringLiteral("MiB"));
    return 0;
}

} // namespace KCDaemonBench
