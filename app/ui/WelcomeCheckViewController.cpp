/*
 * Shows the daemon's port-mapping status as a text, a picture and an optional help link, and tells
 * the guide whether it may move on. While the page is shown, status notifications from the center
 * make it read the status from the helper. refresh() applies the status on a later turn of the
 * event loop: it picks the row, logs the trouble, sets picture and link, updates navigation and
 * emits refreshed. While the status is 1, a repeating timer re-reads the status and probes the
 * local services directly.
 */
#include "WelcomeCheckViewController.h"

#include "FKWelcomeGuidePageController.h"
#include "HelperToolClient.h"
#include "KCGuideStyle.h"
#include "KCLocalServices.h"
#include "KCNotificationCenter.h"
#include "ui_WelcomeCheckViewController.h"

#include <QPointer>
#include <QShowEvent>

namespace {

// Size of the status picture, in pixels, used on every refresh.
const QSize statusIconSize(64, 64);

} // namespace

WelcomeCheckViewController::WelcomeCheckViewController(HelperToolClient &helper, KCNotificationCenter &center,
                                                       KCLocalServices &services, const QUrl &helpBase,
                                                       std::function<bool(const QUrl &)> openUrl, QWidget *parent)
    : FKWelcomeGuideViewController(parent)
    , _ui(std::make_unique<Ui::WelcomeCheckViewController>())
    , _helper(helper)
    , _center(center)
    , _services(services)
    , _helpBase(helpBase)
{
    _ui->setupUi(this);
    _ui->helpLink->setUrlOpener(std::move(openUrl));
    _ui->helpLink->hide();
    KCGuideStyle::makeTitle(_ui->titleLabel);
    KCGuideStyle::makeTitle(_ui->serviceStatusLabel, 2);
    // Only the interval is set here: refresh() starts the timer, and refresh() or hideEvent()
    // stops it.
    isRemoteManagementEnabledTimer.setInterval(kRemoteManagementEnabledTimerDelay);
    connect(&isRemoteManagementEnabledTimer, &QTimer::timeout, this, &WelcomeCheckViewController::remoteManagementTimerTriggered);
}

WelcomeCheckViewController::~WelcomeCheckViewController() = default;

WelcomeCheckViewController::StatusRow WelcomeCheckViewController::rowForStatus(qint64 status)
{
    // Only 4 and 10 count as up and running. 0 and 2 share one row, and 6 and 9 share a text but
    // log different lines. For example, 42 falls to the default: the initializing text, not up,
    // and the log line "WG: 42".
    switch (status) {
    case 0:
    case 2:
        return {"MENU_NOT_SIGNED_IN", false, QStringLiteral("WG: notSet or notSignedIn")};
    case 1:
        return {"MENU_STATUS_NO_SCREEN_SHARING_SERVICE", false, QStringLiteral("WG: noScreenSharingService")};
    case 4:
        return {"MENU_STATUS_SUCCESS", true, {}};
    case 5:
        return {"MENU_STATUS_FAILED", false, QStringLiteral("WG: failed")};
    case 6:
        return {"MENU_STATUS_UNAVAILABLE", false, QStringLiteral("WG: unavailable")};
    case 7:
        return {"MENU_STATUS_DISABLED", false, QStringLiteral("WG: disabledOnRouter")};
    case 8:
        return {"MENU_STATUS_DOUBLE_NAT", false, QStringLiteral("WG: doubleNAT")};
    case 9:
        return {"MENU_STATUS_UNAVAILABLE", false, QStringLiteral("WG: systemError")};
    case 10:
        return {"MENU_STATUS_MANUAL_SETTINGS", true, {}};
    case 11:
        return {"MENU_STATUS_NO_IP_ADDRESS", false, QStringLiteral("WG: noPublicIPAddress")};
    case 12:
        return {"MENU_STATUS_SHARED_IP_ADDRESS", false, QStringLiteral("WG: sharedIPAddress")};
    case 13:
        return {"MENU_STATUS_TIMEOUT", false, QStringLiteral("WG: timeout")};
    case 14:
        return {"MENU_STATUS_SERVICE_NOT_RUNNING", false, QStringLiteral("WG: serviceNotRunning")};
    case 15:
        return {"MENU_STATUS_UNKNOWN_ERROR", false, QStringLiteral("WG: unknownError")};
    case 16:
        return {"MENU_STATUS_NO_ROUTER", false, QStringLiteral("WG: noRouter")};
    case 17:
        return {"MENU_STATUS_NAT_TRAVERSAL", false, QStringLiteral("WG: natTravelsal")};
    default:
        // 3 (working) and anything this version does not know.
        return {"MENU_STATUS_INITIALIZING", false, QStringLiteral("WG: %1").arg(status)};
    }
}

bool WelcomeCheckViewController::isStillWorking(qint64 status)
{
    // Matches the default branch of rowForStatus: 18 or -1 give true, while 17 gives false.
    return status == 3 || status > 17 || status < 0;
}

// The topics of the help for the current status that the status menu offers too.
QString WelcomeCheckViewController::helpTopicForStatus(qint64 status)
{
    // Statuses 1, 4 and 10, and unknown ones, have no topic, so the link stays hidden for them.
    switch (status) {
    case 5:
    case 6:
    case 7:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
        return QStringLiteral("port-mapping-issues");
    case 8:
        return QStringLiteral("double-nat");
    case 9:
        return QStringLiteral("other-issues");
    case 11:
        return QStringLiteral("ip-address-issues");
    case 12:
        return QStringLiteral("shared-address");
    default:
        return {};
    }
}

