#pragma once

#include "FKWelcomeGuideViewController.h"

#include <QTimer>

#include <memory>

namespace Ui {
class WelcomeServicesViewController;
}
class HelperToolClient;
class KCLocalServices;

// The guide's page that asks for screen sharing (a VNC server) and, optionally, remote login (an
// SSH server). While it is on screen it asks every half second whether each server listens, and
// again whenever the application becomes active; Continue stays disabled while no VNC server
// listens. Its button opens the desktop's sharing settings and goes once both servers run.
//
// It asks only while it is shown: the guide is kept for the application's life, and a page nobody
// sees need not knock on the servers twice a second.
class WelcomeServicesViewController final : public FKWelcomeGuideViewController {
    Q_OBJECT
    Q_PROPERTY(bool isScreenSharingEnabled READ isScreenSharingEnabled WRITE setScreenSharingEnabled NOTIFY screenSharingChanged)
    Q_PROPERTY(bool isRemoteLoginEnabled READ isRemoteLoginEnabled WRITE setRemoteLoginEnabled NOTIFY remoteLoginChanged)
    Q_PROPERTY(bool shouldShowOpenSettingsButton READ shouldShowOpenSettingsButton)
public:
    static constexpr int checkForEnabledServicesInterval = 500;

    WelcomeServicesViewController(HelperToolClient &helper, KCLocalServices &services, QWidget *parent = nullptr);
    ~WelcomeServicesViewController() override;

    bool requiresValidationBeforeContinuing() const override { return !_isScreenSharingEnabled; }

    bool isScreenSharingEnabled() const { return _isScreenSharingEnabled; }
    void setScreenSharingEnabled(bool enabled);
    bool isRemoteLoginEnabled() const { return _isRemoteLoginEnabled; }
    void setRemoteLoginEnabled(bool enabled);
    bool shouldShowOpenSettingsButton() const { return !(_isScreenSharingEnabled && _isRemoteLoginEnabled); }
    // The name of the picture beside each status ("enabled-small", "warning-small"; "caution"
    // until the first answer), and the status's text.
    QString screenSharingStatusIcon() const { return _screenSharingStatusIcon; }
    QString remoteLoginStatusIcon() const { return _remoteLoginStatusIcon; }
    QString screenSharingStatus() const;
    QString remoteLoginStatus() const;
    bool isChecking() const { return checkForEnabledServicesTimer.isActive(); }

public Q_SLOTS:
    // Open the desktop's sharing settings; the flags change once the user switched a server on.
    void enableScreenSharing();
    void enableRemoteLogin();
    void checkIfServicesAreEnabled();

Q_SIGNALS:
    void screenSharingChanged(bool enabled);
    void remoteLoginChanged(bool enabled);
    // Both servers were asked once more.
    void servicesChecked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    std::unique_ptr<Ui::WelcomeServicesViewController> _ui;
    HelperToolClient &_helper;
    KCLocalServices &_services;
    QTimer checkForEnabledServicesTimer;
    bool _checking = false;
    bool _isScreenSharingEnabled = false;
    bool _isRemoteLoginEnabled = false;
    bool _screenSharingKnown = false;
    bool _remoteLoginKnown = false;
    QString _screenSharingStatusIcon = QStringLiteral("caution");
    QString _remoteLoginStatusIcon = QStringLiteral("caution");
};
