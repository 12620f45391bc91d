/*
 * Sends each daemon call through request, which picks the time limit and hands the connection two
 * paths: one that reports a failure and one that makes the call on the proxy. A flag shared by
 * both paths lets only the first of them reach the caller, so a reply that comes after a time-out
 * is dropped and so is a failure that comes after a reply. Each public request method names the
 * call, gives the KCCtlOperation that failure messages describe and a time limit, then makes the
 * proxy call and passes the reply on only when `answered` returns true. Calls that the daemon
 * makes on its own go to whichever Callbacks handlers are set; an event whose handler is empty is
 * dropped.
 */
#include "KCCtlDaemonClient.h"

#include <algorithm>
#include <memory>
#include <utility>

KCCtlDaemonClient::KCCtlDaemonClient(QObject *parent)
    : HelperToolConnection(parent)
{
}

double KCCtlDaemonClient::timeout(double plain) const
{
    // For example, a status read (StatusTimeout 10) waits 90 seconds while interactive
    // authorisation is allowed and 10 otherwise; a limit already above InteractiveTimeout would be
    // kept as it is.
    return isInteractiveAuthorizationAllowed() ? std::max(plain, InteractiveTimeout) : plain;
}

void KCCtlDaemonClient::request(const QString &name, const KCCtlOperation &operation, double timeoutSeconds, Failed failed,
                                Call call)
{
    // The limit is worked out once, so that a time-out message reports the same number of seconds
    // the connection was given.
    const double limit = timeout(timeoutSeconds);
    // Set by whichever comes first, the answer or the failure; the other is then dropped.
    const auto over = std::make_shared<bool>(false);
    performXPCRequestWithFailureReason(
        name, limit,
        [over, operation, limit, failed = std::move(failed)](const std::optional<KCError> &error) {
            // std::exchange returns the old value: the first path to get here sets the flag and
            // goes on, and any later one finds it true and returns.
            if (std::exchange(*over, true))
                return;
            // An empty error stands for the time-out; fromRequest turns it into the "did not
            // answer within N seconds" message.
            failed(KCCtlFailure::fromRequest(operation, error, limit));
        },
        [over, call = std::move(call)](const HelperToolServerProxy &proxy, const std::function<void()> &finished) {
            // The `answered` given to `call`: it always runs `finished` first, and only then tells
            // whether the failure path has not yet claimed the request.
            call(proxy, [over, finished] {
                finished();
                return !std::exchange(*over, true);
            });
        });
}

void KCCtlDaemonClient::getSettings(std::function<void(const QVariantMap &status)> reply, Failed failed)
{
    // Status reads share the read-status operation, so a refusal names its polkit action.
    request(QStringLiteral("fetchSettings"), KCCtlOperation::readStatus(), StatusTimeout, std::move(failed),
            [reply = std::move(reply)](const HelperToolServerProxy &proxy, const std::function<bool()> &answered) {
                proxy.getSettings([reply, answered](const QVariantMap &status) {
                    if (answered())
                        reply(status);
                });
            });
}

void KCCtlDaemonClient::getVersion(std::function<void(const QString &version)> reply, Failed failed)
{
    request(QStringLiteral("getVersion"), KCCtlOperation::readStatus(), StatusTimeout, std::move(failed),
            [reply = std::move(reply)](const HelperToolServerProxy &proxy, const std::function<bool()> &answered) {
                proxy.getVersion([reply, answered](const QString &version) {
                    if (answered())
                        reply(version);
                });
            });
}

void KCCtlDaemonClient::queryPortMappingStatus(std::function<void(bool success, const QVariantMap &status)> reply, Failed failed)
{
    request(QStringLiteral("queryPortMappingStatus"), KCCtlOperation::readStatus(), StatusTimeout, std::move(failed),
            [reply = std::move(reply)](const HelperToolServerProxy &proxy, const std::function<bool()> &answered) {
                proxy.queryPortMappingStatus([reply, answered](bool success, const QVariantMap &status) {
                    if (answered())
                        reply(success, status);
                });
            });
}

void KCCtlDaemonClient::addKovraConnectAccount(const QString &account, const QString &password,
                                               std::function<void(bool success)> reply, Failed failed)
{
    // The account name goes into the purpose, so a refusal reads "Could not add the account NAME:
    // ..." or "Not authorised to add the account NAME: ...".
    request(QStringLiteral("addKovraConnectAccount"), KCCtlOperation::manage(QStringLiteral("add the account %1").arg(account)),
            AddAccountTimeout, std::move(failed),
            [account, password, reply = std::move(reply)](const HelperToolServerProxy &proxy, const std::function<bool()> &answered) {
                // The daemon's text in the reply is ignored; only success reaches the caller, and
                // failures are told through `failed` alone.
                proxy.addKovraConnectAccount(account, password, [reply, answered](bool success, const QString &) {
                    if (answered())
                        reply(success);
                });
            });
}

void KCCtlDaemonClient::removeKovraConnectAccount(const QString &account, std::function<void(bool success)> reply, Failed failed)
{
    request(QStringLiteral("removeKovraConnectAccount"), KCCtlOperation::manage(QStringLiteral("remove the account %1").arg(account)),
            RemoveAccountTimeout, std::move(failed),
            [account, reply = std::move(reply)](const HelperToolServerProxy &proxy, const std::function<bool()> &answered) {
                proxy.removeKovraConnectAccount(account, [reply, answered](bool success, const QString &) {
                    if (answered())
                        reply(success);
                });
            });
}

void KCCtlDaemonClient::userSettingsChanged(const QVariantMap &change, std::function<void(bool success)> reply, Failed failed)
{
    // `change` is captured by value, so the lambda keeps its own copy until the call is made.
    request(QStringLiteral("userSettingsChanged"), KCCtlOperation::manage(QStringLiteral("change the settings of Kovra Connect")),
            SettingsTimeout, std::move(failed),
            [change, reply = std::move(reply)](const HelperToolServerProxy &proxy, const std::function<bool()> &answered) {
                proxy.userSettingsChanged(change, [reply, answered](bool success) {
                    if (answered())
                        reply(success);
                });
            });
}

void KCCtlDaemonClient::portMappingStatusChanged(const QVariantMap &status)
{
    // An empty handler drops the event, so a command that does not set one ignores these calls.
    if (_callbacks.portMappingStatusChanged)
        _callbacks.portMappingStatusChanged(status);
}

void KCCtlDaemonClient::kovraIdError(const QString &account, const KCError &error)
{
    if (_callbacks.kovraIdError)
        _callbacks.kovraIdError(account, error);
}

void KCCtlDaemonClient::updateError(const KCError &error, const QVariantMap &response)
{
    if (_callbacks.updateError)
        _callbacks.updateError(error, response);
}

void KCCtlDaemonClient::logServiceEvent(const QString &message)
{
    if (_callbacks.logServiceEvent)
        _callbacks.logServiceEvent(message);
}
