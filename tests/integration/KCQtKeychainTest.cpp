/*
 * Runs KCQtKeychain against a gnome-keyring daemon on the process's private session bus, and
 * checks the keychain choice KCUserKeychainFactory makes for the command line. SetUp skips the
 * test when the daemon is missing, and otherwise builds a keychain before any keyring runs. Each
 * test then starts, stops, locks, restarts or replaces the Secret Service under that same
 * keychain. The read, write and remove helpers wrap each asynchronous call in kcAwaitKeychain, so
 * a test reads its result in line. That result carries the error kind, a numeric code, a message
 * and the password.
 */
#include "KCQtKeychain.h"
#include "KCTestSecretService.h"
#include "KCUserKeychainFactory.h"
#include "KCUserKeychainTesting.h"

#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Used both as the keychain's service and as the "server" attribute of the items it stores.
const QString Service = QLatin1String(KCUserKeychainFactory::Service);

// The Secret Service items of our service for an account.
QMap<QString, QString> itemOf(const QString &account)
{
    // The attributes countItems matches, so a count tells how many items one account has.
    return {{QStringLiteral("user"), account}, {QStringLiteral("server"), Service}};
}

class KCQtKeychainTest : public ::testing::Test {
protected:
    // Runs once, before any SetUp, so every keychain the suite makes sees the variables already
    // unset.
    static void SetUpTestSuite()
    {
        // QtKeychain prefers KWallet on KDE; these tests are about the Secret Service.
        for (const char *variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION"})
            qunsetenv(variable);
    }

    void SetUp() override
    {
        // Skipping in SetUp means the test body never runs.
        if (!KCTestSecretService::isInstalled())
            GTEST_SKIP() << "gnome-keyring-daemon is not installed; tools/setup.sh installs it";
        QString error;
        // The fixture keeps this as a raw pointer and never deletes it.
        m_bus = KCPrivateSessionBus::forProcess(&error);
        ASSERT_NE(m_bus, nullptr) << error.toStdString();
        // Built before any keyring runs; the tests start, stop and replace the keyring under this
        // same keychain.
        m_keychain = std::make_unique<KCQtKeychain>(Service, m_bus->connect());
    }

    void startKeyring()
    {
        // Assigning destroys any earlier keyring object, which is why the restart test stops it
        // before resetting.
        m_keyring = std::make_unique<KCTestSecretService>(*m_bus);
        ASSERT_TRUE(m_keyring->start()) << m_keyring->error().toStdString();
    }

    KCUserKeychainResult read(const QString &account)
    {
        // kcAwaitKeychain hands the call a completion and returns the result it receives; account
        // is captured by reference, which holds for the length of that wait.
        return kcAwaitKeychain([&](auto done) { m_keychain->readPassword(account, done); });
    }
    KCUserKeychainResult write(const QString &account, const QString &password)
    {
        return kcAwaitKeychain([&](auto done) { m_keychain->writePassword(account, password, done); });
    }
    KCUserKeychainResult remove(const QString &account)
    {
        return kcAwaitKeychain([&](auto done) { m_keychain->deletePassword(account, done); });
    }

    KCPrivateSessionBus *m_bus = nullptr;
    std::unique_ptr<KCTestSecretService> m_keyring;
    std::unique_ptr<KCQtKeychain> m_keychain;
};

TEST_F(KCQtKeychainTest, StoresReplacesAndRemovesPasswords)
{
    startKeyring();
    const QString account = QStringLiteral("alice@example.com");
    const QString other = QStringLiteral("bob@example.com");

    const KCUserKeychainResult missing = read(account);
    EXPECT_EQ(missing.error, KCUserKeychainError::NotFound);
    // A missing account must map to this code as well as to NotFound.
    EXPECT_EQ(missing.code(), -25300);

    EXPECT_TRUE(write(account, QStringLiteral("first")).ok());
    // A non-ASCII password must come back unchanged, as checked after the other account's changes.
    EXPECT_TRUE(write(other, QStringLiteral("pässwörd ✓")).ok());
    const KCUserKeychainResult first = read(account);
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    EXPECT_EQ(first.code(), 0);
    EXPECT_EQ(first.password, QStringLiteral("first"));

    // Writing again replaces the password; it does not add a second item.
    EXPECT_TRUE(write(account, QStringLiteral("second")).ok());
    EXPECT_EQ(read(account).password, QStringLiteral("second"));
    // One item, not two, is what proves the second write replaced the first.
    EXPECT_EQ(m_keyring->countItems(itemOf(account)), 1);
    EXPECT_EQ(read(other).password, QStringLiteral("pässwörd ✓"));

    EXPECT_TRUE(remove(account).ok());
    EXPECT_EQ(read(account).error, KCUserKeychainError::NotFound);
    EXPECT_EQ(m_keyring->countItems(itemOf(account)), 0);
    // Removing what is not there is no failure; the other account is untouched.
    EXPECT_TRUE(remove(account).ok());
    EXPECT_EQ(read(other).password, QStringLiteral("pässwörd ✓"));
}

// QtKeychain reports a read from a locked keyring as "entry not found" and a removal there as
// success, with the password left in place; neither may reach the application that way.
TEST_F(KCQtKeychainTest, LockedKeyringIsAccessDeniedWithoutWaitingForAPrompt)
{
    startKeyring();
    const QString account = QStringLiteral("carol@example.com");
    // Stored before locking, so the locked keyring really holds a password to protect.
    ASSERT_TRUE(write(account, QStringLiteral("secret")).ok());
    ASSERT_TRUE(m_keyring->lock());

    struct Case {
        const char *operation;
        std::function<KCUserKeychainResult()> run;
        KCUserKeychainError expected;
    } cases[] = {
        {"read", [&] { return read(account); }, KCUserKeychainError::AccessDenied},
        {"write", [&] { return write(account, QStringLiteral("changed")); }, KCUserKeychainError::AccessDenied},
        {"delete", [&] { return remove(account); }, KCUserKeychainError::AccessDenied},
        // Nothing locked holds this one: it is simply not there.
        {"read of an account never stored", [&] { return read(QStringLiteral("nobody@example.com")); },
         KCUserKeychainError::NotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        // No prompter can show on the test's bus, so the keyring refuses at once; a hang would
        // run into the test's deadline long before the keychain's own time-out.
        const KCUserKeychainResult result = c.run();
        EXPECT_EQ(result.error, c.expected) << result.message.toStdString();
        // Only the AccessDenied cases are tied to a code; the NotFound case is not checked for one
        // here.
        if (c.expected == KCUserKeychainError::AccessDenied) {
            EXPECT_EQ(result.code(), -25293);
        }
        // Whatever the failure, its message must not contain the stored password.
        EXPECT_FALSE(result.message.contains(QStringLiteral("secret")));
    }

    ASSERT_TRUE(m_keyring->unlock()) << m_keyring->error().toStdString();
    // Unlocking must show the old password, so the write and the delete made while locked changed
    // nothing.
    EXPECT_EQ(read(account).password, QStringLiteral("secret")) << "the locked keyring lost or changed the password";
}

TEST_F(KCQtKeychainTest, NoSecretServiceIsNoBackend)
{
    startKeyring();
    // With the daemon stopped, every operation must report NoBackend and this code.
    ASSERT_TRUE(m_keyring->stop());
    const std::function<KCUserKeychainResult()> operations[] = {
        [&] { return read(QStringLiteral("dave@example.com")); },
        [&] { return write(QStringLiteral("dave@example.com"), QStringLiteral("pw")); },
        [&] { return remove(QStringLiteral("dave@example.com")); },
    };
    for (const auto &operation : operations) {
        const KCUserKeychainResult result = operation();
        EXPECT_EQ(result.error, KCUserKeychainError::NoBackend) << result.message.toStdString();
        EXPECT_EQ(result.code(), -25291);
    }
}

// The keyring daemon restarting (a crash, or a late start at login) must not leave the
// application unable to store passwords until it restarts too.
TEST_F(KCQtKeychainTest, KeepsWorkingAfterTheSecretServiceRestarted)
{
    startKeyring();
    ASSERT_TRUE(write(QStringLiteral("erin@example.com"), QStringLiteral("before")).ok());
    // The daemon is stopped and its object destroyed before a new one starts on the same bus; the
    // write after that must succeed.
    ASSERT_TRUE(m_keyring->stop());
    m_keyring.reset();
    startKeyring();

    const KCUserKeychainResult written = write(QStringLiteral("erin@example.com"), QStringLiteral("after"));
    EXPECT_TRUE(written.ok()) << written.message.toStdString();
    EXPECT_EQ(read(QStringLiteral("erin@example.com")).password, QStringLiteral("after"));
}

// A Secret Service that takes calls and never answers them.
class SilentSecretService final : public QDBusVirtualObject {
public:
    // An empty introspection is enough: callers here never ask for it.
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // A delayed reply stops Qt from answering on its own; keeping the message and never
        // replying leaves every caller waiting.
        message.setDelayedReply(true);
        m_unanswered.append(message);
        // Returning true tells Qt the message was handled, so it sends no error back either.
        return true;
    }

private:
    QList<QDBusMessage> m_unanswered;
};

TEST_F(KCQtKeychainTest, AnUnansweredRequestEndsAtTheTimeOut)
{
    QDBusConnection connection = m_bus->connect();
    SilentSecretService silent;
    // SubPath also sends calls on any path below this one to the same object.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &silent,
                                                 QDBusConnection::SubPath));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.secrets")));
    // Keeps the wait short; the result must be Other, with a message saying the service did not
    // answer.
    m_keychain->setTimeout(300ms);

    const KCUserKeychainResult result = read(QStringLiteral("frank@example.com"));
    EXPECT_EQ(result.error, KCUserKeychainError::Other);
    EXPECT_TRUE(result.message.contains(QStringLiteral("did not answer"))) << result.message.toStdString();

    // silent is a local whose address the connection holds, so the name and the object are taken
    // off the bus before the test ends.
    connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/secrets"), QDBusConnection::UnregisterTree);
}

