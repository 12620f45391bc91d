// The round trip of getSettings over the bus, from a client on the daemon's bus: through the
// applications' own client library, and as a bare blocking call.

#include "KCBenchStatistics.h"
#include "KCDaemonBench.h"
#include "HelperToolConnection.h"
#include "KCFakePolkitControl.h"

#include <QCoreApplication>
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
    // The call opens the connection if needed and sends getSettings with an error handler. A reply
    // or an error both call finish, so a failed call returns an empty optional. The answer may
    // already have come while the block ran; in that case no event loop is entered.
    std::optional<QVariantMap> getSettings()
    {
        // Both callbacks capture this state by shared pointer, so it stays alive for as long as
        // any callback holds it, even after getSettings has returned.
        struct Call {
            std::optional<QVariantMap> status;
            bool done = false;
            // Set only while the loop below runs. A finish that comes earlier only sets done,
            // because there is no loop yet to quit.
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
            // An error ends the wait just as a reply does, but it leaves status empty. That empty
            // status is what the callers count as a failed call.
            const HelperToolServerProxy proxy = remoteObjectProxyWithErrorHandler([call](const KCError &) { call->finish(); });
            proxy.getSettings([call](const QVariantMap &status) {
                call->status = status;
                call->finish();
            });
        });
        // If done is already true, quit has nothing left to signal. Entering exec here would then
        // wait forever.
        if (!call->done) {
            QEventLoop loop;
            call->loop = &loop;
            loop.exec();
            // Cleared once exec returns, so a later finish never calls quit on this loop after it
            // has gone out of scope.
            call->loop = nullptr;
        }
        return call->status;
    }

protected:
    // The tray's notifications are not part of what is timed, so they are ignored.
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
        // Each call gets its own clock, so only the call itself is timed. Nanoseconds become ms: 1
        // 234 000 ns gives 1.234. A single failure throws away all the times gathered so far.
        clock.start();
        if (!call())
            return std::nullopt;
        milliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return milliseconds;
}

// The first call (it opens the connection), then `calls` more; none when one failed.
std::optional<std::pair<double, std::vector<double>>> timeClient(int calls)
{
    // A fresh client for each measurement. Its first call is timed apart because it includes
    // setting up the connection; the later calls reuse it.
    Client client;
    QElapsedTimer clock;
    clock.start();
    if (!client.getSettings())
        return std::nullopt;
    const double firstCall = double(clock.nsecsElapsed()) / 1e6;
    auto timed = timeCalls(calls, [&] { return client.getSettings().has_value(); });
    if (!timed)
        return std::nullopt;
    return std::make_pair(firstCall, std::move(*timed));
}

// The same client run as another user, to whom the daemon answers only after polkit's yes: the
// fake polkit's, which answers at once (the real one takes its own time on top).
std::optional<std::pair<double, std::vector<double>>> timeClientAsAnotherUser(World &world, int calls, QString *error)
{
    // This executable is started again as the test user with round-trip-client and --calls. The
    // child runs roundTripClient, and its two output lines are parsed here. The fake polkit is
    // told to allow the read-status action for that uid before the child starts, so the daemon's
    // check passes at once.
    const std::optional<KCTestUser> user = KCPrivateSystemBus::testUser();
    if (!user) {
        *error = QStringLiteral("no user nobody");
        return std::nullopt;
    }
    KCFakePolkitControl polkit(world.fixture.control);
    if (!polkit.setAnswer(QStringLiteral("com.fendrel.kovra.connect.read-status"), user->uid, QStringLiteral("allow"))) {
        *error = QStringLiteral("the fake polkit did not take its answer");
        return std::nullopt;
    }
    const std::unique_ptr<KCChildProcess> client = world.fixture.bus.startProgram(
        QCoreApplication::applicationFilePath(), {QStringLiteral("round-trip-client"), QStringLiteral("--calls"), QString::number(calls)}, user);
    // The two lines are awaited in order, each for up to two minutes. If the child did not start,
    // both stay empty. The error message then reports "not started" in place of its standard
    // error.
    const std::optional<QString> first = client ? client->waitForLine(QStringLiteral("first "), std::chrono::minutes(2)) : std::nullopt;
    const std::optional<QString> timed = first ? client->waitForLine(QStringLiteral("calls "), std::chrono::minutes(2)) : std::nullopt;
    if (!timed) {
        *error = QStringLiteral("the client as %1 failed: %2").arg(user->name, client ? client->standardError() : QStringLiteral("not started"));
        return std::nullopt;
    }
    std::vector<double> milliseconds;
    // "calls 1.2000 3.4000" is split on spaces and the first word dropped, which gives 1.2 and
    // 3.4.
    for (const QString &value : timed->split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1))
        milliseconds.push_back(value.toDouble());
    // section(' ', 1) of "first 12.3456" gives "12.3456".
    return std::make_pair(first->section(QLatin1Char(' '), 1).toDouble(), std::move(milliseconds));
}

