/*
 * Exercises the code that opens the desktop's remote-sharing settings through an application
 * launcher and later closes what it opened. In the first two tests a recording fake launcher
 * replaces the real one. Each case can then choose which programs are installed and whether they
 * start, and afterwards read back every command line launched and every id terminated. The last
 * test drives the real detached launcher with a shell process and watches its state in /proc.
 */
#include "FKDetachedApplicationLauncher.h"
#include "FKSystemSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A program counts as available only while it is listed in installed. Launch records the command
// line even when starts is false and no id is returned.
class RecordingLauncher final : public FKApplicationLauncher {
public:
    bool isAvailable(const QString &program) const override { return installed.contains(program); }
    std::optional<int> launch(const QString &program, const QStringList &arguments) override
    {
        launched.append(QStringList{program} + arguments);
        if (!starts)
            return std::nullopt;
        // Ids count up from 7, so the first two launches get 7 and 8, the values the closing test
        // expects.
        return nextId++;
    }
    void terminate(int id) override { terminated.append(id); }

    QStringList installed{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")};
    bool starts = true;
    int nextId = 7;
    QList<QStringList> launched;
    QList<int> terminated;
};

// The state letter of /proc/PID/stat; "" once the process is gone.
QString processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold spaces or brackets, so the state is read
    // after the last closing bracket: in "12 (sleep) S 1 ..." it is the character two past it, S.
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 ? QString() : QString::fromLatin1(line.mid(end + 2, 1));
}

} // namespace

TEST(FKSystemSettings, OpensTheDesktopsSharingSettingsElseTheFallback)
{
    const QStringList gnome{QStringLiteral("gnome-control-center"), QStringLiteral("sharing")};
    const QStringList plasma{QStringLiteral("systemsettings"), QStringLiteral("kcm_krdpserver")};
    struct Case {
        const char *what;
        FKSystemSettings::Desktop desktop;
        bool installed;
        bool starts;
        std::optional<QStringList> expected;
    };
    const QList<Case> cases = {
        {"GNOME", {QStringLiteral("GNOME"), {}}, true, true, gnome},
        {"Ubuntu's GNOME", {QStringLiteral("ubuntu:GNOME"), {}}, true, true, gnome},
        {"Plasma 6", {QStringLiteral("KDE"), QStringLiteral("6")}, true, true, plasma},
        {"Plasma 5 has no remote desktop settings", {QStringLiteral("KDE"), QStringLiteral("5")}, true, true, std::nullopt},
        {"XFCE", {QStringLiteral("XFCE"), {}}, true, true, std::nullopt},
        {"no desktop (a terminal over SSH)", {}, true, true, std::nullopt},
        {"GNOME without its settings program", {QStringLiteral("GNOME"), {}}, false, true, std::nullopt},
        {"the settings program does not start", {QStringLiteral("GNOME"), {}}, true, false, std::nullopt},
    };
    for (const Case &c : cases) {
        RecordingLauncher launcher;
        if (!c.installed)
            launcher.installed.clear();
        launcher.starts = c.starts;
        int fallbacks = 0;
        // Each case gets a fresh launcher and counter. The fallback must run exactly once when
        // nothing could be opened, and never when the settings opened.
        FKSystemSettings settings(launcher, [&] { ++fallbacks; }, c.desktop);
        EXPECT_EQ(settings.openSharingSettings(), c.expected.has_value()) << c.what;
        EXPECT_EQ(fallbacks, c.expected ? 0 : 1) << c.what;
        if (c.expected) {
            EXPECT_EQ(launcher.launched, QList<QStringList>{*c.expected}) << c.what;
        }
    }
}

TEST(FKSystemSettings, ClosesOnlyWhatItOpened)
{
    RecordingLauncher launcher;
    FKSystemSettings settings(launcher, {}, {QStringLiteral("GNOME"), {}});
    settings.closeSystemPreferences();
    EXPECT_TRUE(launcher.terminated.isEmpty()) << "nothing opened yet";

    ASSERT_TRUE(settings.openSharingSettings());
    // Both openings are kept, as ids 7 and 8. Closing terminates them in launch order and forgets
    // them, so the next close terminates nothing.
    ASSERT_TRUE(settings.openSharingSettings());
    settings.closeSystemPreferences();
    EXPECT_EQ(launcher.terminated, (QList<int>{7, 8}));
    settings.closeSystemPreferences();
    EXPECT_EQ(launcher.terminated.size(), 2) << "each is closed once";
}

TEST(FKDetachedApplicationLauncher, TerminatesTheProgramItStarted)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    FKDetachedApplicationLauncher launcher;
    EXPECT_TRUE(launcher.isAvailable(QStringLiteral("sh")));
    EXPECT_FALSE(launcher.isAvailable(QStringLiteral("no-such-program-here")));
    EXPECT_EQ(launcher.launch(QStringLiteral("no-such-program-here"), {}), std::nullopt);

    // $0 is the pid file path given after the script, so the shell writes its own PID there. Then
    // exec replaces the shell with sleep under that same PID, which is the process terminate has
    // to end.
    const auto id = launcher.launch(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0\"; exec sleep 60"), pidFile});
    ASSERT_TRUE(id);
    qint64 pid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile file(pidFile);
        pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
        // State S means the process is sleeping, so the exec into sleep is done before terminate
        // is tried.
        return pid > 0 && processState(pid) == QLatin1String("S");
    }, 5000));
    launcher.terminate(*id);
    // Gone, or a zombie where nothing reaps orphans (a container's first process).
    EXPECT_TRUE(QTest::qWaitFor([&] { const QString state = processState(pid); return state.isEmpty() || state == QLatin1String("Z"); }, 5000));
    // A second terminate of an id whose process is gone carries no expectation; it only has to
    // return.
    launcher.terminate(*id);
}
