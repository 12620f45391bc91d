// The time from the daemon's start to a mapped port, phase by phase, in the profile of the lab
// it runs in; and the bare cost of starting the executable.

#include "KCBenchStatistics.h"
#include "KCDaemonBench.h"

#include "KCDaemonVocabulary.h"
#include "KCTestUtils.h"

#include <QElapsedTimer>
#include <QJsonObject>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace KCDaemonBench {
namespace {

// The phases of one start, in ms since the daemon's exec (the launch: since the fixture started
// the launch chain). A phase the run did not go through is missing.
using Phases = std::map<QString, double>;

const QString Launch = QStringLiteral("launch to exec (the harness's namespaces and shells)");
const QString FirstLine = QStringLiteral("exec to its first log line");
const QString Request = QStringLiteral("exec to the first mapping request");
const QString Listening = QStringLiteral("exec to listening on the bus");
const QString Fallback = QStringLiteral("exec to falling back to UPnP");
const QString Mapped = QStringLiteral("exec to mapped (the status says so)");
const QString RequestToMapped = QStringLiteral("  first request to mapped");
const QString StatusRead = QStringLiteral("exec to the status read by a client");
const QString ServiceTold = QStringLiteral("exec to the service's answer to the update");
const QString LaunchToMapped = QStringLiteral("launch to mapped");

// The lines the daemon prints at each phase; the first request goes out right after its line.
const QString RequestLine = QStringLiteral("Applying port mapping for ");
const QString ListeningLine = QStringLiteral("Listener: ");
const QString FallbackLine = QStringLiteral("Falling back to miniupnpc.");
const QString UpdateAnsweredLine = QStringLiteral("Update sent: ");

// Reads the phases of the daemon's start from what it printed, once it mapped the port and the
// service has its update.
bool readPhases(World &world, Phases *phases, QString *error)
{
    KCDaemonProcess &daemon = world.fixture.daemon();
    if (!world.waitForMapped()) {
        *error = QStringLiteral("no mapping within 60 s: %1").arg(daemon.standardError());
        return false;
    }
    // The status is set just before the line is printed; a client confirms it.
    const std::optional<QVariantMap> status = world.status();
    const double statusRead = world.millisecondsSinceExecNow();
    const QString mappedPort = status ? status->value(KCDaemonStatusMappedPorts).toMap().value(World::Account).toString() : QString();
    if (!status || status->value(KCDaemonStatusPortMapping) != KCDaemonStatusPortMappingSuccessful || mappedPort.isEmpty()) {
        *error = QStringLiteral("the status does not say mapped: %1").arg(status ? status->value(KCDaemonStatusPortMapping).toString() : QStringLiteral("no answer"));
        return false;
    }
    if (!daemon.waitForStandardError(UpdateAnsweredLine)) {
        *error = QStringLiteral("the service was not told: %1").arg(daemon.standardError());
        return false;
    }
    const QList<QJsonObject> updates = world.fixture.service().requests(QStringLiteral("/computer/update.php"));
    const QString toldPort = updates.isEmpty() ? QString()
        : updates.last().value(QStringLiteral("form")).toObject().value(QStringLiteral("KCServicePort")).toObject().value(World::Account).toString();
    if (toldPort != mappedPort) {
        *error = QStringLiteral("the last update carried port %1, not %2").arg(toldPort, mappedPort);
        return false;
    }

    const QString output = daemon.standardError();
    if (qEnvironmentVariableIsSet("KC_BENCH_EACH")) {
        // Every line with the time it was read, for finding where the time goes.
        for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            std::fprintf(stderr, "  %8.1f ms  %s\n", world.millisecondsSinceExec(line).value_or(-1), qPrintable(line.left(100)));
    }
    const QString firstLine = output.mid(output.indexOf(World::ExecMark) + World::ExecMark.size()).section(QLatin1Char('\n'), 0, 0);
    const std::pair<QString, QString> lines[] = {
        {FirstLine, firstLine}, {Request, RequestLine}, {Listening, ListeningLine}, {Fallback, FallbackLine},
        {Mapped, World::MappedLine}, {ServiceTold, UpdateAnsweredLine}};
    for (const auto &[phase, line] : lines) {
        if (const std::optional<double> at = world.millisecondsSinceExec(line))
            (*phases)[phase] = *at;
    }
    (*phases)[Launch] = world.millisecondsSinceLaunch(World::ExecMark).value_or(0);
    (*phases)[LaunchToMapped] = world.millisecondsSinceLaunch(World::MappedLine).value_or(0);
    (*phases)[RequestToMapped] = phases->at(Mapped) - phases->at(Request);
    (*phases)[StatusRead] = statusRead;
    return true;
}

// A first start on fresh state (as after installation: the settings are written for the first
// time), then a later one on the state the first left (as at every boot: nothing to write). The
// router still holds the first start's mapping then, as it does after a reboot.
bool measureOnce(const KCRouterLab &lab, Phases *first, Phases *later, QString *error)
{
    World world;
    if (!world.start(error) || !readPhases(world, first, error))
        return false;
    if (!world.fixture.restartDaemon(error) || !readPhases(world, later, error))
        return false;
    return world.removeAccount(lab, error);
}

} // namespace

