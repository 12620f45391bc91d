/*
 * Exercises KCJsonDefaultsStore, which keeps typed values for one domain in a JSON file named
 * after the domain inside a given folder. It answers reads from memory, with registered fallbacks
 * behind the stored values, and rewrites the file on changes. The tests reopen a store on the same
 * folder to see what reached the disk. They cover files that fail to parse or check, which are
 * moved aside to ".damaged-" copies, and the folder's and file's permissions and ownership. They
 * also cover links or folders where the file belongs, values that cannot be kept, batched and
 * skipped writes counted with inotify, leftover temporary files, and a read-only or full disk.
 */
#include "KCJsonDefaultsStore.h"
#include "KCLogCapture.h"
#include "KCScratchFileSystem.h"
#include "KCTestFiles.h"
#include "KCTestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <functional>
#include <limits>
#include <unistd.h>

namespace {

// Names both the store's file and its damaged copies.
const QString Domain = QStringLiteral("com.fendrel.kovra.connect");

using KCTestFiles::modeOf;
using KCTestFiles::readAll;

// Lists only files that match the copy pattern, so the store's own file and unrelated files are
// not counted.
QStringList damagedCopies(const QString &directory)
{
    return QDir(directory).entryList({Domain + QStringLiteral(".json.damaged-*")}, QDir::Files);
}

// Counts the store files moved into place in a folder: one for each write of the store.
class WriteCounter {
public:
    // Non-blocking, so take() can drain the queue and stop when it is empty instead of waiting.
    explicit WriteCounter(const QString &directory)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Watches only for files renamed into the folder, the last step of each store write; if
        // inotify cannot be set up, ready() reports false and the tests assert it first.
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(directory).constData(), IN_MOVED_TO);
    }
    ~WriteCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteCounter(const WriteCounter &) = delete;
    WriteCounter &operator=(const WriteCounter &) = delete;

    bool ready() const { return m_fd >= 0; }
    // Writes of the store since the last call.
    int take()
    {
        int writes = 0;
        // Aligned for inotify_event so the casts below read whole event headers; one read may
        // return several events.
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        // Reads until the queue is empty: with IN_NONBLOCK, read then fails instead of blocking,
        // which ends the loop.
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Only events for the store's own file name count; other names are ignored.
                if (event->len > 0 && QString::fromUtf8(event->name) == Domain + QStringLiteral(".json"))
                    ++writes;
                // Each record is the fixed header plus len bytes of padded name, so this steps to
                // the next record.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return writes;
    }

private:
    int m_fd;
};

class KCJsonDefaultsStoreTest : public ::testing::Test {
protected:
    // The file the store is expected to keep in the fixture's folder.
    QString path() const { return QDir(dir.path()).filePath(Domain + QStringLiteral(".json")); }
    // Removed with its contents when the test ends.
    QTemporaryDir dir;
};

} // namespace

