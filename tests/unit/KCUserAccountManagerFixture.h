#pragma once

#include "KCAccountStore.h"
#include "KCAlertPresenter.h"
#include "KCDaemonIdentity.h"
#include "KCFakeAccountService.h"
#include "KCFakeTimerSource.h"
#include "KCMemoryDefaultsStore.h"
#include "KCNotificationCenter.h"
#include "KCUserAccountManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

// A keychain in memory that completes on the next turn of the loop, as a real one does, and
// can be told to refuse.
class KCScriptedUserKeychain final : public KCUserKeychain {
public:
    QHash<QString, QString> items;
    // Every operation fails with this while it is set.
    KCUserKeychainError failWith = KCUserKeychainError::None;
    int writes = 0;

    void readPassword(const QString &account, Completion done) override;
    void writePassword(const QString &account, const QString &password, Completion done) override;
    void deletePassword(const QString &account, Completion done) override;
    QString backendName() const override { return QStringLiteral("memory"); }

private:
    void later(KCUserKeychainResult result, Completion done);
};

// The daemon as the account client sees it: an identifier that is valid, missing, or arrives
// only after some settings requests.
class KCScriptedDaemonIdentity final : public KCDaemonIdentity {
public:
    std::optional<QString> uuid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // The settings request that makes the identifier known (1-based); 0: it never does.
    int knownAfterFetch = 1;
    // Each request completes twice, as a reply after its time-out does.
    bool answerTwice = false;
    int fetches = 0;

    void fetchSettings(std::function<void(bool success)> completion) override;
    std::optional<QString> computerUUID() const override { return _known ? uuid : std::nullopt; }
    void forget() { _known = false; }

private:
    bool _known = true;
};

// Answers every alert with its first button and remembers it.
class KCRecordingAlerts final : public KCAlertPresenter {
public:
    QList<Alert> shown;
    void present(const Alert &alert, std::function<void(int)> answered) override
    {
        shown.append(alert);
        answered(0);
    }
};

// The account client on the fake account service, with its stores, keychain and daemon in memory.
class KCUserAccountManagerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the manager (after the test has put what it likes into the stores).
    void createManager();
    // Runs the loop until the condition holds; false after the deadline.
    static bool waitFor(const std::function<bool()> &condition, int milliseconds = 10000);

    struct SignInResult {
        bool done = false;
        bool success = false;
        qint64 status = -1;
        std::optional<KCError> error;
        KCUserAccountManager::Reply reply;
    };
    KCUserAccountManager::SignInCompletion recordInto(SignInResult &result);
    // Signs in with e-mail and password against a service that accepts it.
    void signInAs(const QString &email, const QString &password);

    KCFakeAccountService service;
    KCMemoryDefaultsStore sharedDefaults;
    KCMemoryDefaultsStore standardDefaults;
    KCScriptedUserKeychain keychain;
    KCScriptedDaemonIdentity daemon;
    KCNotificationCenter center;
    KCFakeTimerSource timers;
    KCRecordingAlerts alerts;
    std::unique_ptr<KCAccountStore> store;
    std::unique_ptr<KCUserAccountManager> manager;
    std::unique_ptr<QSignalSpy> changes;
    std::unique_ptr<QSignalSpy> missingUUID;
};
