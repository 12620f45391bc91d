/*
 * Mirrors the daemon's status dictionary into _settings and turns it into the application's
 * port-mapping status. fetchSettings and queryHelperToolForPortMappingStatus each send one request
 * through performXPCRequestWithName. Both pass the reply map to helperToolStatusChanged, which
 * stores it, notes the daemon identifier in the defaults and calls setStatus; setStatus logs
 * changes and posts the status notification. The read accessors all work from _settings, most
 * through its nested settings map, and fall back to fixed values when a key is missing or has the
 * wrong type. The account manager must be attached before any path reaches accounts(), which
 * dereferences the stored pointer.
 */
#include "HelperToolClient.h"

#include "KCAccountText.h"
#include "KCAppLog.h"
#include "KCDaemonSystemInformation.h"
#include "KCDaemonVocabulary.h"
#include "KCDefaultsStore.h"
#include "KCNotificationCenter.h"
#include "KCTimerSource.h"
#include "KCUserAccountManager.h"

#include <QJsonDocument>

namespace {

// The client returned by shared(). The destructor clears it only while it still points at the
// object being destroyed, so a client set later stays in place.
HelperToolClient *sharedClient = nullptr;

// Time-outs handed to performXPCRequestWithName for the settings fetch and the status query.
constexpr double FetchSettingsTimeout = 10;
constexpr double QueryStatusTimeout = 10;

// Renders the map as one line of compact JSON for the log.
QString describe(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
}

// A number's unsigned value; 0 for anything else.
quint32 unsignedValue(const QVariant &value)
{
    bool ok = false;
    // Strings that parse as integers count too. For example, 8080 or "8080" give 8080, while -1,
    // 4294967296 and "abc" each give 0.
    const qlonglong number = value.toLongLong(&ok);
    return ok && number >= 0 && number <= 0xffffffffLL ? quint32(number) : 0;
}

} // namespace

HelperToolClient *HelperToolClient::shared()
{
    return sharedClient;
}

void HelperToolClient::setShared(HelperToolClient *client)
{
    sharedClient = client;
}

// The base is built from environment.timers before _env takes the moved environment; timers is a
// reference, so both point at the same source.
HelperToolClient::HelperToolClient(Environment environment, QObject *parent)
    : HelperToolConnection(environment.timers, parent)
    , _env(std::move(environment))
{
}

HelperToolClient::~HelperToolClient()
{
    if (sharedClient == this)
        sharedClient = nullptr;
}

void HelperToolClient::init(std::function<void(bool success)> fetched)
{
    // Reading the hardware address once early fills the system's caches before the first request
    // needs it.
    KCDaemonSystemInformation::macAddressHexString(false, *_env.systemSources);
    KC_APP_LOG(QStringLiteral("\n\nLaunching\n-----------------------------\n\n"));
    KC_APP_LOG(QStringLiteral("Daemon installation check skipped: the package manager installs and updates the daemon"));
    // A reply after the time-out completes the fetch again; the caller hears of the first end only.
    fetchSettings([fetched = std::move(fetched)](bool success) mutable {
        // std::exchange empties the stored callback as it runs it, so a second completion finds it
        // empty and nothing happens.
        if (fetched)
            std::exchange(fetched, nullptr)(success);
    });
    // Sign-in and sign-out reach userAccountManagerSettingsChanged from here on.
    connect(&_env.center, &KCNotificationCenter::userAccountManagerSettingsChanged, this,
            &HelperToolClient::userAccountManagerSettingsChanged);
}

// ---- Status ----

void HelperToolClient::setStatus(qint64 status)
{
    KC_APP_LOG(QStringLiteral("Status: %1").arg(status));
    // logStatus runs only on a change, but the short log line and the notification are posted on
    // every call, even with an unchanged value.
    if (status != _status)
        logStatus(status);
    _status = status;
    _env.center.postPortMappingStatusChanged(status);
}

void HelperToolClient::fetchSettings(std::function<void(bool success)> completion)
{
    performXPCRequestWithName(
        QStringLiteral("fetchSettings"), FetchSettingsTimeout, [completion] { completion(false); },
        [this, completion](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
            proxy.getSettings([this, completion, finished](const QVariantMap &status) {
                finished();
                // An empty reply map counts as a failed fetch and leaves _settings untouched. A
                // non-empty one is mirrored first, so the version check that follows sees the new
                // settings.
                if (status.isEmpty()) {
                    KC_APP_LOG(QStringLiteral("fetchSettings: FAIL"));
                    completion(false);
                    return;
                }
                helperToolStatusChanged(status);
                sendClientVersionInfoToHelperToolIfNeeded();
                KC_APP_LOG(QStringLiteral("fetchSettings: OK"));
                completion(true);
            });
        });
}

