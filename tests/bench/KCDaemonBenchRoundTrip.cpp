// The round trip of getSettings over the bus, from a client on the daemon's bus: through the
// applications' own client library, and as a bare blocking call.

#include "KCBenchStatistics.h"
#include "KCDaemonBench.h"
#include "KCRecordingHelperToolClient.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace KCDaemonBench {
namespace {

// Times `calls` successful calls, in ms; none when one failed.
std::optional<std::vector<double>> timeCalls(int calls, const std::function<bool()> &call)
{
    std::vector<double> milliseconds;
    milliseconds.reserve(std::size_t(calls));
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!call())
            return std::nullopt;
        milliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return milliseconds;
}

void printRow(const char *label, const std::vector<double> &values)
{
    std::printf("  %-54s %9.3f %9.3f %9.3f\n", label, KCBenchStatistics::median(values), KCBenchStatistics::percentile(values, 99),
                KCBenchStatistics::maximum(values));
}

} // namespace

int roundTrip(const KCRouterLab &lab, const Options &options)
{
    World world;
    QString error;
    if (!world.start(&error) || !world.waitForMapped() || !world.fixture.daemon().waitForStandardError(QStringLiteral("Update sent: "))) {
        std::fprintf(stderr, "the daemon did not map a port: %s %s\n", qPrintable(error), qPrintable(world.fixture.daemon().standardError()));
        return 1;
    }

    // The first call opens the connection and makes the client the daemon's connected client.
    KCRecordingHelperToolClient client;
    QElapsedTimer clock;
    clock.start();
    if (!client.getSettings()) {
        std::fprintf(stderr, "getSettings failed: %s\n", qPrintable(client.lastError.localizedDescription()));
        return 1;
    }
    const double firstCall = double(clock.nsecsElapsed()) / 1e6;
    const auto library = timeCalls(options.calls, [&] { return client.getSettings().has_value(); });
    const auto bare = timeCalls(options.calls, [&] { return world.status().has_value(); });
    if (!library || !bare) {
        std::fprintf(stderr, "a getSettings call failed\n");
        return 1;
    }

    std::printf("\ngetSettings round trip, root client on the daemon's bus (profile %s, one mapped account): %d calls each, ms\n",
                qPrintable(lab.profile()), options.calls);
    std::printf("  %-54s %9s %9s %9s\n", "", "median", "p99", "max");
    std::printf("  %-54s %9.3f\n", "first call (opens the connection)", firstCall);
    printRow("the applications' client library (HelperToolConnection)", *library);
    printRow("bare blocking QtDBus call", *bare);
    std::fflush(stdout);
    appendSummary(options, QStringLiteral("getSettings round trip"), QStringLiteral("client library"), qsizetype(library->size()),
                  KCBenchStatistics::median(*library), QStringLiteral("p99"), KCBenchStatistics::percentile(*library, 99), 2, QStringLiteral("ms"));
    appendSummary(options, QStringLiteral("getSettings round trip"), QStringLiteral("bare QtDBus call"), qsizetype(bare->size()),
                  KCBenchStatistics::median(*bare), QStringLiteral("p99"), KCBenchStatistics::percentile(*bare, 99), 2, QStringLiteral("ms"));
    return 0;
}

} // namespace KCDaemonBench
