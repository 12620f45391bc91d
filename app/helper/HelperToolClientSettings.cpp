// Sending settings to the daemon: each distinct change once.
#include "HelperToolClient.h"

#include "KCAppLog.h"
#include "KCDaemonVocabulary.h"

#include <QJsonDocument>

namespace {

constexpr double UserSettingsTimeout = 10;

} // namespace

// Only logs when settings are missing, then goes on to set the status and send the change anyway.
void HelperToolClient::setUseSecureConnection(bool useSecureConnection)
{
    if (!_hasSettings)
        KC_APP_LOG(QStringLiteral("Trying to set a value with settings is nil"));
    // The status is set to working before the request goes out, whatever the daemon later answers.
    setStatus(PortMappingStatusWorking);
    sendUserSettingsToHelperTool(QVariantMap{{KCDaemonSettingsUseSSH, useSecureConnection}});
}

void HelperToolClient::setPreventComputerFromSleeping(bool prevent)
{
    sendUserSettingsToHelperTool(QVariantMap{{KCDaemonSettingsPreventSleep, prevent}});
}

void HelperToolClient::setManualMode(const std::optional<QString> &address, quint32 port)
{
    const bool secure = useSecureConnection();
    // A port of 0 takes the default for the chosen protocol: with useSecureConnection() true it
    // becomes 22, otherwise 5900.
    if (port == 0)
        port = secure ? 22 : 5900;
    // With no address an empty string is sent, so the custom-address key is always present in the
    // change.
    const QString customAddress = address.value_or(QString());
    KC_APP_LOG(QStringLiteral("Setting manual mode: %1:%2").arg(customAddress, QString::number(port)));
    // Manual mode is sent as 1 (auto mode sends 2), together with the current secure-connection
    // flag.
    sendUserSettingsToHelperTool(QVariantMap{
        {KCDaemonSettingsCustomAddress, customAddress},
        {KCDaemonSettingsCustomPort, qint64(port)},
        {KCDaemonSettingsManualMode, qint64(1)},
        {KCDaemonSettingsUseSSH, secure},
    });
}

void HelperToolClient::setAutoMode()
{
    KC_APP_LOG(QStringLiteral("Setting auto mode…"));
    setStatus(PortMappingStatusWorking);
    sendUserSettingsToHelperTool(QVariantMap{
        {KCDaemonSettingsManualMode, qint64(2)},
        {KCDaemonSettingsUseSSH, useSecureConnection()},
    });
}

void HelperToolClient::sendClientVersionInfoToHelperToolIfNeeded()
{
    const QVariant sent = nestedSetting(KCDaemonSettingsVersionInfo);
    // Only a string counts as a version already sent; a missing value or one of another type is
    // logged as "N/A" and the info is sent.
    const bool known = sent.typeId() == QMetaType::QString;
    if (known && sent.toString() == _env.appVersion)
        return;
    KC_APP_LOG(QStringLiteral("Updating helper tool client version info from %1 to %2")
                   .arg(known ? sent.toString() : QStringLiteral("N/A"), _env.appVersion));
    // Clearing the remembered change makes sure this send is not skipped as a repeat of the last
    // one.
    _lastSettingsDict.reset();
    // When a port lookup is not provided, 5900 and 22 are used.
    const qint64 vncPort = _env.services.vncListeningPort ? _env.services.vncListeningPort() : 5900;
    const qint64 sshPort = _env.services.sshdListeningPort ? _env.services.sshdListeningPort() : 22;
    sendUserSettingsToHelperTool(QVariantMap{
        {KCDaemonSettingsVersionInfo, _env.appVersion},
        {KCDaemonSettingsLocalVncPort, vncPort},
        {KCDaemonSettingsLocalSshPort, sshPort},
    });
}

void HelperToolClient::sendUserSettingsToHelperTool(const std::optional<QVariantMap> &settings)
{
    if (!settings) {
        KC_APP_LOG(QStringLiteral("Trying to send nil settings"));
        return;
    }
    QVariantMap change = *settings;
    // Every change also carries an empty keyboard locale and the app version, so these are part of
    // the repeat check below as well.
    change.insert(KCDaemonSettingsLastKeyboardLocale, QString());
    change.insert(KCDaemonSettingsVersionInfo, _env.appVersion);
    // Only the last change is remembered: sending A, B, A sends all three, while A, A sends one.
    if (_lastSettingsDict == change)
        return;
    // It is remembered before the reply, so an identical change made while this one is in flight
    // is dropped.
    _lastSettingsDict = change;
    performXPCRequestWithName(
        QStringLiteral("userSettingsChanged"), UserSettingsTimeout,
        [this] {
            // Time-out or call failure: forgetting the change lets the same change be sent again.
            _lastSettingsDict.reset();
            Q_EMIT userSettingsSent(false);
        },
        [this, change](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
            proxy.userSettingsChanged(change, [this, change, finished](bool success) {
                // Called first so the time-out is retired and onTimeout cannot run after this
                // reply.
                finished();
                if (success) {
                    KC_APP_LOG(QStringLiteral("Update sent to server"));
                } else {
                    KC_APP_LOG(QStringLiteral("Couldn't send user settings update: %1")
                                   .arg(QString::fromUtf8(QJsonDocument::fromVariant(change).toJson(QJsonDocument::Compact))));
                    // Forgotten on failure so a retry with the same values is not skipped.
                    _lastSettingsDict.reset();
                }
                Q_EMIT userSettingsSent(success);
            });
        });
}
