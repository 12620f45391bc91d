#include "KCDesktopShortcutWatcher.h"
#include "KCTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A configuration folder of the test's own: KDE's file directly in it, dconf's database in a
// folder below it, as in $XDG_CONFIG_HOME.
class KCDesktopShortcutWatcherTest : public ::testing::Test {
protected:
    QString dconfFile() const { return QDir(folder.path()).filePath(QStringLiteral("dconf/user")); }
    QString kdeFile() const { return QDir(folder.path()).filePath(QStringLiteral("kglobalshortcutsrc")); }

    void start()
    {
        watcher = std::make_unique<KCDesktopShortcutWatcher>(QStringList{dconfFile(), kdeFile()});
        spy = std::make_unique<QSignalSpy>(watcher.get(), &KCDesktopShortcutWatcher::changed);
    }

    // After the test's own watch on a folder has seen an event: the watcher's watch saw the same
    // event, and the check it queued for it runs now.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Waits for changes after the ones counted so far.
    bool waitForChange(qsizetype seenBefore) { return QTest::qWaitFor([&] { return spy->count() > seenBefore; }, 10000); }

    static void writeInPlace(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(file.write(data), data.size());
    }

    // As dconf and KDE's configuration write: a new file renamed over the old one.
    static void replace(const QString &path, const QByteArray &data)
    {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        ASSERT_TRUE(file.commit());
    }

    QTemporaryDir folder;
    std::unique_ptr<KCDesktopShortcutWatcher> watcher;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

TEST_F(KCDesktopShortcutWatcherTest, SeesAFileWrittenInPlace)
{
    ASSERT_TRUE(KCTestFiles::writeAll(kdeFile(), "[kwin]\n"));
    start();
    writeInPlace(kdeFile(), "Overview=Meta+W,Meta+W,Toggle Overview\n");
    EXPECT_TRUE(waitForChange(0));
}

// A watch on the old file would see nothing of what is written to the new one afterwards. The
// old file lives on while a program still has it open, as every program reading GNOME's settings
// has dconf's database mapped.
TEST_F(KCDesktopShortcutWatcherTest, WatchesAReplacedFileAfresh)
{
    ASSERT_TRUE(KCTestFiles::writeAll(kdeFile(), "[kwin]\n"));
    start();
    std::vector<std::unique_ptr<QFile>> readers;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        readers.push_back(std::make_unique<QFile>(kdeFile()));
        ASSERT_TRUE(readers.back()->open(QIODevice::ReadOnly));
        const qsizetype before = spy->count();
        replace(kdeFile(), "[kwin]\nOverview=Meta+W,Meta+W,Toggle Overview\n");
        ASSERT_TRUE(waitForChange(before));
    }
    const qsizetype before = spy->count();
    writeInPlace(kdeFile(), "Overview=Meta+Tab,Meta+W,Toggle Overview\n");
    EXPECT_TRUE(waitForChange(before));
}

// dconf makes its folder and its database when the user first changes a setting.
TEST_F(KCDesktopShortcutWatcherTest, SeesAFileThatAppearsLater)
{
    start();
    // The folder first, on its own: the watcher has to watch it before the file appears in it.
    QFileSystemWatcher folderWatch{QStringList{folder.path()}};
    QSignalSpy folderChanges(&folderWatch, &QFileSystemWatcher::directoryChanged);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dconf")));
    ASSERT_TRUE(folderChanges.wait(10000));
    settle();
    EXPECT_EQ(spy->count(), 0);

    replace(dconfFile(), "GVariant");
    ASSERT_TRUE(waitForChange(0));

    const qsizetype before = spy->count();
    writeInPlace(dconfFile(), "more");
    EXPECT_TRUE(waitForChange(before));
}

TEST_F(KCDesktopShortcutWatcherTest, SeesAFileRemoved)
{
    ASSERT_TRUE(KCTestFiles::writeAll(kdeFile(), "[kwin]\n"));
    start();
    ASSERT_TRUE(QFile::remove(kdeFile()));
    ASSERT_TRUE(waitForChange(0));

    const qsizetype before = spy->count();
    ASSERT_TRUE(KCTestFiles::writeAll(kdeFile(), "[kwin]\n"));
    EXPECT_TRUE(waitForChange(before));
}

// The configuration folder holds every program's files; their changes are none of the watcher's.
TEST_F(KCDesktopShortcutWatcherTest, LetsOtherFilesInTheFolderBe)
{
    ASSERT_TRUE(KCTestFiles::writeAll(kdeFile(), "[kwin]\n"));
    start();
    QFileSystemWatcher folderWatch{QStringList{folder.path()}};
    QSignalSpy folderChanges(&folderWatch, &QFileSystemWatcher::directoryChanged);
    replace(QDir(folder.path()).filePath(QStringLiteral("kdeglobals")), "[General]\n");
    ASSERT_TRUE(folderChanges.wait(10000));
    settle();
    EXPECT_EQ(spy->count(), 0);

    replace(kdeFile(), "[kwin]\nOverview=Meta+W,Meta+W,Toggle Overview\n");
    EXPECT_TRUE(waitForChange(0));
}
