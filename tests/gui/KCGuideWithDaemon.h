#pragma once

#include "KCDaemonOnPrivateBus.h"
#include "KCFakeAccountService.h"
#include "KCGuideTestClients.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

class GeneralPreferencesViewController;
class KCPasswordPrompt;
class PreferencesWindowController;
class QWidget;

// The windows' world on a first run: the real daemon on a private system bus (in a network
// namespace of its own, or in the router lab's client beside the test), the application's clients
// on it, and the fake account service the account client signs in at. Needs root.
class KCGuideWithDaemon : public ::testing::Test {
protected:
    static const QString Alice;
    static const QString Password;

    void SetUp() override;
    void TearDown() override;

    // The daemon on its bus, then the application's clients, which know its settings once this
    // returns. In the lab the daemon maps on the lab's router.
    void startDaemon(bool inRouterLab);
    // Signs in with the account client, as the guide's sign-in page does, and waits until the
    // daemon holds the account.
    void signIn();
    QVariantMap daemonSettings();
    // What `kovractl status` prints.
    QString kovractlStatus();
    // A Preferences window on screen, its tabs loaded from the daemon.
    std::unique_ptr<PreferencesWindowController> openPreferences();

    static bool noAlertOpen(QWidget *window);
    // The password question the two-factor switch opened, once it is on screen.
    static KCPasswordPrompt *shownPrompt(GeneralPreferencesViewController *general);

    QTemporaryDir logs;
    KCFakeAccountService service;
    KCDaemonOnPrivateBus world;
    std::unique_ptr<KCGuideTestClients> clients;
};