void HelperToolClient::queryHelperToolForPortMappingStatus()
{
    // No time-out handler is given, and the reply's bool is ignored. Any map that comes back, even
    // an empty one, is mirrored, and _hasSettings is set.
    performXPCRequestWithName(QStringLiteral("queryPortMappingStatus"), QueryStatusTimeout, {},
                              [this](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
                                  proxy.queryPortMappingStatus([this, finished](bool, const QVariantMap &status) {
                                      finished();
                                      helperToolStatusChanged(status);
                                  });
                              });
}

void HelperToolClient::helperToolStatusChanged(const QVariantMap &status)
{
    // The diagnostics are read before and after the map is replaced, so the log records them only
    // when they are non-empty and different.
    const auto oldDiagnostics = upnpIGDDiscoveryDiagnostics();
    _settings = status;
    _hasSettings = true;
    const auto diagnostics = upnpIGDDiscoveryDiagnostics();
    if (diagnostics && !diagnostics->isEmpty() && diagnostics != oldDiagnostics)
        KC_APP_LOG(QStringLiteral("UPnP IGD discovery diagnostics changed: %1").arg(describe(*diagnostics)));

    // The identifier is written to the defaults only when it is a non-blank top-level string.
    // Otherwise the stored value stays as it was.
    const QVariant uuid = status.value(KCDaemonSettingsUUID);
    if (uuid.typeId() == QMetaType::QString && !uuid.toString().trimmed().isEmpty())
        _env.standardDefaults.setObject(uuid.toString(), KCDaemonSettingsUUID);

    // Not signed in wins over anything the daemon says. When signed in, the daemon's port-mapping
    // string and the mode pick the status, and a shared external address overrides that result.
    qint64 newStatus = PortMappingStatusNotSignedIn;
    if (accounts().isSignedIn()) {
        newStatus = PortMappingStatusForDaemonStatus(status.value(KCDaemonStatusPortMapping).toString(), portMappingMode());
        const QString address = externalIpAddress();
        KC_APP_LOG(QStringLiteral("Shared address check: externalIpAddress=%1, current status=%2").arg(address, QString::number(newStatus)));
        if (KCAccountText::isSharedAddress(address))
            newStatus = PortMappingStatusSharedIPAddress;
    }
    setStatus(newStatus);
}

// ---- Reading the mirrored settings ----

QVariant HelperToolClient::nestedSetting(const QString &key) const
{
    // A missing outer or inner key gives an invalid QVariant, which callers turn into 0 or an
    // empty string.
    return _settings.value(KCDaemonStatusSettings).toMap().value(key);
}

std::optional<QString> HelperToolClient::computerUUID() const
{
    // The top-level key is tried first, and the nested settings map second.
    QVariant value = _settings.value(KCDaemonSettingsUUID);
    if (value.typeId() != QMetaType::QString)
        value = nestedSetting(KCDaemonSettingsUUID);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString uuid = value.toString().trimmed();
    if (uuid.isEmpty())
        return std::nullopt;
    return uuid;
}

QString HelperToolClient::externalIpAddress() const
{
    const QVariant value = _settings.value(KCDaemonStatusExternalIPAddress);
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("0.0.0.0");
}

quint32 HelperToolClient::externalPort() const
{
    const auto account = accounts().lastKovraID();
    // The mapped ports are keyed by account. An unverified or missing account gives 0, as does a
    // missing or out-of-range entry.
    if (!accounts().isVerified() || !account || account->isEmpty())
        return 0;
    return unsignedValue(_settings.value(KCDaemonStatusMappedPorts).toMap().value(*account));
}

bool HelperToolClient::useSecureConnection() const
{
    // It only logs; with no settings, the nested read gives 0 and the result is false.
    if (!_hasSettings)
        KC_APP_LOG(QStringLiteral("Trying to get a value with settings is nil"));
    return nestedSetting(KCDaemonSettingsUseSSH).toLongLong() != 0;
}

bool HelperToolClient::preventComputerFromSleeping() const
{
    return nestedSetting(KCDaemonSettingsPreventSleep).toLongLong() != 0;
}

QString HelperToolClient::customAddress() const
{
    return nestedSetting(KCDaemonSettingsCustomAddress).toString();
}