QUrl WelcomeCheckViewController::helpPage() const
{
    // isVisibleTo(this) looks at the link's own shown state within the page, so the answer holds
    // even while the page itself is hidden.
    return _ui->helpLink->isVisibleTo(this) ? _ui->helpLink->URL() : QUrl();
}

void WelcomeCheckViewController::setPortMappingStatus(qint64 status)
{
    // Stored at once, so portMappingStatus() returns the new value before the queued refresh has
    // run.
    _portMappingStatus = status;
    // Each call queues its own refresh; the QPointer drops the call if the page is deleted before
    // it runs.
    QMetaObject::invokeMethod(
        this, [page = QPointer<WelcomeCheckViewController>(this)] {
            if (page)
                page->refresh();
        },
        Qt::QueuedConnection);
}

void WelcomeCheckViewController::portMappingStatusChanged()
{
    // The status is read from the helper when the queued call runs, not when the notification
    // arrives.
    QMetaObject::invokeMethod(
        this, [page = QPointer<WelcomeCheckViewController>(this)] {
            if (page)
                page->setPortMappingStatus(page->_helper.status());
        },
        Qt::QueuedConnection);
}

// The status says screen sharing is off; it changes only once someone tells the daemon client
// the server runs, so the page looks for the server itself as well.
void WelcomeCheckViewController::remoteManagementTimerTriggered()
{
    // _probing allows one probe at a time; ticks while it is pending only re-read the status. The
    // answer is acted on only if the status is still 1 when it arrives.
    if (!_probing) {
        _probing = true;
        _services.probe(this, [this](bool screenSharing, bool) {
            _probing = false;
            if (screenSharing && _portMappingStatus == 1)
                _helper.updateScreenSharingStatus(true);
        });
    }
    // Every tick re-reads the status; the refresh that follows restarts the timer while the status
    // is still 1.
    portMappingStatusChanged();
}

void WelcomeCheckViewController::refresh()
{
    // Stopped first, so polling goes on only if the new status is still 1 and the page is visible;
    // each restart counts the interval from this refresh.
    isRemoteManagementEnabledTimer.stop();
    const StatusRow row = rowForStatus(_portMappingStatus);
    _serviceStatus = qtTrId(row.key);
    if (!row.logLine.isEmpty())
        _helper.log(row.logLine);
    // Only while the page is shown: a hidden page follows nothing.
    if (_portMappingStatus == 1 && isVisible())
        isRemoteManagementEnabledTimer.start();
    setServiceUpAndRunning(row.upAndRunning);
    _ui->serviceStatusLabel->setText(_serviceStatus);
    const QString topic = helpTopicForStatus(_portMappingStatus);
    // resolved() follows standard relative-URL rules: with a base ending in a slash the topic is
    // appended, while without one it replaces the base's last path segment.
    _ui->helpLink->setURL(topic.isEmpty() || _helpBase.isEmpty() ? QUrl() : _helpBase.resolved(QUrl(topic)));
    _ui->helpLink->setVisible(!_ui->helpLink->URL().isEmpty());
    // Without a page controller only the navigation update is skipped; the signal is still
    // emitted.
    if (FKWelcomeGuidePageController *pages = pageController())
        pages->updateNavigation();
    Q_EMIT refreshed(_portMappingStatus);
}

void WelcomeCheckViewController::setServiceUpAndRunning(bool upAndRunning)
{
    _isServiceUpAndRunning = upAndRunning;
    // Up and running wins, then double NAT (8), then still working. For example, 7 is none of
    // these and gets "disabled-large", while 3 gets "caution".
    if (upAndRunning)
        _serviceStatusIcon = QStringLiteral("enabled-large");
    else if (_portMappingStatus == 8)
        _serviceStatusIcon = QStringLiteral("warning-large");
    else if (isStillWorking(_portMappingStatus))
        // A red cross beside "Connecting…" would announce a failure that has not happened.
        _serviceStatusIcon = QStringLiteral("caution");
    else
        _serviceStatusIcon = QStringLiteral("disabled-large");
    _ui->serviceStatusIconLabel->setPixmap(KCGuideStyle::pixmap(KCGuideStyle::image(_serviceStatusIcon), statusIconSize, this));
}

void WelcomeCheckViewController::showEvent(QShowEvent *event)
{
    FKWelcomeGuideViewController::showEvent(event);
    // Shows sent by the window system neither resubscribe nor re-read the status.
    if (event->spontaneous())
        return;
    // The stored connection keeps repeated shows from connecting more than once.
    if (!_observer)
        _observer = connect(&_center, &KCNotificationCenter::portMappingStatusChanged, this, &WelcomeCheckViewController::portMappingStatusChanged);
    // Reads the status at once rather than waiting for the next notification.
    setPortMappingStatus(_helper.status());
}

void WelcomeCheckViewController::hideEvent(QHideEvent *event)
{
    FKWelcomeGuideViewController::hideEvent(event);
    if (event->spontaneous())
        return;
    // Clearing _observer lets the next show connect again; the last status stays displayed.
    disconnect(_observer);
    _observer = {};
    isRemoteManagementEnabledTimer.stop();
}

void WelcomeCheckViewController::changeEvent(QEvent *event)
{
    FKWelcomeGuideViewController::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        _ui->retranslateUi(this);
        // Also redoes the status text, which comes from qtTrId in refresh() rather than from the
        // form.
        refresh();
    }
}