TEST_F(KCJsonDefaultsStoreTest, KeepsEveryKindExactlyAcrossARestart)
{
    // A nested dictionary holding an integer, a real and a list of a bool, a string and a real.
    const QVariantMap nested{{QStringLiteral("five"), qint64(5)}, {QStringLiteral("half"), 0.5},
                             {QStringLiteral("list"), QVariantList{true, QStringLiteral("x"), 5.0}}};
    // The qint64 limits cannot be held exactly by a double, so they pass only if integers are kept
    // exact; the string mixes non-ASCII text, quotes and a newline.
    const struct {
        const char *key;
        QVariant value;
    } cases[] = {
        {"int", QVariant::fromValue(qint64(5))},
        {"real", 5.0},
        {"bool", true},
        {"false", false},
        {"zero", QVariant::fromValue(qint64(0))},
        {"largest", QVariant::fromValue(std::numeric_limits<qint64>::max())},
        {"smallest", QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {"tiny", 1e-300},
        {"string", QStringLiteral("Grüße \"quoted\" \n")},
        {"empty string", QString()},
        {"array", QVariantList{qint64(1), 1.0, true, QStringLiteral("1")}},
        {"empty array", QVariantList{}},
        {"string list", QStringList{QStringLiteral("alice"), QStringLiteral("bob")}},
        {"dictionary", nested},
        {"empty dictionary", QVariantMap{}},
    };
    {
        // Destroyed at the end of the block, so the reopened store below sees only what was
        // written to disk.
        KCJsonDefaultsStore store(dir.path(), Domain);
        for (const auto &c : cases)
            ASSERT_TRUE(store.setObject(c.value, QString::fromUtf8(c.key))) << c.key;
    }
    KCJsonDefaultsStore reopened(dir.path(), Domain);
    for (const auto &c : cases) {
        const QVariant loaded = reopened.objectForKey(QString::fromUtf8(c.key));
        // The kind must survive as well as the value; KCValue::normalized gives what the store is
        // expected to hand back for each input.
        EXPECT_EQ(loaded.typeId(), KCValue::normalized(c.value).typeId()) << c.key;
        EXPECT_EQ(loaded, KCValue::normalized(c.value)) << c.key;
    }
    // Checked one by one so that 1, 1.0, true and "1" each keep their own kind inside a list, and
    // the 5.0 in the nested list stays a real.
    const QVariantList list = reopened.objectForKey(QStringLiteral("array")).toList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_TRUE(KCValue::isInteger(list[0]));
    EXPECT_TRUE(KCValue::isReal(list[1]));
    EXPECT_TRUE(KCValue::isBool(list[2]));
    EXPECT_TRUE(KCValue::isString(list[3]));
    EXPECT_TRUE(KCValue::isReal(reopened.objectForKey(QStringLiteral("dictionary")).toMap().value(QStringLiteral("list")).toList().at(2)));
}

TEST_F(KCJsonDefaultsStoreTest, FallbacksAnswerButNeverReachTheFile)
{
    {
        KCJsonDefaultsStore store(dir.path(), Domain);
        // The int fallback 5900 comes back as a qint64.
        store.registerDefaults({{QStringLiteral("RouterInfo"), QStringLiteral("N/A")}, {QStringLiteral("vncPort"), 5900}});
        EXPECT_EQ(store.objectForKey(QStringLiteral("vncPort")), QVariant::fromValue(qint64(5900)));
        ASSERT_TRUE(store.setObject(QStringLiteral("Home router"), QStringLiteral("RouterInfo")));
        // Removing the stored value uncovers the fallback again rather than leaving the key empty.
        ASSERT_TRUE(store.removeObject(QStringLiteral("RouterInfo")));
        EXPECT_EQ(store.objectForKey(QStringLiteral("RouterInfo")), QVariant(QStringLiteral("N/A")));
        ASSERT_TRUE(store.setObject(qint64(1), QStringLiteral("ManualMode")));
    }
    // The file's "values" object holds only what was set and not removed; neither the fallbacks
    // nor the removed RouterInfo appear.
    const QJsonObject values = QJsonDocument::fromJson(readAll(path())).object().value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.keys(), QStringList{QStringLiteral("ManualMode")});

    KCJsonDefaultsStore reopened(dir.path(), Domain);
    // Fallbacks live only in the store that registered them.
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("vncPort")).isValid());
}

