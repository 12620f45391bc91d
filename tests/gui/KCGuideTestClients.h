#pragma once

#include "FKSystemSources.h"
#include "HelperToolClient.h"
#include "KCAccountStore.h"
#include "KCFakeSystemInformationSources.h"
#include "KCGuideEnvironment.h"
#include "KCLocalServices.h"
#include "KCLoopbackListener.h"
#include "KCMemoryDefaultsStore.h"
#include "KCMemoryUserKeychain.h"
#include "KCNotificationCenter.h"
#include "KCUserAccountManager.h"

#include <QStringList>
#include <QUrl>

#include <memory>

// The clients the application's windows work with, as the tray composes them, on memory stores:
// the daemon client (on this process's system bus), the account client (on the service at the
// base URL), and a VNC and an SSH server of the test's own (KCLoopbackListener), which the
// services database and the SSH configuration point at. The shell's operations and opened web
// pages are recorded.
class KCGuideTestClients {
public:
    explicit KCGuideTestClients(const QString &serviceBaseURL = QStringLiteral("http://127.0.0.1:9/app/6.0"));
    ~KCGuideTestClients();

    KCGuideEnvironment environment();
    // A signed-in account in the stores, as a sign-in leaves it (kind 1: e-mail).
    void storeAccount(const QString &account, const QString &password, qint64 authType = 1);

    KCNotificationCenter center;
    KCMemoryDefaultsStore sharedDefaults;
    KCMemoryDefaultsStore standardDefaults;
    KCMemoryUserKeychain keychain;
    KCLoopbackListener vncServer;
    KCLoopbackListener sshServer;
    KCFakeSystemInformationSources machine;
    FKSystemSources sources;
    std::unique_ptr<HelperToolClient> helper;
    std::unique_ptr<KCAccountStore> store;
    std::unique_ptr<KCUserAccountManager> accounts;
    std::unique_ptr<KCLocalServices> services;

    // What the windows asked of the shell and the browser.
    QList<bool> statusBarItemShown;
    QList<bool> dockIconHidden;
    int menusShown = 0;
    QList<QUrl> openedUrls;
    // Times the daemon client was asked to open the sharing settings.
    int sharingSettingsOpened = 0;
};
