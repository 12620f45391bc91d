#pragma once

#include "KCAccountStore.h"
#include "KCDaemonIdentity.h"
#include "KCFakeAccountService.h"
#include "KCFakeOAuthProvider.h"
#include "KCGoogleSignIn.h"
#include "KCMemoryDefaultsStore.h"
#include "KCMemoryUserKeychain.h"
#include "KCNotificationCenter.h"
#include "KCSignInContext.h"
#include "KCSignInWithApple.h"
#include "KCTestAppleCallbackHandler.h"
#include "KCTestBrowser.h"
#include "KCUserAccountManager.h"
#include "KCWidgetAlertPresenter.h"

#include <QTemporaryDir>

#include <memory>

// A daemon whose identifier is known from the start.
class KCKnownDaemonIdentity final : public KCDaemonIdentity {
public:
    void fetchSettings(std::function<void(bool)> completion) override { completion(true); }
    std::optional<QString> computerUUID() const override { return QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); }
};

// Everything the sign-in windows meet, in the test's process: the account client on the fake
// account service with its stores and keychain in memory, the Apple and Google sign-ins with a
// fake OAuth provider, a test browser that follows the sign-in pages (and hands the Apple
// callback to the handler above), the shell's support request counted, and the application's
// log in a folder of the test's own.
class KCSignInTestWorld {
public:
    KCSignInTestWorld();
    ~KCSignInTestWorld();

    KCSignInContext context();
    // The shared defaults as a successful sign-in leaves them, and the keychain.
    void storeAccount(const QString &account, const QString &password, qint64 authType);
    bool waitForBrowser(int visits);
    QString log() const;

    KCFakeAccountService service;
    KCFakeOAuthProvider provider;
    KCMemoryDefaultsStore sharedDefaults;
    KCMemoryDefaultsStore standardDefaults;
    KCMemoryUserKeychain keychain;
    KCKnownDaemonIdentity daemon;
    KCNotificationCenter center;
    KCWidgetAlertPresenter alerts;
    std::unique_ptr<KCAccountStore> store;
    std::unique_ptr<KCUserAccountManager> accounts;
    std::unique_ptr<KCSignInWithApple> apple;
    std::unique_ptr<KCGoogleSignIn> google;
    std::unique_ptr<KCTestAppleCallbackHandler> appleHandler;
    KCTestBrowser browser;
    // Every URL the windows opened, and whether the browser follows them.
    QList<QUrl> opened;
    bool browserFollows = true;
    QList<KCTestBrowser::Visit> visits;
    int supportRequests = 0;

private:
    bool open(const QUrl &url);
    QTemporaryDir _logs;
};