TEST_F(KCJsonDefaultsStoreTest, DamagedFileIsKeptAsideAndTheStoreStartsFromItsFallbacks)
{
    // A valid file in the tagged form: a "version" of 1, and "values" whose entries are objects
    // with one tag naming their kind.
    const QByteArray good = R"({"version": 1, "values": {"UseSSH": {"bool": true}, "vncPort": {"integer": 5901}}})";
    QByteArray deep;
    // Builds seventy levels of arrays inside dictionaries, which the store must treat as damaged.
    for (int i = 0; i < 70; ++i)
        deep += R"({"array": [)";
    deep += R"({"bool": true})";
    for (int i = 0; i < 70; ++i)
        deep += "]}";
    // The cases range from unreadable bytes to well-formed JSON that breaks the store's format.
    // They include a wrong top level, a missing or unknown version, and untagged, doubly tagged or
    // mistyped values. They also include an integer with a fraction or out of range, a bad tag
    // deep inside, too much nesting, and an otherwise good file over MaxFileSize.
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty file", ""},
        {"not JSON", "this is not JSON"},
        {"binary", QByteArray("\x00\xff\xfe\x01", 4)},
        {"truncated", good.left(good.size() / 2)},
        {"top level is an array", "[1, 2, 3]"},
        {"top level is a string", "\"values\""},
        {"no version", R"({"values": {}})"},
        {"unknown version", R"({"version": 2, "values": {}})"},
        {"values is a list", R"({"version": 1, "values": []})"},
        {"untagged value", R"({"version": 1, "values": {"UseSSH": true}})"},
        {"unknown tag", R"({"version": 1, "values": {"UseSSH": {"boolean": true}}})"},
        {"two tags", R"({"version": 1, "values": {"UseSSH": {"bool": true, "string": "x"}}})"},
        {"tag of the wrong kind", R"({"version": 1, "values": {"UseSSH": {"bool": "yes"}}})"},
        {"integer with a fraction", R"({"version": 1, "values": {"vncPort": {"integer": 5900.5}}})"},
        {"integer out of range", R"({"version": 1, "values": {"vncPort": {"integer": 1e30}}})"},
        {"bad tag deep inside", R"({"version": 1, "values": {"d": {"dictionary": {"a": {"array": [{"int": 1}]}}}}})"},
        {"nested too deeply", R"({"version": 1, "values": {"d": )" + deep + "}}"},
        {"oversized", good + QByteArray(KCJsonDefaultsStore::MaxFileSize, ' ')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so each case's damaged copy is counted on its own.
        QTemporaryDir caseDir;
        const QString file = QDir(caseDir.path()).filePath(Domain + QStringLiteral(".json"));
        ASSERT_TRUE(KCTestFiles::writeAll(file, c.content));
        // Created before the store so that the message logged while opening is caught.
        KCLogCapture log;
        KCJsonDefaultsStore store(caseDir.path(), Domain);
        store.registerDefaults({{QStringLiteral("vncPort"), 5900}});

        EXPECT_EQ(store.objectForKey(QStringLiteral("vncPort")), QVariant::fromValue(qint64(5900)));
        EXPECT_FALSE(store.objectForKey(QStringLiteral("UseSSH")).isValid());
        // Exactly one message per damaged file.
        EXPECT_EQ(log.count(QStringLiteral("is damaged")), 1);
        const QStringList copies = damagedCopies(caseDir.path());
        ASSERT_EQ(copies.size(), 1);
        // The copy holds the bytes exactly as they were, and the damaged file itself is gone from
        // its place.
        EXPECT_EQ(readAll(QDir(caseDir.path()).filePath(copies.first())), c.content);
        EXPECT_FALSE(QFile::exists(file));

        // The store works on: the next change makes a new, valid file and leaves the copy alone.
        EXPECT_TRUE(store.setObject(true, QStringLiteral("UseSSH")));
        // A second store reads the new file, which shows that the file is valid.
        EXPECT_EQ(KCJsonDefaultsStore(caseDir.path(), Domain).objectForKey(QStringLiteral("UseSSH")), QVariant(true));
        // Saving must neither make nor remove copies.
        EXPECT_EQ(damagedCopies(caseDir.path()).size(), 1);
    }
}

TEST_F(KCJsonDefaultsStoreTest, SecondDamagedFileInTheSameSecondGetsItsOwnCopy)
{
    // Each store opens its own damaged file right after the previous one, so both are moved aside
    // within one second; the second copy must not replace the first.
    ASSERT_TRUE(KCTestFiles::writeAll(path(), "first"));
    { KCJsonDefaultsStore store(dir.path(), Domain); }
    ASSERT_TRUE(KCTestFiles::writeAll(path(), "second"));
    { KCJsonDefaultsStore store(dir.path(), Domain); }
    const QStringList copies = damagedCopies(dir.path());
    ASSERT_EQ(copies.size(), 2);
    // Compared as a set, since the order of the copy names is not fixed here.
    QSet<QByteArray> contents;
    for (const QString &copy : copies)
        contents.insert(readAll(QDir(dir.path()).filePath(copy)));
    EXPECT_EQ(contents, (QSet<QByteArray>{"first", "second"}));
}

