/*
 * Builds this machine's services for the application: a launcher, the desktop's system settings,
 * shortcut preferences, a network description and, for the desktop kind only, notifications.
 * helperToolEnvironment hands the helper-tool client closures that capture this object and reach
 * into these members, so they work only while it exists. The static helpers derive the
 * configuration folder, the version string and the account device's names from the environment,
 * /etc/machine-info and the host name. A click on the signed-out notification comes back as
 * signedOutNotificationActivated.
 */
#include "KCApplicationContext.h"

#include "FKDetachedApplicationLauncher.h"
#include "FKSystemInformation.h"
#include "FKSystemSettings.h"
#include "KCBuildInfo.h"
#include "KCDaemonSystemInformation.h"
#include "KCFreedesktopNotifications.h"
#include "KCSystemNetworkDescription.h"
#include "KCHotKeysPreferences.h"
#include "KCOperatingSystemVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSysInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Given to the signed-out notification and matched when a notification is activated.
const QString SignedOutNotificationKey = QStringLiteral("signed-out");

// The name the user gave the computer (hostnamed keeps it as PRETTY_HOSTNAME).
QString prettyHostname()
{
    // No readable file gives an empty name, and callers fall back to the host name.
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (!line.startsWith(QLatin1String("PRETTY_HOSTNAME=")))
            continue;
        // sizeof counts the terminating zero, hence the minus one: the value starts right after
        // '='.
        QString value = line.mid(int(sizeof("PRETTY_HOSTNAME=")) - 1);
        // One pair of matching quotes is removed: "\"Office PC\"" gives Office PC, while a value
        // opening with '"' and closing with '\'' is kept as it is.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

// _settings is built from *_launcher, which works because _launcher is declared before _settings.
KCApplicationContext::KCApplicationContext(Kind kind, std::function<void()> userGuide, QObject *parent)
    : QObject(parent)
    , _launcher(std::make_unique<FKDetachedApplicationLauncher>())
    , _settings(std::make_unique<FKSystemSettings>(*_launcher, std::move(userGuide)))
    , _hotKeys(KCHotKeysPreferences::createForSession(KCOperatingSystemVersion::versionString(QStringLiteral("/"))))
    , _network(std::make_unique<KCSystemNetworkDescription>())
{
    if (kind == Kind::Desktop) {
        _notifications = std::make_unique<KCFreedesktopNotifications>();
        // Only the signed-out key raises the signal; other activations are ignored.
        connect(_notifications.get(), &KCDesktopNotifications::activated, this, [this](const QString &key) {
            if (key == SignedOutNotificationKey)
                Q_EMIT signedOutNotificationActivated();
        });
    }
    // The network description is refreshed once at start-up, with nothing to do on completion.
    _network->refresh([] {});
}

KCApplicationContext::~KCApplicationContext() = default;

QString KCApplicationContext::configurationDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kovra-connect");
}

bool KCApplicationContext::makePrivateDirectory(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow links, so a symbolic link, a non-folder or another user's folder gives
    // false.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // chmod runs only when the mode differs: 0755 is changed to 0700, and 0700 is left alone.
    return (info.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

QString KCApplicationContext::applicationVersion()
{
    return QStringLiteral("%1 (%2)").arg(KCDaemonVersion, KCDaemonBuild);
}

KCAccountDevice KCApplicationContext::accountDevice()
{
    KCAccountDevice device;
    // Each value is a closure, read afresh on every call.
    device.macAddress = [] { return KCDaemonSystemInformation::macAddressHexString(true); };
    device.computerName = [] {
        const QString pretty = prettyHostname();
        return pretty.isEmpty() ? QSysInfo::machineHostName() : pretty;
    };
    device.hostnameCandidates = [] {
        const QString hostName = QSysInfo::machineHostName();
        // For "desk.example.lan": "desk", the full name, the local host name and the pretty name;
        // empty entries and duplicates are kept.
        return QStringList{hostName.section(QLatin1Char('.'), 0, 0), hostName, QHostInfo::localHostName(), prettyHostname()};
    };
    device.operatingSystemVersion = [] { return KCOperatingSystemVersion::versionString(QStringLiteral("/")); };
    device.applicationName = QStringLiteral("Kovra Connect");
    device.applicationVersion = KCDaemonVersion;
    return device;
}

HelperToolClient::Environment KCApplicationContext::helperToolEnvironment(KCNotificationCenter &center, KCDefaultsStore &standardDefaults)
{
    HelperToolClient::Environment environment(center, standardDefaults, KCTimerSource::system());
    environment.appVersion = applicationVersion();
    // The ports are narrowed to 16 bits.
    environment.services.vncListeningPort = [] { return quint16(FKSystemInformation::vncListeningPort()); };
    environment.services.sshdListeningPort = [] { return quint16(FKSystemInformation::sshdListeningPort()); };
    environment.services.isScreenSharingRunning = [] { return FKSystemInformation::isScreenSharingRunning(); };
    environment.services.openSharingSettings = [this] { _settings->openSharingSettings(); };
    environment.networkInterfaces = [this] { return _network->interfacesText(); };
    environment.currentWiFiInterface = [this]() -> std::optional<HelperToolClient::WiFiInterface> {
        const auto wifi = _network->currentWiFiInterface();
        if (!wifi)
            return std::nullopt;
        return HelperToolClient::WiFiInterface{wifi->name, wifi->networkName, wifi->powerOn};
    };
    // Only the desktop kind has notifications; a command-line context leaves this call-back unset.
    if (_notifications) {
        environment.showSignedOutNotification = [this](const QString &title, const QString &text) {
            _notifications->notify(title, text, -1, {}, SignedOutNotificationKey);
        };
    }
    if (_hotKeys) {
        environment.hotKeysReport = [this] { return _hotKeys->getSystemInformation(); };
        environment.watchPreferenceFiles = [this](std::function<void()> changed) {
            // The previous watch is dropped, so only the latest call-back is connected, and the
            // single-shot connection runs it on one change only.
            QObject::disconnect(_preferenceWatch);
            _preferenceWatch = connect(_hotKeys.get(), &KCHotKeysPreferences::preferencesChanged, this, std::move(changed),
                                       Qt::SingleShotConnection);
        };
    }
    return environment;
}

void KCApplicationContext::closeSystemPreferences()
{
    _settings->closeSystemPreferences();
}
