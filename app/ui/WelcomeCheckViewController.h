#pragma once

#include "FKWelcomeGuideViewController.h"

#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace Ui {
class WelcomeCheckViewController;
}
class HelperToolClient;
class KCLocalServices;
class KCNotificationCenter;

// The guide's page that shows whether this computer can be reached: it follows the daemon's
// status while it is on screen, with a text and a picture for each status and a "WG: " log line
// for each trouble. The guide moves on from it only once the computer is reachable (or set up by
// hand); otherwise Done ends the guide here.
//
// While the status says screen sharing is off, it looks again every half second, so it notices at
// once when the user switches the VNC server on. For a trouble the user can do something about,
// a link leads to the help page on it.
class WelcomeCheckViewController final : public FKWelcomeGuideViewController {
    Q_OBJECT
public:
    static constexpr int kRemoteManagementEnabledTimerDelay = 500;

    // Help pages are helpBase followed by the topic, opened with openUrl.
    WelcomeCheckViewController(HelperToolClient &helper, KCNotificationCenter &center, KCLocalServices &services,
                               const QUrl &helpBase = {}, std::function<bool(const QUrl &)> openUrl = {}, QWidget *parent = nullptr);
    ~WelcomeCheckViewController() override;

    bool shouldStopNavigation() const override { return !_isServiceUpAndRunning; }

    qint64 portMappingStatus() const { return _portMappingStatus; }
    // Takes the status and refreshes the page on the next turn of the event loop.
    void setPortMappingStatus(qint64 status);
    // The picture's name ("enabled-large", "warning-large" for double NAT, "disabled-large", or
    // the neutral "caution" while the daemon is still working; empty before the first refresh) and
    // the status's text.
    QString serviceStatusIcon() const { return _serviceStatusIcon; }
    QString serviceStatus() const { return _serviceStatus; }
    bool isServiceUpAndRunning() const { return _isServiceUpAndRunning; }
    bool isRemoteManagementEnabledTimerActive() const { return isRemoteManagementEnabledTimer.isActive(); }

    // The translation key of the status's text, whether the computer counts as reachable, and the
    // log line (empty: none).
    struct StatusRow {
        const char *key;
        bool upAndRunning;
        QString logLine;
    };
    static StatusRow rowForStatus(qint64 status);
    // The daemon is still at work (3, or a status this version does not know).
    static bool isStillWorking(qint64 status);
    // The help page's topic for the status; empty when there is none.
    static QString helpTopicForStatus(qint64 status);
    // The help page the link leads to now; empty while the link is hidden.
    QUrl helpPage() const;

public Q_SLOTS:
    void portMappingStatusChanged();
    void remoteManagementTimerTriggered();

Q_SIGNALS:
    // The page shows the status now.
    void refreshed(qint64 status);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void setServiceUpAndRunning(bool upAndRunning);

    std::unique_ptr<Ui::WelcomeCheckViewController> _ui;
    HelperToolClient &_helper;
    KCNotificationCenter &_center;
    KCLocalServices &_services;
    QUrl _helpBase;
    QMetaObject::Connection _observer;
    QTimer isRemoteManagementEnabledTimer;
    qint64 _portMappingStatus = 0;
    QString _serviceStatusIcon;
    QString _serviceStatus;
    bool _isServiceUpAndRunning = false;
    bool _probing = false;
};
