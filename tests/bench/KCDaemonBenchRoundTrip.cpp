// The round trip of getSettings over the bus, from a client on the daemon's bus: through the
// applications' own client library, and as a bare blocking call.

#include "KCBenchStatistics.h"
#include "KCDaemonBench.h"
#include "HelperToolConnection.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <functional>
#include <memory>

namespace KCDaemonBench {
namespace {

// A client as the applications are one, waiting for each answer in an event loop of its own
// (the tests' recording client polls every 10 ms, which would be all this measures).
class Client final : public HelperToolConnection {
public:
    std::optional<QVariantMap> getSettings()
    {
        struct Call {
            std::optional<QVariantMap> status;
            bool done = false;
            QEventLoop *loop = nullptr;
            void finish()
            {
                done = true;
                if (loop)
                    loop->quit();
            }
        };
        const auto call = std::make_shared<Call>();
        connectAndExecuteCommandBlock([&] {
            const HelperToolServerProxy proxy = remoteObjectProxyWithErrorHandler([call](const KCError &) { call->finish(); });
            proxy.getSettings([call](const QVariantMap &status) {
                call->status = status;
                call->finish();
            });
        });
        if (!call->done) {
            QEventLoop loop;
            call->loop = &loop;
            loop.exec();
            call->loop = nullptr;
        }
        return call->status;
    }

protected:
    void portMappingStatusChanged(const QVariantMap &) override {}
    void kovraIdError(const QString &, const KCError &) override {}
    void updateError(const KCError &, const QVariantMap &) override {}
    void logServiceEvent(const QString &) override {}
};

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
    Client client;
    QElapsedTimer clock;
    clock.start();
    if (!client.getSettings()) {
        std::fprintf(stderr, "getSettings failed\n");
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
