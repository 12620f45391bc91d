// The login item: the autostart entry written for the launcher, kept when the user switched it
// off, and its Exec line quoted so any path stays one program.

#include "KCLoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the file's text, or an empty string when it cannot be opened, so a missing entry fails
// the comparisons that follow.
QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(KCLoginItem, WritesTheEntryForTheLauncherOnceAndRemovesIt)
{
    QTemporaryDir folder;
    const QString autostart = QDir(folder.path()).filePath(QStringLiteral("autostart"));
    // The autostart folder does not exist yet inside the temporary folder; the test expects
    // registering to create it.
    KCLoginItem item(QStringLiteral("/usr/bin/kovra-connect-launcher"), autostart);
    ASSERT_TRUE(item.registerLoginItem(true));
    EXPECT_EQ(item.entryPath(), QDir(autostart).filePath(QStringLiteral("com.fendrel.Kovra-Connect.launcher.desktop")));
    const QString text = read(item.entryPath());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/usr/bin/kovra-connect-launcher\"\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nNoDisplay=true\n")));

    // Registering again (every launch) leaves the same file.
    const QDateTime written = QFileInfo(item.entryPath()).lastModified();
    ASSERT_TRUE(item.registerLoginItem(true));
    EXPECT_EQ(QFileInfo(item.entryPath()).lastModified(), written);

    ASSERT_TRUE(item.registerLoginItem(false));
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    // Removing an entry that is already gone still reports success.
    EXPECT_TRUE(item.registerLoginItem(false)) << "nothing to remove is done as well";
}

TEST(KCLoginItem, AnEntryTheUserSwitchedOffStaysOff)
{
    // Each switch-off form is tried in its own temporary folder with a fresh item.
    for (const char *off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        QTemporaryDir folder;
        KCLoginItem item(QStringLiteral("/usr/bin/kovra-connect-launcher"), folder.path());
        ASSERT_TRUE(item.registerLoginItem(true));
        QString text = read(item.entryPath());
        // Swaps the enabled line the item wrote for the switch-off line, as a user's desktop
        // settings would.
        text.replace(QStringLiteral("X-GNOME-Autostart-enabled=true\n"), QString::fromLatin1(off) + QLatin1Char('\n'));
        QFile file(item.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();

        EXPECT_TRUE(item.isSwitchedOffByUser()) << off;
        ASSERT_TRUE(item.registerLoginItem(true));
        // Registering again must leave the user's file exactly as it was.
        EXPECT_EQ(read(item.entryPath()), text) << off;
    }
}

TEST(KCLoginItem, TheExecLineQuotesEveryPath)
{
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/kovra-connect-launcher", R"("/usr/bin/kovra-connect-launcher")"},
        {"/home/al ice/My Apps/kovra-connect-launcher", R"("/home/al ice/My Apps/kovra-connect-launcher")"},
        {"/opt/100%/launcher", R"("/opt/100%%/launcher")"},
        {"/opt/$HOME/`id`/\"q\"/launcher", R"("/opt/\\$HOME/\\`id\\`/\\"q\\"/launcher")"},
        {"/opt/back\\slash/launcher", R"("/opt/back\\\\slash/launcher")"},
    };
    // The expected strings are raw literals, so their backslashes are literal: a $ comes out
    // preceded by two backslashes, a backslash becomes four, a % doubles to %%, and every path is
    // wrapped in double quotes.
    for (const auto &c : cases)
        EXPECT_EQ(KCLoginItem::quotedExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}
