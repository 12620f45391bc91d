/*
 * Tests a keychain that keeps passwords in one JSON file, credentials.json, inside a folder given
 * at construction. Each test drives the asynchronous read, write and delete calls through
 * kcAwaitKeychain and checks the results. The cases cover the modes the folder and file get, items
 * kept apart per service in a shared file, refusal of links and of files owned by other users, a
 * damaged file kept with a copy beside it, and concurrent writers using separate keychain objects.
 */
#include "KCFileUserKeychain.h"
#include "KCTestFiles.h"
#include "KCUserKeychainTesting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// The service the tests store under; the planted file below names the same one, so a keychain that
// followed a link would find alice there.
const QString Service = QStringLiteral("com.fendrel.kovra.connect.mac");

using KCTestFiles::modeOf;
using KCTestFiles::readAll;

class KCFileUserKeychainTest : public ::testing::Test {
protected:
    // Lies two levels below an empty temporary root, so none of it exists until the keychain makes
    // it or a case arranges it.
    QString folder() const { return QDir(m_root.path()).filePath(QStringLiteral("config/kovra-connect")); }
    QString file() const { return QDir(folder()).filePath(QStringLiteral("credentials.json")); }

    // These helpers hand the keychain a done callback through kcAwaitKeychain and return the
    // result it yields.
    KCUserKeychainResult read(KCUserKeychain &keychain, const QString &account)
    {
        return kcAwaitKeychain([&](auto done) { keychain.readPassword(account, done); });
    }
    KCUserKeychainResult write(KCUserKeychain &keychain, const QString &account, const QString &password)
    {
        return kcAwaitKeychain([&](auto done) { keychain.writePassword(account, password, done); });
    }
    KCUserKeychainResult remove(KCUserKeychain &keychain, const QString &account)
    {
        return kcAwaitKeychain([&](auto done) { keychain.deletePassword(account, done); });
    }

    QTemporaryDir m_root;
};

TEST_F(KCFileUserKeychainTest, StoresPasswordsInAPrivateFile)
{
    KCFileUserKeychain keychain(Service, folder());
    // Nothing stored yet: no folder is made by asking.
    EXPECT_EQ(read(keychain, QStringLiteral("alice")).error, KCUserKeychainError::NotFound);
    // Deleting an account that is not stored counts as success, and neither call creates the
    // folder.
    EXPECT_TRUE(remove(keychain, QStringLiteral("alice")).ok());
    EXPECT_FALSE(QFileInfo::exists(folder()));

    EXPECT_TRUE(write(keychain, QStringLiteral("alice"), QStringLiteral("first")).ok());
    EXPECT_TRUE(write(keychain, QStringLiteral("bob"), QStringLiteral("pässwörd")).ok());
    // A second write for alice replaces her password rather than adding an item, as the item count
    // at the end shows.
    EXPECT_TRUE(write(keychain, QStringLiteral("alice"), QStringLiteral("second")).ok());
    // Only the owner may enter the folder or read and write the file.
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(read(keychain, QStringLiteral("alice")).password, QStringLiteral("second"));
    EXPECT_EQ(read(keychain, QStringLiteral("bob")).password, QStringLiteral("pässwörd"));

    // Another program's keychain on the same file: each sees its own service's items only, and
    // a change by one is seen by the other at once.
    KCFileUserKeychain otherService(QStringLiteral("other.service"), folder());
    EXPECT_EQ(read(otherService, QStringLiteral("alice")).error, KCUserKeychainError::NotFound);
    EXPECT_TRUE(write(otherService, QStringLiteral("alice"), QStringLiteral("elsewhere")).ok());
    KCFileUserKeychain sameService(Service, folder());
    EXPECT_TRUE(remove(sameService, QStringLiteral("bob")).ok());
    EXPECT_EQ(read(keychain, QStringLiteral("bob")).error, KCUserKeychainError::NotFound);
    EXPECT_EQ(read(keychain, QStringLiteral("alice")).password, QStringLiteral("second"));
    EXPECT_EQ(read(otherService, QStringLiteral("alice")).password, QStringLiteral("elsewhere"));

    const QJsonArray items = QJsonDocument::fromJson(readAll(file())).object().value(QStringLiteral("items")).toArray();
    // Service's alice and other.service's alice remain; sameService removed bob.
    EXPECT_EQ(items.size(), 2);
}

TEST_F(KCFileUserKeychainTest, NamesItsFileForTheUser)
{
    const QByteArray home = qgetenv("HOME");
    // backendName() shortens the path with ~ when it lies under HOME, so HOME is pointed at the
    // temporary root for this check.
    qputenv("HOME", m_root.path().toUtf8());
    EXPECT_EQ(KCFileUserKeychain(Service, folder()).backendName(),
              QStringLiteral("file ~/config/kovra-connect/credentials.json"));
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", QDir(m_root.path()).filePath(QStringLiteral("xdg")).toUtf8());
    // With XDG_CONFIG_HOME set, the default folder is the program's subfolder inside it.
    EXPECT_EQ(KCFileUserKeychain::defaultFolder(), QDir(m_root.path()).filePath(QStringLiteral("xdg/kovra-connect")));
    qunsetenv("XDG_CONFIG_HOME");
}