TEST_F(KCJsonDefaultsStoreTest, CreatesAPrivateFolderAndPrivateFilesWhateverTheUmask)
{
    // With umask 0 nothing masks the new folder's or file's bits, so the modes checked below come
    // from the store alone.
    const mode_t previous = ::umask(0);
    // Two levels below the temporary folder, so the store must make the parent folders as well.
    const QString stateDir = QDir(dir.path()).filePath(QStringLiteral("var/lib/state"));
    KCJsonDefaultsStore store(stateDir, Domain);
    // The umask is restored right after this, before any assertion can end the test with the umask
    // still at 0.
    const bool saved = store.setObject(QStringLiteral("x"), QStringLiteral("HotKeys"));
    ::umask(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ(modeOf(stateDir), 0700u);
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
}

TEST_F(KCJsonDefaultsStoreTest, AnExistingFolderIsMadePrivateOrRefusedWhenItIsNotItsOwn)
{
    // Another user's folder can only be made by root.
    KC_REQUIRE_ROOT();
    const QString elsewhere = QDir(dir.path()).filePath(QStringLiteral("elsewhere"));
    // Each case builds the state folder one way and gives whether saving must succeed, the
    // folder's mode afterwards and, when saving is refused, the text to log.
    const struct {
        const char *name;
        std::function<bool(const QString &)> make;
        bool saved;
        mode_t modeAfter;
        const char *logged; // when refused
    } cases[] = {
        {"own folder open to all", [](const QString &state) { return QDir().mkpath(state) && ::chmod(QFile::encodeName(state).constData(), 0755) == 0; },
         true, 0700, nullptr},
        {"own folder with special bits", [](const QString &state) { return QDir().mkpath(state) && ::chmod(QFile::encodeName(state).constData(), 02770) == 0; },
         true, 0700, nullptr},
        {"another user's folder",
         [](const QString &state) {
             // Handed to uid 65534 after it is made, so the store finds a folder it does not own.
             return QDir().mkpath(state) && ::chmod(QFile::encodeName(state).constData(), 0755) == 0
                 && ::chown(QFile::encodeName(state).constData(), 65534, 65534) == 0;
         },
         false, 0755, "belongs to user 65534"},
        {"link to a folder elsewhere", [&](const QString &state) { return QDir().mkpath(elsewhere) && QFile::link(elsewhere, state); },
         false, 0700, "is a symbolic link"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each time so the link case starts from an empty target, and the emptiness check
        // below shows that only this case wrote nothing.
        QDir(elsewhere).removeRecursively();
        // A separate folder per case, named by the case's index in the array.
        const QString stateDir = QDir(dir.path()).filePath(QStringLiteral("state-%1").arg(qsizetype(&c - cases)));
        // With umask 022 the new folders start as 0755, open to all.
        const mode_t previous = ::umask(022);
        const bool made = c.make(stateDir);
        ::umask(previous);
        ASSERT_TRUE(made);
        KCLogCapture log;
        KCJsonDefaultsStore store(stateDir, Domain);
        EXPECT_EQ(store.setObject(QStringLiteral("x"), QStringLiteral("HotKeys")), c.saved);
        struct stat st {};
        // lstat looks at the link itself rather than the folder it points to.
        ASSERT_EQ(::lstat(QFile::encodeName(stateDir).constData(), &st), 0);
        // A link has no mode of its own to check; its target is checked for emptiness further
        // down.
        if (!S_ISLNK(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
        }
        if (c.saved) {
            EXPECT_EQ(modeOf(store.filePath()), 0600u);
            continue;
        }
        EXPECT_TRUE(log.contains(QStringLiteral(" %1").arg(QLatin1String(c.logged)))) << log.lines().join(QLatin1Char('\n')).toStdString();
        // The refused value is still held, only not on disk.
        EXPECT_EQ(store.objectForKey(QStringLiteral("HotKeys")), QVariant(QStringLiteral("x"))) << "kept in memory";
        EXPECT_FALSE(QFileInfo::exists(store.filePath()));
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing written through the link";
        // Among the refused cases only the other user's folder is a real folder; its owner must
        // stay unchanged.
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_uid, 65534u) << "the folder is left to its owner";
        }
    }
}

TEST_F(KCJsonDefaultsStoreTest, NeverWritesThroughSomethingThatIsNotItsOwnFile)
{
    // A file outside the store's name whose bytes must survive every case.
    const QString victim = QDir(dir.path()).filePath(QStringLiteral("victim"));
    ASSERT_TRUE(KCTestFiles::writeAll(victim, "precious"));
    const struct {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"symbolic link", [&] { ASSERT_TRUE(QFile::link(victim, path())); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path())); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the last case left at the store's path, whether a link or a folder.
        QFile::remove(path());
        QDir(path()).removeRecursively();
        c.make();
        KCLogCapture log;
        KCJsonDefaultsStore store(dir.path(), Domain);
        // Saving fails in both cases, yet the value is kept in memory and logged as such.
        EXPECT_FALSE(store.setObject(true, QStringLiteral("UseSSH")));
        EXPECT_EQ(store.objectForKey(QStringLiteral("UseSSH")), QVariant(true));
        EXPECT_TRUE(log.contains(QStringLiteral("kept in memory only")));
        EXPECT_EQ(readAll(victim), "precious");
    }
}

