#pragma once

#include "AppDelegate.h"
#include "HelperToolClient.h"
#include "KCAccountStore.h"
#include "KCFakeAccountService.h"
#include "KCFakeDesktopNotifications.h"
#include "KCFakeStatusNotifierWatcher.h"
#include "KCFakeTimerSource.h"
#include "KCMemoryDefaultsStore.h"
#include "KCMemoryUserKeychain.h"
#include "KCNotificationCenter.h"
#include "KCUserAccountManager.h"
#include "KCWidgetAlertPresenter.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The tray's shell in this process, as main() composes it, with stand-ins for the outside: the
// stores in memory, the keyring in memory, the account service on loopback, desktop
// notifications recorded, web pages recorded instead of opened, time driven by the test. The
// daemon client talks to no daemon unless a test gives it one; tests put statuses into it as the
// daemon's call-backs would. The panel of KCTrayPanel reads the tray as a desktop would.
class KCTrayFixture : public ::testing::Test {
protected:
    static const QString Alice;
    static const QString Password;

    void SetUp() override;
    void TearDown() override;

    // An account signed in before the application starts.
    void storeAccount(const QString &account = Alice, qint64 authType = 1);
    // Runs the launch sequence and waits until the panel has the new tray item.
    void launch(const std::function<void(AppDelegate::Environment &)> &adjust = {});
    // The daemon's status dictionary, as the client mirrors it (mode 1 manual, 2 automatic).
    static QVariantMap daemonSettings(qint64 mode, const QString &address = QStringLiteral("203.0.113.7"));
    // The client's status becomes this one (as after a call-back) and the tray shows it.
    void showStatus(qint64 status, qint64 mode = 2);

    std::optional<KCFakeStatusNotifierWatcher::Item> panelItem();
    std::optional<KCFakeStatusNotifierWatcher::MenuEntry> panelMenu();
    // Clicks the menu entry with this label, as the panel does.
    bool clickInPanel(const QString &label);
    QString log() const;

    QTemporaryDir folder;
    KCMemoryDefaultsStore standardDefaults;
    KCMemoryDefaultsStore sharedDefaults;
    KCMemoryUserKeychain keychain;
    std::unique_ptr<KCAccountStore> store;
    KCNotificationCenter center;
    KCFakeTimerSource timers;
    std::unique_ptr<HelperToolClient> client;
    KCFakeAccountService service;
    std::unique_ptr<KCUserAccountManager> accounts;
    KCFakeDesktopNotifications notifications;
    KCWidgetAlertPresenter alerts;
    KCMachineConfiguration::Application pages;
    KCApplicationWindows windows;
    QList<QUrl> opened;
    QStringList relaunched;
    int terminated = 0;
    bool screenSharingRunning = true;
    std::unique_ptr<AppDelegate> delegate;
    QString itemService;
};