int startup(const KCRouterLab &lab, const Options &options)
{
    std::vector<Phases> firstStarts;
    std::vector<Phases> laterStarts;
    for (int run = 1; run <= options.runs; ++run) {
        Phases first;
        Phases later;
        QString error;
        if (!measureOnce(lab, &first, &later, &error)) {
            std::fprintf(stderr, "%s: run %d: %s\n", qPrintable(lab.profile()), run, qPrintable(error));
            return 1;
        }
        if (qEnvironmentVariableIsSet("KC_BENCH_EACH"))
            std::fprintf(stderr, "run %d: mapped %.1f ms after exec (first start), %.1f ms (later start)\n", run, first.at(Mapped), later.at(Mapped));
        firstStarts.push_back(std::move(first));
        laterStarts.push_back(std::move(later));
    }

    std::printf("\nStart-up to a mapped port, profile %s: %d runs of a first and a later start each, ms\n", qPrintable(lab.profile()), options.runs);
    std::printf("  %-54s %9s %9s %9s %9s\n", "", "first", "", "later", "");
    std::printf("  %-54s %9s %9s %9s %9s\n", "phase", "median", "max", "median", "max");
    for (const QString &phase : {Launch, FirstLine, Request, Listening, Fallback, Mapped, RequestToMapped, StatusRead, ServiceTold, LaunchToMapped}) {
        std::vector<double> values[2];
        const std::vector<Phases> *starts[2] = {&firstStarts, &laterStarts};
        for (int kind = 0; kind < 2; ++kind) {
            for (const Phases &run : *starts[kind]) {
                if (run.count(phase))
                    values[kind].push_back(run.at(phase));
            }
        }
        // A phase this profile does not go through (or not every time) is left out.
        if (values[0].size() != firstStarts.size() || values[1].size() != laterStarts.size())
            continue;
        std::printf("  %-54s %9.1f %9.1f %9.1f %9.1f%s\n", qPrintable(phase), KCBenchStatistics::median(values[0]),
                    KCBenchStatistics::maximum(values[0]), KCBenchStatistics::median(values[1]), KCBenchStatistics::maximum(values[1]),
                    phase == Mapped && options.goal > 0 ? qPrintable(QStringLiteral("   goal %1").arg(options.goal)) : "");
        if (phase != Mapped)
            continue;
        appendSummary(options, QStringLiteral("exec to mapped port, first start"), lab.profile(), qsizetype(values[0].size()),
                      KCBenchStatistics::median(values[0]), QStringLiteral("max"), KCBenchStatistics::maximum(values[0]), options.goal,
                      QStringLiteral("ms"));
        appendSummary(options, QStringLiteral("exec to mapped port, later start"), lab.profile(), qsizetype(values[1].size()),
                      KCBenchStatistics::median(values[1]), QStringLiteral("max"), KCBenchStatistics::maximum(values[1]), options.goal,
                      QStringLiteral("ms"));
    }
    std::fflush(stdout);
    return 0;
}

int processStart(const Options &options)
{
    const QByteArray executable = KCTest::daemonExecutable().toLocal8Bit();
    char *const arguments[] = {const_cast<char *>(executable.constData()), const_cast<char *>("--version"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<double> milliseconds;
    for (int run = 0; run < options.runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, executable.constData(), &actions, nullptr, arguments, environ) != 0
            || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s --version failed\n", executable.constData());
            return 1;
        }
        milliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::printf("\nStarting the executable alone: spawn to exit of `--version` (loader, libraries, Qt), %d runs, ms\n", options.runs);
    std::printf("  %-54s %9.1f %9.1f\n", "spawn to exit", KCBenchStatistics::median(milliseconds), KCBenchStatistics::maximum(milliseconds));
    appendSummary(options, QStringLiteral("spawn to exit of --version"), QStringLiteral("-"), qsizetype(milliseconds.size()),
                  KCBenchStatistics::median(milliseconds), QStringLiteral("max"), KCBenchStatistics::maximum(milliseconds), 0,
                  QStringLiteral("ms"));
    std::fflush(stdout);
    return 0;
}

} // namespace KCDaemonBench