// Whoever can swap the folder or the file could read the passwords or plant their own.
TEST_F(KCFileUserKeychainTest, RefusesLinksAndFilesOfOtherUsers)
{
    const QString elsewhere = QDir(m_root.path()).filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // A valid file at the link target holding a password for alice; every case checks that it is
    // neither read as alice's nor overwritten.
    const QByteArray planted = R"({"version": 1, "items": [{"class": "genp", "service": "com.fendrel.kovra.connect.mac", "account": "alice", "password": "planted"}]})";
    ASSERT_TRUE(KCTestFiles::writeAll(QDir(elsewhere).filePath(QStringLiteral("credentials.json")), planted));
    // Null where no such user exists; the two root-only cases are skipped then.
    const struct passwd *nobody = ::getpwnam("nobody");

    const struct Case {
        const char *name;
        bool needsRoot;
        std::function<void()> arrange;
    } cases[] = {
        {"folder is a symbolic link", false, [&] { ASSERT_TRUE(QFile::link(elsewhere, folder())); }},
        {"file is a symbolic link", false,
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder()));
             ASSERT_TRUE(QFile::link(QDir(elsewhere).filePath(QStringLiteral("credentials.json")), file()));
         }},
        {"file belongs to another user", true,
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder()));
             ASSERT_TRUE(KCTestFiles::writeAll(file(), planted));
             ASSERT_EQ(::chown(QFile::encodeName(file()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
         }},
        {"folder belongs to another user", true,
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder()));
             ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && (::geteuid() != 0 || !nobody))
            continue; // only root can give a file away
        // Each case starts from an empty config folder, so one case's link or foreign owner cannot
        // carry over into the next.
        QDir(QDir(m_root.path()).filePath(QStringLiteral("config"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QDir(m_root.path()).filePath(QStringLiteral("config"))));
        c.arrange();

        KCFileUserKeychain keychain(Service, folder());
        // Every operation must fail with Other, reading included, and none may yield a password.
        const KCUserKeychainResult results[] = {
            read(keychain, QStringLiteral("alice")),
            write(keychain, QStringLiteral("alice"), QStringLiteral("mine")),
            remove(keychain, QStringLiteral("alice")),
        };
        for (const KCUserKeychainResult &result : results) {
            EXPECT_EQ(result.error, KCUserKeychainError::Other) << result.message.toStdString();
            EXPECT_FALSE(result.password.has_value());
        }
        EXPECT_EQ(readAll(QDir(elsewhere).filePath(QStringLiteral("credentials.json"))), planted);
    }
}

TEST_F(KCFileUserKeychainTest, ADamagedFileIsKeptAndNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Cut off in the middle of a string, so the file cannot parse as JSON.
    const QByteArray damaged = R"({"version": 1, "items": [{"class": "genp", "service": "com.fendrel.kovra.con)";
    ASSERT_TRUE(KCTestFiles::writeAll(file(), damaged));

    KCFileUserKeychain keychain(Service, folder());
    const KCUserKeychainResult results[] = {
        read(keychain, QStringLiteral("alice")),
        write(keychain, QStringLiteral("alice"), QStringLiteral("new")),
        remove(keychain, QStringLiteral("alice")),
    };
    for (const KCUserKeychainResult &result : results) {
        EXPECT_EQ(result.error, KCUserKeychainError::Other);
        EXPECT_TRUE(result.message.contains(QStringLiteral("damaged"))) << result.message.toStdString();
    }
    EXPECT_EQ(readAll(file()), damaged);
    // Three failing calls still leave exactly one copy, named credentials.json.damaged- followed
    // by a suffix.
    const QStringList copies = QDir(folder()).entryList({QStringLiteral("credentials.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(QDir(folder()).filePath(copies.first())), damaged);

    // Once the user removed it, passwords can be stored again.
    ASSERT_TRUE(QFile::remove(file()));
    // With the file gone, the write starts a new file in the folder that is already there.
    EXPECT_TRUE(write(keychain, QStringLiteral("alice"), QStringLiteral("new")).ok());
    EXPECT_EQ(read(keychain, QStringLiteral("alice")).password, QStringLiteral("new"));
}

// Two programs (here: two keychains, each working on a thread of its own) changing the file at
// once: every change survives, and every read finds a whole file.
TEST_F(KCFileUserKeychainTest, ConcurrentWritersLoseNoChange)
{
    // 25 writes per writer: the final file must hold all 50 items, and second-24 is the last of
    // second's.
    constexpr int PerWriter = 25;
    KCFileUserKeychain first(Service, folder());
    KCFileUserKeychain second(Service, folder());
    KCFileUserKeychain reader(Service, folder());
    int answered = 0;
    int failed = 0;
    // NotFound is no failure here, since the reader may ask for first-i before first has stored
    // it.
    const auto count = [&](const KCUserKeychainResult &result) {
        ++answered;
        if (!result.ok() && result.error != KCUserKeychainError::NotFound)
            ++failed;
    };
    for (int i = 0; i < PerWriter; ++i) {
        first.writePassword(QStringLiteral("first-%1").arg(i), QStringLiteral("pw-%1").arg(i), count);
        second.writePassword(QStringLiteral("second-%1").arg(i), QStringLiteral("pw-%1").arg(i), count);
        reader.readPassword(QStringLiteral("first-%1").arg(i), count);
    }
    // Waits for all 75 completions: 25 writes from each writer plus 25 reads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 3 * PerWriter; }, 60000));
    EXPECT_EQ(failed, 0);

    const QJsonArray items = QJsonDocument::fromJson(readAll(file())).object().value(QStringLiteral("items")).toArray();
    EXPECT_EQ(items.size(), 2 * PerWriter);
    EXPECT_EQ(read(reader, QStringLiteral("second-24")).password, QStringLiteral("pw-24"));
}

} // namespace
