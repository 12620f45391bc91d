#pragma once

#include "KCGuideEnvironment.h"
#include "KCPasswordPrompt.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class GeneralPreferencesViewController;
}
class KCDefaultsStore;
class KCWidgetAlertPresenter;

// Preferences' General tab: secure shell instead of screen sharing, keeping the computer awake,
// remote login, hiding the tray icon and the taskbar entry, the tray menu, and the account's
// two-factor authentication.
//
// The daemon's two settings reach it when the tab disappears (another tab, or the window closes),
// and only when they differ from what the daemon holds. The two-factor switch changes only once the
// account's password was given and the account service agreed; a cancelled or failed attempt
// turns it back.
class GeneralPreferencesViewController final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPreferencesViewController(const KCGuideEnvironment &environment, QWidget *parent = nullptr);
    ~GeneralPreferencesViewController() override;

    bool isRemoteLoginEnabled() const { return _isRemoteLoginEnabled; }
    bool useSecureConnection() const { return _useSecureConnection; }
    void setUseSecureConnection(bool use);
    bool preventComputerFromSleeping() const { return _preventComputerFromSleeping; }
    void setPreventComputerFromSleeping(bool prevent);
    bool use2FA() const { return _use2FA; }
    bool isSignedIn() const { return _isSignedIn; }
    // E-mail accounts (and kinds this version does not know) have a password to change it with.
    bool canUse2FA() const;
    // The password question of the two-factor switch while it is open.
    KCPasswordPrompt *passwordPrompt() const { return _passwordPrompt; }

public Q_SLOTS:
    void enableRemoteLogin();
    void showMenu();
    void hideInMenuBarChanged(bool hide);
    void hideInDockChanged(bool hide);
    // The two-factor box was clicked: use2FA holds the new wish.
    void twoFAOptionChanged();

Q_SIGNALS:
    // The daemon's settings were fetched (or the fetch failed) when the tab loaded.
    void settingsLoaded(bool success);
    void remoteLoginChecked(bool enabled);
    // The account service told whether the account wants two-factor codes.
    void twoFactorLoaded(bool use2FA);
    // A two-factor change ended: the box shows the outcome.
    void twoFactorChangeEnded(bool use2FA);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    KCDefaultsStore &standardDefaults() const;
    void loadFromDaemonClient();
    void checkRemoteLogin();
    void setRemoteLoginEnabled(bool enabled);
    void setUse2FA(bool use);
    void refreshSignedIn();
    void sendChangedSettings();
    void showTwoFactorFailure(const QString &text);
    void endTwoFactorChange();
    void refresh();

    std::unique_ptr<Ui::GeneralPreferencesViewController> _ui;
    KCGuideEnvironment _env;
    std::unique_ptr<KCWidgetAlertPresenter> _alerts;
    QPointer<KCPasswordPrompt> _passwordPrompt;
    bool _isRemoteLoginEnabled = false;
    bool _remoteLoginKnown = false;
    bool _checkingRemoteLogin = false;
    bool _useSecureConnection = false;
    bool _preventComputerFromSleeping = false;
    // What the daemon holds, as far as this tab knows: what it last read or sent.
    bool _daemonUseSecureConnection = false;
    bool _daemonPreventComputerFromSleeping = false;
    bool _use2FA = false;
    bool _changingTwoFactor = false;
    bool _isSignedIn = false;
};
