#pragma once

#include "HelperToolConnection.h"
#include "KCCtlFailure.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// kovractl's end of the link to the daemon: the application's helper-tool connection, with a
// time limit on every request and every failure told as a KCCtlFailure. Each request ends in
// exactly one of its two handlers: a reply that comes after the time-out is dropped, since the
// user has been told already. The daemon's call-backs go to the handlers given.
class KCCtlDaemonClient final : public HelperToolConnection {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QVariantMap &status)> portMappingStatusChanged;
        std::function<void(const QString &account, const KCError &error)> kovraIdError;
        std::function<void(const KCError &error, const QVariantMap &response)> updateError;
        std::function<void(const QString &message)> logServiceEvent;
    };
    using Failed = std::function<void(const KCCtlFailure &failure)>;

    // Time limits of the requests, in seconds; an administrator's prompt may keep one waiting.
    static constexpr double StatusTimeout = 10;
    static constexpr double AddAccountTimeout = 20;
    static constexpr double RemoveAccountTimeout = 15;
    static constexpr double SettingsTimeout = 10;
    static constexpr double InteractiveTimeout = 90;

    explicit KCCtlDaemonClient(QObject *parent = nullptr);

    // While interactive authorisation is allowed (an administrator's password may be asked
    // for), every request waits InteractiveTimeout at least, long enough for someone to type it.
    void setCallbacks(Callbacks callbacks) { _callbacks = std::move(callbacks); }

    void getSettings(std::function<void(const QVariantMap &status)> reply, Failed failed);
    void getVersion(std::function<void(const QString &version)> reply, Failed failed);
    void queryPortMappingStatus(std::function<void(bool success, const QVariantMap &status)> reply, Failed failed);
    void addKovraConnectAccount(const QString &account, const QString &password,
                                std::function<void(bool success)> reply, Failed failed);
    void removeKovraConnectAccount(const QString &account, std::function<void(bool success)> reply, Failed failed);
    void userSettingsChanged(const QVariantMap &change, std::function<void(bool success)> reply, Failed failed);

protected:
    void portMappingStatusChanged(const QVariantMap &status) override;
    void kovraIdError(const QString &account, const KCError &error) override;
    void updateError(const KCError &error, const QVariantMap &response) override;
    void logServiceEvent(const QString &message) override;

private:
    // Sends one request: `call` makes it on the proxy; its reply handler first asks `answered`,
    // which tells whether the answer is still wanted (false after a time-out).
    using Call = std::function<void(const HelperToolServerProxy &proxy, const std::function<bool()> &answered)>;
    void request(const QString &name, const KCCtlOperation &operation, double timeout, Failed failed, Call call);
    double timeout(double plain) const;

    Callbacks _callbacks;
};
