// Figures for the record, not a test: the daemon executable in the router lab, measured from
// outside as a user meets it. See run-benchmarks, which runs every part and prints the table.
//
//   kc_daemon_bench startup [--runs N] [--goal-ms MS]   time from the daemon's exec to a mapped port
//   kc_daemon_bench idle [--minutes M]                  memory and wake-ups while idle, one mapped account
//   kc_daemon_bench round-trip [--calls N]              getSettings over the bus
//   kc_daemon_bench process-start [--runs N]            exec to exit of `--version`
//   kc_daemon_bench round-trip-client [--calls N]       the round trip's client as another user
//   --summary FILE appends each figure to FILE for run-benchmarks' final table.

#include "KCDaemonBench.h"

#include "KCDBusValue.h"
#include "KCDaemonVocabulary.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QLoggingCategory>
#include <QTest>

#include <cstdio>

namespace KCDaemonBench {
namespace {

const QString ServiceName = QStringLiteral("com.fendrel.kovra.connect");
const QString ObjectPath = QStringLiteral("/com/fendrel/kovra/connect");
const QString Interface = QStringLiteral("com.fendrel.kovra.connect.HelperToolServer");

QDBusMessage callDaemon(QDBusConnection &bus, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 30000);
}

} // namespace

const QString World::Account = QStringLiteral("alice@example.com");
const QString World::ExecMark = QStringLiteral("kc-bench: exec\n");
const QString World::MappedLine = QStringLiteral("Port 5900 mapped using ");

void appendSummary(const Options &options, const QString &figure, const QString &where, qsizetype samples, double median,
                   const QString &spreadName, double spread, double goal, const QString &unit)
{
    if (options.summaryFile.isEmpty())
        return;
    QFile file(options.summaryFile);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    const QStringList fields{figure, where, QString::number(samples), QString::number(median, 'f', 2), spreadName,
                             QString::number(spread, 'f', 2), QString::number(goal, 'f', 2), unit};
    file.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
}

bool World::start(QString *error, bool polkit)
{
    KCDaemonOnPrivateBus::Options options;
    // As daemon-in-lab runs it: the benchmark's client is root, whom the daemon always lets in
    // without polkit, and the daemon does without logind.
    options.polkit = polkit;
    options.logind = false;
    options.accounts = {{Account, QStringLiteral("bench password")}};
    options.inCurrentNetworkNamespace = true;
    // KC_BENCH_PROFILER, e.g. "strace -f -ttt -o /tmp/daemon.strace", runs the daemon under a
    // profiler, for finding where the time goes (the figures then include the profiler's cost).
    options.daemonWrapper = QString::fromLocal8Bit(qgetenv("KC_BENCH_PROFILER")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    options.daemonWrapper += {QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("printf 'kc-bench: exec\\n' >&2; exec \"$@\""), QStringLiteral("sh")};
    if (!fixture.start(options, error))
        return false;
    m_bus = fixture.bus.connect();
    return true;
}

bool World::waitForMapped(int timeoutMs)
{
    return fixture.daemon().waitForStandardError(MappedLine, timeoutMs);
}

std::optional<double> World::millisecondsSinceLaunch(const QString &text)
{
    const std::optional<qint64> printed = fixture.daemon().nanosecondsSinceStartWhenPrinted(text);
    return printed ? std::optional<double>(double(*printed) / 1e6) : std::nullopt;
}

std::optional<double> World::millisecondsSinceExec(const QString &text)
{
    const std::optional<double> exec = millisecondsSinceLaunch(ExecMark);
    const std::optional<double> printed = millisecondsSinceLaunch(text);
    return exec && printed ? std::optional<double>(*printed - *exec) : std::nullopt;
}

double World::millisecondsSinceExecNow()
{
    const double now = double(fixture.daemon().millisecondsSinceStart());
    return now - millisecondsSinceLaunch(ExecMark).value_or(0);
}

std::optional<QVariantMap> World::status()
{
    const QDBusMessage reply = callDaemon(m_bus, QStringLiteral("getSettings"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return KCDBusValue::fromDBus(qdbus_cast<QVariantMap>(reply.arguments().first()));
}

bool World::removeAccount(const KCRouterLab &lab, QString *error)
{
    const QDBusMessage reply = callDaemon(m_bus, QStringLiteral("removeKovraConnectAccount"), {Account});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool() != true) {
        *error = QStringLiteral("removeKovraConnectAccount failed: %1").arg(reply.errorMessage());
        return false;
    }
    if (!QTest::qWaitFor([&] { return lab.mappings() == QStringList(); }, 60000)) {
        *error = QStringLiteral("the router kept a mapping after the account was removed");
        return false;
    }
    return true;
}

} // namespace KCDaemonBench

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("part"), QStringLiteral("startup, idle, round-trip or process-start"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs to time."), QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption goalOption(QStringLiteral("goal-ms"), QStringLiteral("The goal, printed beside the figures."),
                                        QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("Minutes idle."), QStringLiteral("M"),
                                           QStringLiteral("10"));
    const QCommandLineOption callsOption(QStringLiteral("calls"), QStringLiteral("Calls to time."), QStringLiteral("N"),
                                         QStringLiteral("1000"));
    const QCommandLineOption summaryOption(QStringLiteral("summary"), QStringLiteral("Append the figures to FILE."),
                                           QStringLiteral("FILE"));
    parser.addOptions({runsOption, goalOption, minutesOption, callsOption, summaryOption});
    parser.addHelpOption();
    parser.process(app);

    KCDaemonBench::Options options;
    options.runs = std::max(1, parser.value(runsOption).toInt());
    options.goal = parser.value(goalOption).toDouble();
    options.minutes = std::max(1, parser.value(minutesOption).toInt());
    options.calls = std::max(1, parser.value(callsOption).toInt());
    options.summaryFile = parser.value(summaryOption);
    const QString part = parser.positionalArguments().value(0);

    if (part == QLatin1String("process-start"))
        return KCDaemonBench::processStart(options);
    if (part == QLatin1String("round-trip-client"))
        return KCDaemonBench::roundTripClient(options);
    const std::optional<KCRouterLab> lab = KCRouterLab::current();
    if (!lab) {
        std::fprintf(stderr, "kc_daemon_bench runs inside the router lab's client: tests/bench/run-benchmarks\n");
        return 2;
    }
    // The fixture's own log lines would only get in the way of the tables.
    QLoggingCategory::setFilterRules(QStringLiteral("kovra.info=false\nkovra.warning=false"));
    if (part == QLatin1String("startup"))
        return KCDaemonBench::startup(*lab, options);
    if (part == QLatin1String("idle"))
        return KCDaemonBench::idle(*lab, options);
    if (part == QLatin1String("round-trip"))
        return KCDaemonBench::roundTrip(*lab, options);
    parser.showHelp(2);
}
