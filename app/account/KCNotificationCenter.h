#pragma once

#include "KCError.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

// The application's notifications, as signals of one object, so the tray, its windows and
// kovractl all observe the same events. Every signal is emitted on the main thread.
class KCNotificationCenter final : public QObject {
    Q_OBJECT
public:
    // The process's centre; created on first use, lives as long as the process.
    static KCNotificationCenter &defaultCenter();

    explicit KCNotificationCenter(QObject *parent = nullptr);

    // Emit from any thread: a call from another thread is delivered on the main thread.
    void postUserAccountManagerSettingsChanged(const QVariantMap &userInfo);
    void postMissingDaemonUUID(const std::optional<KCError> &error);
    void postPortMappingStatusChanged(qint64 status);
    void postHelperToolInstalled();
    void postSignInWithAppleFinished(const QVariantMap &userInfo);
    void postOpenSignInWithEmailWindow();
    void postScreenSharingEnabled();

Q_SIGNALS:
    // userAccountManagerSettingsChangedNotification: "signedIn" (bool) and "defaults" (the shared
    // defaults the poster chose).
    void userAccountManagerSettingsChanged(const QVariantMap &userInfo);
    // KCUserAccountManagerMissingDaemonUUIDNotification, with the underlying error when there is one.
    void missingDaemonUUID(const std::optional<KCError> &error);
    // PortMappingStatusChangedNotification: the helper-tool client's status, changed or not.
    void portMappingStatusChanged(qint64 status);
    // HelperToolInstalledNotification: the daemon is installed and current.
    void helperToolInstalled();
    // signInWithAppleFinishedNotification: "success", "errorMessage", "identifier".
    void signInWithAppleFinished(const QVariantMap &userInfo);
    // "openSignInWithEmailWindow"
    void openSignInWithEmailWindow();
    // "screenSharingEnabled"
    void screenSharingEnabled();

private:
    void onMainThread(std::function<void()> emitIt);
};
