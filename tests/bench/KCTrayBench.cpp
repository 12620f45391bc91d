// The tray application's figures, in the router lab's full profile: the time from exec to its
// item registered with the panel (and to the daemon's success shown), and, left alone with the
// success status for a while, its wake-ups per minute and its memory. Run by run-tray-benchmarks
// inside a lab; prints figures, judges nothing.

#include "KCBenchStatistics.h"
#include "KCChildProcess.h"
#include "KCDaemonOnPrivateBus.h"
#include "KCFakeStatusNotifierWatcher.h"
#include "KCPrivateSessionBus.h"
#include "KCProcessFigures.h"
#include "KCRouterLab.h"
#include "KCTestSecretService.h"
#include "KCXvfb.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <map>

namespace {

// The account that kovractl signs in with, before any tray start.
const QString Alice = QStringLiteral("alice@example.com");

void say(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Reports the failure on stderr with the program's prefix and exits with status 1 straight away.
// Objects with automatic storage are not destroyed on this path.
[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "kc_tray_bench: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

// Holds the panel the tray registers with and the environment each tray start receives. Every
// start is paired with a stop.
struct Run {
    KCFakeStatusNotifierWatcher &panel;
    QProcessEnvironment environment;

    // The icon the panel shows for the newest item, or empty.
    QString icon()
    {
        // The newest item is the last one registered, read with a two-second timeout. The result
        // is empty when no item exists or no answer comes.
        const QStringList items = panel.registeredItems();
        const auto item = items.isEmpty() ? std::nullopt : panel.readItem(items.last(), std::chrono::seconds(2));
        return item ? item->iconName : QString();
    }

    // Starts the tray; the times to its item and to the success icon, in milliseconds.
    std::unique_ptr<KCChildProcess> start(double *toItem, double *toSuccess)
    {
        // Counting the items first lets a new registration show as growth, even if items from
        // earlier runs are still listed.
        const qsizetype items = panel.registeredItems().size();
        auto tray = std::make_unique<KCChildProcess>();
        QElapsedTimer clock;
        clock.start();
        if (!tray->start(QStringLiteral(KC_APPLICATION), {}, environment))
            fail(QStringLiteral("kovra-connect did not start"));
        // Both waits use the same clock from just before the tray started. toSuccess therefore
        // includes toItem and is never smaller than it.
        if (!QTest::qWaitFor([&] { return panel.registeredItems().size() > items; }, 30000))
            fail(QStringLiteral("no tray item: %1").arg(tray->standardError()));
        *toItem = double(clock.nsecsElapsed()) / 1e6;
        // The kc-menubar icon is what this benchmark treats as the success state.
        if (!QTest::qWaitFor([&] { return icon() == QLatin1String("kc-menubar"); }, 60000))
            fail(QStringLiteral("the success status never showed: %1").arg(tray->standardError().right(2000)));
        *toSuccess = double(clock.nsecsElapsed()) / 1e6;
        return tray;
    }

    void stop(std::unique_ptr<KCChildProcess> tray)
    {
        tray->kill();
        tray->waitForExit();
        // The next start must find the name free.
        if (!QTest::qWaitFor([] {
                // Polls the session bus for up to 10 s until the killed tray's name is released.
                return !QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("com.fendrel.Kovra-Connect")).value();
            }, 10000))
            fail(QStringLiteral("the ended tray still owns its name"));
    }
};

QString mib(std::optional<qint64> kib)
{
    // KiB to MiB with one decimal: 2048 gives "2.0", and a missing value gives "n/a".
    return kib ? QString::number(double(*kib) / 1024.0, 'f', 1) : QStringLiteral("n/a");
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    int minutes = 1;
    // Arguments are read in flag-value pairs, and a flag with no value after it is ignored. A
    // value atoi cannot read gives 0, which is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, atoi(argv[i + 1]));
        else if (qstrcmp(argv[i], "--minutes") == 0)
            minutes = std::max(1, atoi(argv[i + 1]));
    }
    const auto lab = KCRouterLab::current();
    if (!lab || lab->profile() != QLatin1String("full"))
        fail(QStringLiteral("runs inside the router lab's full profile: tests/lab/run-in-lab full -- kc_tray_bench"));

    QTemporaryDir home;
    // Each XDG variable points to its own owner-only folder in a temporary home, named after the
    // variable in lower case. These are set before the application and the child processes start,
    // so all of them inherit the folders.
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = QDir(home.path()).filePath(QString::fromLatin1(variable).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(folder));
    }
    KCXvfb display;
    if (!display.start())
        fail(display.error());
    QApplication app(argc, argv);
    QString error;
    KCPrivateSessionBus *session = KCPrivateSessionBus::forProcess(&error);
    if (!session)
        fail(error);
    KCFakeStatusNotifierWatcher panel(session->address());
    if (!panel.start(&error))
        fail(error);
    KCTestSecretService keyring(*session);
    if (!keyring.start())
        fail(keyring.error());
    KCDaemonOnPrivateBus world;
    // The sign-in request is answered by a canned service response.
    if (!world.start({.polkit = false, .logind = false, .serviceScript = R"({"/computer/signin.php": {"json": {"statusCode": 21}}})",
                      .inCurrentNetworkNamespace = true},
                     &error))
        fail(error);
    KCChildProcess kovractl;
    (void)kovractl.start(QStringLiteral(KC_KOVRACTL), {QStringLiteral("--config"), world.configFile(), QStringLiteral("sign-in"), Alice},
                   world.bus.environment());
    // The password goes in on standard input, and closing it ends the input.
    kovractl.writeStandardInput("bench password\n");
    kovractl.closeStandardInput();
    if (!kovractl.waitForExit(std::chrono::seconds(60)) || kovractl.exitCode() != 0)
        fail(QStringLiteral("kovractl sign-in failed: %1").arg(kovractl.standardError()));
    // The daemon has mapped the port before any tray start, so each start finds the daemon already
    // at success.
    if (!world.daemon().waitForStandardError(QStringLiteral("Port 5900 mapped using ")))
        fail(QStringLiteral("the daemon did not map"));

