// What the application reports besides the account: the desktop's shortcuts for the daemon, and
// its own log with the status and network lines.
#include "HelperToolClient.h"

#include "KCAppLog.h"
#include "KCDaemonVocabulary.h"
#include "KCUserAccountManager.h"

void HelperToolClient::log(const QString &text)
{
    KC_APP_LOG(text);
}

QString HelperToolClient::getSystemInformation() const
{
    // Gives an empty report when no callback is set.
    return _env.hotKeysReport ? _env.hotKeysReport() : QString();
}

void HelperToolClient::sendShortcutsAndHotkeysUpdate()
{
    const auto account = accounts().lastKovraID();
    // Uses the same verified-account check as externalPort, so unverified users send nothing.
    if (!accounts().isVerified() || !account || account->isEmpty())
        return;
    sendUserSettingsToHelperTool(QVariantMap{{KCDaemonSettingsHotKeys, getSystemInformation()}});
}

void HelperToolClient::monitorPreferenceFiles()
{
    if (!_env.watchPreferenceFiles)
        return;
    // Watching afresh after every change also follows a file that was replaced, not rewritten.
    const quint64 watch = ++_preferenceWatch;
    _env.watchPreferenceFiles([this, watch] {
        if (watch != _preferenceWatch)
            return;
        sendShortcutsAndHotkeysUpdate();
        monitorPreferenceFiles();
    });
}

QString HelperToolClient::getNetworkInterfaces() const
{
    return _env.networkInterfaces ? _env.networkInterfaces() : QStringLiteral("\nInterfaces:\n\tN/A\n");
}

QString HelperToolClient::getNetworkInfo()
{
    // Fetches the Wi-Fi interface again before reporting, so the "Current:" line and the interface
    // log stay up to date.
    setCurrentInterface(_env.currentWiFiInterface ? _env.currentWiFiInterface() : std::nullopt);
    return QStringLiteral("%1\nCurrent: %2")
        .arg(getNetworkInterfaces(), _currentInterface ? _currentInterface->name : QStringLiteral("N/A"));
}

void HelperToolClient::setCurrentInterface(const std::optional<WiFiInterface> &interface)
{
    const QString oldName = _currentInterface ? _currentInterface->name : QString();
    const QString newName = interface ? interface->name : QString();
    // Only the name is compared, so a change of network or power state under the same name is
    // neither stored nor logged.
    if (oldName == newName)
        return;
    _currentInterface = interface;
    // Losing the interface clears it silently; only a new one is logged.
    if (interface) {
        KC_APP_LOG(QStringLiteral("Current Interface: %1 - %2 - %3\n")
                       .arg(interface->name, interface->networkName, interface->powered ? QStringLiteral("ON") : QStringLiteral("OFF")));
    }
}

void HelperToolClient::logStatus(qint64 status)
{
    setCurrentInterface(_env.currentWiFiInterface ? _env.currentWiFiInterface() : std::nullopt);
    // Manual configuration also logs the custom address; the other statuses log the external
    // address and port only.
    if (status == PortMappingStatusManualConfiguration) {
        KC_APP_LOG(QStringLiteral("Helper Status: %1, External address: %2, Custom address: %3, Port: %4")
                       .arg(PortMappingStatusLogText(status), externalIpAddress(), customAddress(), QString::number(externalPort())));
        return;
    }
    KC_APP_LOG(QStringLiteral("Helper Status: %1, External info: %2:%3")
                   .arg(PortMappingStatusLogText(status), externalIpAddress(), QString::number(externalPort())));
}

QString HelperToolClient::getLogFilesContentWithMaxSize(qint64 maxSize) const
{
    return KCAppLog::contentWithMaxSize(maxSize);
}
