#pragma once

#include "HelperToolClient.h"
#include "KCAccountDevice.h"

#include <QObject>

#include <functional>
#include <memory>

class FKDetachedApplicationLauncher;
class FKSystemSettings;
class KCDesktopNotifications;
class KCHotKeysPreferences;
class KCNetworkDescription;

// What the account client and the daemon client are given on this machine: the computer's
// names, addresses and versions, the local services and the desktop's sharing settings, and the
// desktop's shortcuts. The tray application and kovractl build their clients from it; tests build
// theirs from fakes instead.
class KCApplicationContext final : public QObject {
    Q_OBJECT
public:
    // The tray application shows desktop notifications; a command-line client does not.
    enum class Kind { Desktop, CommandLine };
    // userGuide opens the user guide's page when the desktop has no sharing settings we know.
    explicit KCApplicationContext(Kind kind, std::function<void()> userGuide = {}, QObject *parent = nullptr);
    ~KCApplicationContext() override;

    // $XDG_CONFIG_HOME/kovra-connect (else ~/.config/kovra-connect).
    static QString configurationDirectory();
    // Creates the folder if needed and makes it private to the user (0700). False when it cannot
    // be made, or is not a folder of this user's.
    static bool makePrivateDirectory(const QString &path);
    // "3.9.0 (39000)".
    static QString applicationVersion();

    static KCAccountDevice accountDevice();
    HelperToolClient::Environment helperToolEnvironment(KCNotificationCenter &center, KCDefaultsStore &standardDefaults);

    // Closes the desktop settings window this application opened, if it is still open.
    void closeSystemPreferences();

Q_SIGNALS:
    // The user clicked the notification that the account was signed out.
    void signedOutNotificationActivated();

private:
    std::unique_ptr<FKDetachedApplicationLauncher> _launcher;
    std::unique_ptr<FKSystemSettings> _settings;
    std::unique_ptr<KCHotKeysPreferences> _hotKeys;
    std::unique_ptr<KCNetworkDescription> _network;
    std::unique_ptr<KCDesktopNotifications> _notifications;
    QMetaObject::Connection _preferenceWatch;
};