    Run run{panel, world.bus.environment()};
    // The tray is pointed at the daemon's own configuration file.
    run.environment.insert(QStringLiteral("KOVRA_CONNECT_CONFIG"), world.configFile());

    // Start-up: exec to the item on the panel, and to the daemon's success on it.
    std::vector<double> toItem, toSuccess;
    for (int i = 0; i < runs; ++i) {
        double item = 0, success = 0;
        // Each run stops its tray before the next starts. stop waits for the bus name to be freed,
        // so every start registers anew.
        run.stop(run.start(&item, &success));
        toItem.push_back(item);
        toSuccess.push_back(success);
    }
    say(QStringLiteral("start-up (%1 runs, signed in, daemon mapped)").arg(runs));
    say(QStringLiteral("  exec to tray item registered:   median %1 ms, max %2 ms")
            .arg(KCBenchStatistics::median(toItem), 0, 'f', 0).arg(KCBenchStatistics::maximum(toItem), 0, 'f', 0));
    say(QStringLiteral("  exec to success icon on panel:  median %1 ms, max %2 ms")
            .arg(KCBenchStatistics::median(toSuccess), 0, 'f', 0).arg(KCBenchStatistics::maximum(toSuccess), 0, 'f', 0));

    // Idle with status 4: left alone (nothing reads it, the panel included) after it settled.
    double item = 0, success = 0;
    // One more start, kept running for the idle figures. The 15 s wait lets start-up activity end
    // before the first snapshot.
    auto tray = run.start(&item, &success);
    const qint64 pid = tray->processId();
    QTest::qWait(15000);
    const auto before = KCProcessFigures::threadSwitches(pid);
    // The switches over this window, divided by minutes, give a rate: 3 voluntary switches in 2
    // minutes give 1.5 per minute.
    QTest::qWait(minutes * 60000);
    const auto after = KCProcessFigures::threadSwitches(pid);
    const auto memory = KCProcessFigures::memory(pid);
    // The icon is read only after the second snapshot, so this reading does not count in the
    // switch totals.
    if (run.icon() != QLatin1String("kc-menubar"))
        fail(QStringLiteral("the status left success while idle"));
    quint64 voluntary = 0, involuntary = 0;
    say(QStringLiteral("idle with status 4 (success) for %1 min, after 15 s to settle").arg(minutes));
    for (const auto &thread : KCProcessFigures::switchesBetween(before, after)) {
        voluntary += thread.voluntary;
        involuntary += thread.involuntary;
        say(QStringLiteral("  thread %1 (%2): %3 wake-ups/min").arg(thread.tid).arg(thread.name).arg(double(thread.voluntary) / minutes, 0, 'f', 1));
    }
    say(QStringLiteral("  wake-ups per idle minute: %1 (goal: at most 2); involuntary switches: %2/min")
            .arg(double(voluntary) / minutes, 0, 'f', 1)
            .arg(double(involuntary) / minutes, 0, 'f', 1));
    if (memory) {
        // minutes + 0.25 adds the 15 s settle, so a one-minute run reports 1.25.
        say(QStringLiteral("  memory after %1 min: RSS %2 MiB (anonymous %3, files %4), PSS %5 MiB, private dirty %6 MiB")
                .arg(minutes + 0.25, 0, 'f', 2)
                .arg(mib(memory->vmRss), mib(memory->rssAnon), mib(memory->rssFile), mib(memory->pss), mib(memory->privateDirty)));
    }
    run.stop(std::move(tray));
    return 0;
}