// The first column is left blank when first is not positive. The bare row passes 0 for this
// reason, since it has no separate first call.
void printRow(const char *label, const std::vector<double> &values, double first)
{
    std::printf("  %-54s %9.3f %9.3f %9.3f %9s\n", label, KCBenchStatistics::median(values), KCBenchStatistics::percentile(values, 99),
                KCBenchStatistics::maximum(values), first > 0 ? qPrintable(QString::number(first, 'f', 3)) : "");
}

} // namespace

int roundTrip(const KCRouterLab &lab, const Options &options)
{
    World world;
    QString error;
    // Timing starts only once a port is mapped and the service has answered the update. Otherwise
    // the daemon's start-up work would run alongside the measured calls.
    if (!world.start(&error, true) || !world.waitForMapped() || !world.fixture.daemon().waitForStandardError(QStringLiteral("Update sent: "))) {
        std::fprintf(stderr, "the daemon did not map a port: %s %s\n", qPrintable(error), qPrintable(world.fixture.daemon().standardError()));
        return 1;
    }

    // The three measurements run one after another against the same daemon. Only world.start and
    // timeClientAsAnotherUser write to error, so the message may be empty when the library or bare
    // call failed.
    const auto library = timeClient(options.calls);
    const auto bare = timeCalls(options.calls, [&] { return world.status().has_value(); });
    const auto otherUser = timeClientAsAnotherUser(world, options.calls, &error);
    if (!library || !bare || !otherUser) {
        std::fprintf(stderr, "a getSettings call failed: %s\n", qPrintable(error));
        return 1;
    }

    std::printf("\ngetSettings round trip from a client on the daemon's bus (profile %s, one mapped account): %d calls each, ms\n",
                qPrintable(lab.profile()), options.calls);
    std::printf("  %-54s %9s %9s %9s %9s\n", "", "median", "p99", "max", "first");
    printRow("root, the applications' client library", library->second, library->first);
    printRow("root, a bare blocking QtDBus call", *bare, 0);
    printRow("user nobody through polkit (fake: answers at once)", otherUser->second, otherUser->first);
    std::printf("  (first: the first call, which opens the connection; the others come after it)\n");
    std::fflush(stdout);
    // The pointers refer to the optionals above, which live until the function returns.
    const std::pair<QString, const std::vector<double> *> rows[] = {
        {QStringLiteral("root, client library"), &library->second},
        {QStringLiteral("root, bare call"), &*bare},
        {QStringLiteral("user, via polkit"), &otherUser->second}};
    for (const auto &[where, values] : rows)
        appendSummary(options, QStringLiteral("getSettings round trip"), where, qsizetype(values->size()), KCBenchStatistics::median(*values),
                      QStringLiteral("p99"), KCBenchStatistics::percentile(*values, 99), 2, QStringLiteral("ms"));
    return 0;
}

// The child side of timeClientAsAnotherUser. The lines "first X" and "calls a b c" must keep the
// exact prefixes the parent waits for. The flush lets the parent see them while it is still
// waiting.
int roundTripClient(const Options &options)
{
    const auto timed = timeClient(options.calls);
    if (!timed) {
        std::fprintf(stderr, "getSettings failed\n");
        return 1;
    }
    QStringList values;
    for (const double value : timed->second)
        values.append(QString::number(value, 'f', 4));
    std::printf("first %.4f\ncalls %s\n", timed->first, qPrintable(values.join(QLatin1Char(' '))));
    std::fflush(stdout);
    return 0;
}

} // namespace KCDaemonBench