TEST_F(KCJsonDefaultsStoreTest, RefusesValuesItCannotKeep)
{
    KCJsonDefaultsStore store(dir.path(), Domain);
    // Bytes, NaN and an infinity inside a list have no place in the file's format and are refused
    // outright.
    EXPECT_FALSE(store.setObject(QByteArray("bytes"), QStringLiteral("a")));
    EXPECT_FALSE(store.setObject(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("b")));
    EXPECT_FALSE(store.setObject(QVariantList{std::numeric_limits<double>::infinity()}, QStringLiteral("c")));
    // Unlike a value whose write failed, a refused value is not kept in memory either.
    for (const char *key : {"a", "b", "c"})
        EXPECT_FALSE(store.objectForKey(QString::fromLatin1(key)).isValid()) << key;
    // With every value refused, the store never creates its file.
    EXPECT_FALSE(QFile::exists(store.filePath()));
}

// Every write is flushed to the disk twice (file and folder), tens of milliseconds on a busy disk:
// many values saved together go out in one write, and values the file already holds in none.
TEST_F(KCJsonDefaultsStoreTest, SavesManyValuesInOneWriteAndUnchangedOnesInNone)
{
    KCJsonDefaultsStore store(dir.path(), Domain);
    // Makes the file exist before the counter starts, so only the batch's own writes are counted.
    ASSERT_TRUE(store.setObject(QStringLiteral("gone soon"), QStringLiteral("Old")));
    WriteCounter writes(dir.path());
    ASSERT_TRUE(writes.ready());
    // An invalid QVariant removes its key, so "Old" leaves the file in the same write.
    const KCDefaultsStore::Entries entries{
        {QStringLiteral("UseSSH"), true},
        {QStringLiteral("vncPort"), QVariant::fromValue(qint64(5900))},
        {QStringLiteral("HotKeys"), QStringLiteral("F1")},
        {QStringLiteral("Old"), QVariant()},
    };
    EXPECT_TRUE(store.setObjects(entries));
    EXPECT_EQ(writes.take(), 1);
    EXPECT_TRUE(store.setObjects(entries));
    // The same batch again changes nothing the file holds, so nothing is written.
    EXPECT_EQ(writes.take(), 0);

    // A value the store cannot keep is refused; the others of the batch are still saved.
    EXPECT_FALSE(store.setObjects({{QStringLiteral("HotKeys"), QStringLiteral("F2")}, {QStringLiteral("bytes"), QByteArray("x")}}));
    // The refused value does not stop the write of the rest.
    EXPECT_EQ(writes.take(), 1);
    KCJsonDefaultsStore reopened(dir.path(), Domain);
    EXPECT_EQ(reopened.objectForKey(QStringLiteral("HotKeys")), QVariant(QStringLiteral("F2")));
    EXPECT_EQ(reopened.objectForKey(QStringLiteral("vncPort")), QVariant::fromValue(qint64(5900)));
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("Old")).isValid());
    // Neither the key removed in the batch nor the refused one is on disk.
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("bytes")).isValid());
}