quint32 HelperToolClient::customExternalPort() const
{
    return unsignedValue(nestedSetting(KCDaemonSettingsCustomPort));
}

qint64 HelperToolClient::portMappingMode() const
{
    if (!_hasSettings)
        KC_APP_LOG(QStringLiteral("portMappingMode is nil"));
    const qint64 mode = nestedSetting(KCDaemonSettingsManualMode).toLongLong();
    // Zero, which includes a missing key, reads as mode 1. Empty settings therefore give 1.
    return mode == 0 ? 1 : mode;
}

std::optional<QVariantMap> HelperToolClient::upnpIGDDiscoveryDiagnostics() const
{
    const QVariant value = _settings.value(KCDaemonStatusUPNPIGDDiscoveryDiagnostics);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QString HelperToolClient::formattedRouterInfo() const
{
    const QVariant info = nestedSetting(KCDaemonSettingsRouterInfo);
    if (info.typeId() != QMetaType::QString || info.toString().isEmpty())
        return QStringLiteral("Manufacturer: N/A\nIP Address: N/A\nHardware Address: N/A");
    const QStringList parts = info.toString().split(QLatin1Char(','));
    const QString manufacturer = parts.value(0, QStringLiteral("N/A"));
    const QString address = parts.size() >= 2 ? parts.at(1) : QStringLiteral("N/A");
    const QString hardware = parts.size() >= 3 && !parts.at(2).isEmpty() ? parts.at(2) : QStringLiteral("N/A");
    return QStringLiteral("Manufacturer: %1\nIP Address: %2\nHardware Address: %3").arg(manufacturer, address, hardware);
}

qint64 HelperToolClient::localServicePort() const
{
    // The SSH port is used when the secure connection is on, and the VNC port otherwise. The
    // fallbacks are 22 and 5900 when no callback is set.
    if (useSecureConnection())
        return _env.services.sshdListeningPort ? _env.services.sshdListeningPort() : 22;
    return _env.services.vncListeningPort ? _env.services.vncListeningPort() : 5900;
}

QString HelperToolClient::localIPv4Address() const
{
    // Gives an empty string when there is no private address.
    return KCDaemonSystemInformation::privateIPAddress(*_env.systemSources).value_or(QString());
}

QString HelperToolClient::formattedExternalInfo() const
{
    QString address = externalIpAddress();
    // The custom address replaces the daemon's external address unless the mode is 2.
    if (portMappingMode() != 2 && !customAddress().isEmpty())
        address = customAddress();
    const auto privateAddress = KCDaemonSystemInformation::privateIPAddress(*_env.systemSources);
    const auto interface = privateAddress
        ? KCDaemonSystemInformation::interfaceNameForIPAddress(*privateAddress, *_env.systemSources)
        : std::nullopt;
    // Produces three lines: the external address and port with an SSH mark, the private address
    // and local service port, and the hardware address with its interface name.
    return QStringLiteral("%1:%2%3\n%4:%5\n%6 (%7)")
        .arg(address, QString::number(externalPort()), useSecureConnection() ? QStringLiteral(" (SSH)") : QString(),
             privateAddress.value_or(QStringLiteral("N/A")), QString::number(localServicePort()),
             KCDaemonSystemInformation::macAddressHexString(false, *_env.systemSources),
             interface.value_or(QStringLiteral("N/A")));
}

// ---- Services on this machine ----

bool HelperToolClient::isScreenSharingRunning()
{
    // A missing callback counts as not running. A running service triggers a status query;
    // otherwise the status is set to sharing-service-off at once.
    const bool running = _env.services.isScreenSharingRunning && _env.services.isScreenSharingRunning();
    if (running)
        queryHelperToolForPortMappingStatus();
    else
        setStatus(PortMappingStatusSharingServiceOff);
    return running;
}

void HelperToolClient::updateScreenSharingStatus(bool running)
{
    // False does nothing here; compare isScreenSharingRunning, which sets the off status.
    if (running)
        queryHelperToolForPortMappingStatus();
}

bool HelperToolClient::enableScreenSharing()
{
    // Opens the settings when it can, but returns false either way; the service is not switched on
    // here.
    if (_env.services.openSharingSettings)
        _env.services.openSharingSettings();
    return false;
}

bool HelperToolClient::enableRemoteLogin()
{
    if (_env.services.openSharingSettings)
        _env.services.openSharingSettings();
    return false;
}
