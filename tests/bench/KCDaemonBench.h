#pragma once

#include "KCDaemonOnPrivateBus.h"
#include "KCRouterLab.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <optional>

// The daemon benchmarks (kc_daemon_bench): programs that print figures, never tests. Each runs
// inside the router lab's client (see run-benchmarks) and prints its own section; with a summary
// file it also appends one line a figure for run-benchmarks' final table.
namespace KCDaemonBench {

struct Options {
    int runs = 10;
    double goal = 0;
    int minutes = 10;
    int calls = 1000;
    QString summaryFile;
};

// One line of the final table, tab-separated: figure, where, samples, median, the name and value
// of the spread shown beside it (max, p99, ...), the goal and the unit. The goal is the most a
// median may be.
void appendSummary(const Options &options, const QString &figure, const QString &where, qsizetype samples, double median,
                   const QString &spreadName, double spread, double goal, const QString &unit);

// The daemon executable in the lab's client, as a service manager would start it, with one
// account stored before the start: a private system bus and the fake account service beside it
// (KCDaemonOnPrivateBus). A shell it starts under prints a mark just before it becomes the
// daemon, so times are counted from the daemon's exec rather than from the fixture's launch
// (network namespace, mount namespace and shells, which a service manager does not need).
class World {
public:
    static const QString Account;
    static const QString ExecMark;
    static const QString MappedLine;

    // Starts everything and waits until the daemon listens; with the fake polkit on the bus
    // when asked (callers other than root need its yes), else without.
    bool start(QString *error, bool polkit = false);
    // Waits until the daemon says it mapped the screen-sharing port.
    bool waitForMapped(int timeoutMs = 60000);
    // When the daemon printed the text (its first occurrence), in ms since its exec, and since
    // the fixture launched it.
    std::optional<double> millisecondsSinceExec(const QString &text);
    std::optional<double> millisecondsSinceLaunch(const QString &text);
    double millisecondsSinceExecNow();

    // A connection of this process to the world's bus, for bare calls.
    QDBusConnection &bus() { return m_bus; }
    // The daemon's status through a bare blocking call of getSettings on bus(); none on failure.
    std::optional<QVariantMap> status();
    // Removes the account over the bus and waits until the router holds no mapping (not timed):
    // the next run starts on a router as this one found it.
    bool removeAccount(const KCRouterLab &lab, QString *error);

    KCDaemonOnPrivateBus fixture;

private:
    QDBusConnection m_bus{QString()};
};

int processStart(const Options &options);
int startup(const KCRouterLab &lab, const Options &options);
int idle(const KCRouterLab &lab, const Options &options);
int roundTrip(const KCRouterLab &lab, const Options &options);
// The client side of the round trip run as another user: prints "first MS" and "calls MS...".
int roundTripClient(const Options &options);

} // namespace KCDaemonBench