TEST_F(KCJsonDefaultsStoreTest, RemovesTemporaryFilesAKilledWriterLeft)
{
    // Named like a temporary file of this store: the store's path with a ".tmp-" suffix.
    const QString leftover = path() + QStringLiteral(".tmp-AbC123");
    const QString unrelated = QDir(dir.path()).filePath(QStringLiteral("other.json.tmp-AbC123"));
    ASSERT_TRUE(KCTestFiles::writeAll(leftover, "half"));
    ASSERT_TRUE(KCTestFiles::writeAll(unrelated, "not ours"));
    // Clearing happens when the store opens, with no further call made on it.
    KCJsonDefaultsStore store(dir.path(), Domain);
    EXPECT_FALSE(QFile::exists(leftover));
    // Only temporary files of the store's own file are removed.
    EXPECT_TRUE(QFile::exists(unrelated));
}


TEST_F(KCJsonDefaultsStoreTest, ReadOnlyFolderKeepsTheOldFileAndTheNewValueInMemory)
{
    KCFaultyFolder folder(dir.path());
    ASSERT_TRUE(folder.ready()) << folder.error().toStdString();
    KCJsonDefaultsStore store(dir.path(), Domain);
    ASSERT_TRUE(store.setObject(QStringLiteral("old"), QStringLiteral("HotKeys")));
    // The bytes on disk before the folder turns read-only, compared after the failed saves.
    const QByteArray before = readAll(store.filePath());

    ASSERT_TRUE(folder.setReadOnly(true)) << folder.error().toStdString();
    KCLogCapture log;
    EXPECT_FALSE(store.setObject(QStringLiteral("new"), QStringLiteral("HotKeys")));
    // A key never saved before fails the same way as a changed one.
    EXPECT_FALSE(store.setObject(qint64(22), QStringLiteral("sshPort")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot save settings")));
    // The value is held in memory despite the failed save, and the file on disk is left as it was.
    EXPECT_EQ(store.objectForKey(QStringLiteral("HotKeys")), QVariant(QStringLiteral("new")));
    EXPECT_EQ(readAll(store.filePath()), before);

    // Once the disk takes writes again, saving even an unchanged value writes everything held.
    ASSERT_TRUE(folder.setReadOnly(false)) << folder.error().toStdString();
    // The store writes here although sshPort already holds 22 in memory, because the file lacks
    // it; HotKeys "new" goes out in the same write.
    EXPECT_TRUE(store.setObject(qint64(22), QStringLiteral("sshPort")));
    KCJsonDefaultsStore reopened(dir.path(), Domain);
    EXPECT_EQ(reopened.objectForKey(QStringLiteral("HotKeys")), QVariant(QStringLiteral("new")));
    EXPECT_EQ(reopened.objectForKey(QStringLiteral("sshPort")), QVariant::fromValue(qint64(22)));
}

TEST_F(KCJsonDefaultsStoreTest, FullDiskKeepsTheOldFileIntact)
{
    KC_REQUIRE_ROOT();
    // Built with 64 * 1024 as its second argument; the 200 * 1024-character value below cannot be
    // saved within it.
    KCFaultyFolder folder(dir.path(), 64 * 1024);
    ASSERT_TRUE(folder.ready()) << folder.error().toStdString();
    KCJsonDefaultsStore store(dir.path(), Domain);
    ASSERT_TRUE(store.setObject(QStringLiteral("old"), QStringLiteral("HotKeys")));
    const QByteArray before = readAll(store.filePath());

    KCLogCapture log;
    EXPECT_FALSE(store.setObject(QString(200 * 1024, QLatin1Char('x')), QStringLiteral("HotKeys")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot save settings")));
    EXPECT_EQ(readAll(store.filePath()), before);
    // Only the store's file is left, hidden files included, so no partly written temporary file
    // remains after the failed write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{Domain + QStringLiteral(".json")});
    // A fresh store still reads the old value, so the old file was never replaced.
    EXPECT_EQ(KCJsonDefaultsStore(dir.path(), Domain).objectForKey(QStringLiteral("HotKeys")), QVariant(QStringLiteral("old")));
}
