#pragma once

#include "HelperToolConnection.h"
#include "KCDaemonIdentity.h"
#include "KCSystemInformationSources.h"
#include "PortMappingStatus.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KCDefaultsStore;
class KCNotificationCenter;
class KCTimer;
class KCUserAccountManager;

// The application's one object for everything about the daemon: it mirrors the daemon's status
// and settings, turns the port-mapping status into the application's own status, sends
// settings back (each distinct change once), hands the signed-in account to the daemon and takes
// it back at sign-out, and answers the daemon's call-backs. Everything runs on the main thread.
class HelperToolClient final : public HelperToolConnection, public KCDaemonIdentity {
    Q_OBJECT
public:
    // The local services the daemon forwards to, and the desktop's settings for them.
    struct LocalServices {
        std::function<quint16()> vncListeningPort;
        std::function<quint16()> sshdListeningPort;
        std::function<bool()> isScreenSharingRunning;
        // Opens the desktop's sharing settings; may be empty (nothing to open).
        std::function<void()> openSharingSettings;
    };
    struct WiFiInterface {
        QString name;
        QString networkName;
        bool powered = false;
        friend bool operator==(const WiFiInterface &, const WiFiInterface &) = default;
    };
    struct Environment {
        Environment(KCNotificationCenter &center_, KCDefaultsStore &standardDefaults_, KCTimerSource &timers_)
            : center(center_)
            , standardDefaults(standardDefaults_)
            , timers(timers_)
        {
        }

        KCNotificationCenter &center;
        // The application's own defaults, where the daemon's identifier is noted.
        KCDefaultsStore &standardDefaults;
        KCTimerSource &timers;
        LocalServices services;
        const KCSystemInformationSources *systemSources = &KCSystemInformationSources::system();
        // "3.9.0 (39000)".
        QString appVersion;
        // The desktop's shortcuts as the hot-key report, and a one-time watch of the files they
        // live in that calls back once on the next change; either may be empty.
        std::function<QString()> hotKeysReport;
        std::function<void(std::function<void()> changed)> watchPreferenceFiles;
        // The interface list for the log ("\nInterfaces:\n..."), and the Wi-Fi interface now.
        std::function<QString()> networkInterfaces;
        std::function<std::optional<WiFiInterface>()> currentWiFiInterface;
        // Shows (or shows again) the desktop notification that the account was signed out; its
        // click comes back through signedOutNotificationActivated(). May be empty.
        std::function<void(const QString &title, const QString &text)> showSignedOutNotification;
    };

    // The process's client, set by the program's composition root.
    static HelperToolClient *shared();
    static void setShared(HelperToolClient *client);

    explicit HelperToolClient(Environment environment, QObject *parent = nullptr);
    ~HelperToolClient() override;

    // The account client; the two need each other, so it is attached after both exist, before
    // init().
    void setAccountManager(KCUserAccountManager *accounts) { _accounts = accounts; }

    // The start-up: the first settings fetch (fetched runs when it ended, however), the account
    // notifications.
    void init(std::function<void(bool success)> fetched = {});

    // ---- Mirrored status and settings ----
    const QVariantMap &settings() const { return _settings; }
    bool hasSettings() const { return _hasSettings; }
    qint64 status() const { return _status; }
    void setStatus(qint64 status);
    QString appVersion() const { return _env.appVersion; }
    bool isSigningInWithHelperTool() const { return _isSigningInWithHelperTool; }

    void fetchSettings(std::function<void(bool success)> completion) override;
    void queryHelperToolForPortMappingStatus();
    void helperToolStatusChanged(const QVariantMap &status);

    std::optional<QString> computerUUID() const override;
    QString externalIpAddress() const;
    quint32 externalPort() const;
    bool useSecureConnection() const;
    bool preventComputerFromSleeping() const;
    QString customAddress() const;
    quint32 customExternalPort() const;
    qint64 portMappingMode() const;
    std::optional<QVariantMap> upnpIGDDiscoveryDiagnostics() const;
    QString formattedRouterInfo() const;
    QString formattedExternalInfo() const;
    QString localIPv4Address() const;

    void setUseSecureConnection(bool useSecureConnection);
    void setPreventComputerFromSleeping(bool prevent);
    void setManualMode(const std::optional<QString> &address, quint32 port);
    void setAutoMode();
    void sendClientVersionInfoToHelperToolIfNeeded();
    void sendUserSettingsToHelperTool(const std::optional<QVariantMap> &settings);

    // ---- Services on this machine ----
    bool isScreenSharingRunning();
    void updateScreenSharingStatus(bool running);
    bool enableScreenSharing();
    bool enableRemoteLogin();

    // ---- Events ----
    void networkReachabilityChanged(bool reachable);
    void sessionDidBecomeActive();
    void userAccountManagerSettingsChanged(const QVariantMap &userInfo);
    void signInWithHelperTool(const QString &account, const QString &password);
    bool initHelperTool();
    void sendInitialUpdate();
    // The user clicked the signed-out notification.
    void signedOutNotificationActivated();

    // ---- Reports and the log ----
    QString getSystemInformation() const;
    void sendShortcutsAndHotkeysUpdate();
    void monitorPreferenceFiles();
    QString getNetworkInfo();
    QString getNetworkInterfaces() const;
    void setCurrentInterface(const std::optional<WiFiInterface> &interface);
    void log(const QString &text);
    void logStatus(qint64 status);
    QString getLogFilesContentWithMaxSize(qint64 maxSize) const;

Q_SIGNALS:
    // The daemon answered a hand-over of the account (addKovraConnectAccount), or it failed.
    void helperToolSignInFinished(bool success, const QString &account);
    // The daemon answered the removal of the account after a sign-out, or it failed.
    void helperToolSignOutFinished(bool success, const QString &account);
    // A settings change reached the daemon (true) or did not.
    void userSettingsSent(bool success);

protected:
    void portMappingStatusChanged(const QVariantMap &status) override;
    void kovraIdError(const QString &account, const KCError &error) override;
    void updateError(const KCError &error, const QVariantMap &response) override;
    void logServiceEvent(const QString &message) override;

private:
    QVariant nestedSetting(const QString &key) const;
    qint64 localServicePort() const;
    void signOutAfterRejection(const QString &reason);

    KCUserAccountManager &accounts() const { return *_accounts; }

    Environment _env;
    KCUserAccountManager *_accounts = nullptr;
    QVariantMap _settings;
    bool _hasSettings = false;
    qint64 _status = PortMappingStatusNotSet;
    std::optional<QVariantMap> _lastSettingsDict;
    bool _isSigningInWithHelperTool = false;
    std::optional<WiFiInterface> _currentInterface;
    std::unique_ptr<KCTimer> _initTimer;
    // Bumped whenever the preference files are watched afresh, so an older watch's call is dropped.
    quint64 _preferenceWatch = 0;
};