// kovractl's choice: a keyring whenever the session bus has one, running or startable; the
// private file only on a machine with none.
TEST_F(KCQtKeychainTest, CommandLineFallsBackToTheFileOnlyWithoutASecretService)
{
    QTemporaryDir folder;
    // Asks the factory for a choice and waits up to 20 seconds for its callback. When none comes,
    // the expectation fails and a default Choice is returned. context is a local that lives
    // through that wait.
    const auto choose = [&](const QDBusConnection &bus) {
        std::optional<KCUserKeychainFactory::Choice> chosen;
        QObject context;
        KCUserKeychainFactory::chooseForCommandLine(
            &context, [&](KCUserKeychainFactory::Choice choice) { chosen = std::move(choice); }, bus, folder.path());
        EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }, 20000));
        return chosen ? std::move(*chosen) : KCUserKeychainFactory::Choice{};
    };

    {
        SCOPED_TRACE("no session bus");
        // A bus address that cannot be reached: the choice must be the file at credentials.json in
        // the temporary folder, named in both backendName and the notice.
        const auto choice = choose(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                 QStringLiteral("kc-no-bus")));
        EXPECT_TRUE(choice.fileFallback);
        ASSERT_NE(choice.keychain, nullptr);
        EXPECT_EQ(choice.keychain->backendName(), QStringLiteral("file ") + folder.filePath(QStringLiteral("credentials.json")));
        EXPECT_TRUE(choice.notice.contains(folder.filePath(QStringLiteral("credentials.json"))));
    }
    {
        SCOPED_TRACE("a session bus without a Secret Service");
        // The private bus with no keyring started yet.
        const auto choice = choose(m_bus->connect());
        EXPECT_TRUE(choice.fileFallback);
    }
    {
        SCOPED_TRACE("a running Secret Service");
        startKeyring();
        const auto choice = choose(m_bus->connect());
        EXPECT_FALSE(choice.fileFallback);
        ASSERT_NE(choice.keychain, nullptr);
        EXPECT_EQ(choice.keychain->backendName(), QStringLiteral("Secret Service"));
    }
    {
        SCOPED_TRACE("a Secret Service the bus would start");
        KCPrivateSessionBus startable;
        // Registers the name as startable with /bin/false as its program, which exits at once. The
        // choice must therefore rest on the name being startable, not on a service actually
        // running.
        startable.addStartableService(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/bin/false"));
        ASSERT_TRUE(startable.start()) << startable.error().toStdString();
        const auto choice = choose(startable.connect());
        EXPECT_FALSE(choice.fileFallback);
    }
}

} // namespace
