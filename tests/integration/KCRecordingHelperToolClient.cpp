/*
 * Implements the request methods of the test client: each wraps one proxy call in ask, which sends
 * it through HelperToolConnection and runs the event loop until the answer or error callback fires
 * or 30 seconds pass. waitForStatus and waitForEvent poll the statuses and events that the
 * overridden callbacks record.
 */
#include "KCRecordingHelperToolClient.h"

#include <QtTest/QTest>

#include <algorithm>

#include <memory>

namespace {
constexpr int AnswerTimeoutMs = 30000;
} // namespace

template <typename Result>
std::optional<Result> KCRecordingHelperToolClient::ask(const std::function<void(const HelperToolServerProxy &, std::function<void(Result)>)> &request)
{
    // The outer optional stays empty until something answers; an empty inner one means the call
    // failed. It is shared because the callbacks capture it by value, so an answer arriving after
    // a time-out writes to a live object.
    auto outcome = std::make_shared<std::optional<std::optional<Result>>>();
    connectAndExecuteCommandBlock([&] {
        // An error records itself in lastError and ends the wait with an empty result.
        const HelperToolServerProxy proxy = remoteObjectProxyWithErrorHandler([this, outcome](const KCError &error) {
            lastError = error;
            *outcome = std::optional<Result>();
        });
        request(proxy, [outcome](Result result) { *outcome = std::optional<Result>(std::move(result)); });
    });
    // At the deadline the result is none and lastError is left as it was.
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, AnswerTimeoutMs))
        return std::nullopt;
    // Drops the outer layer; the inner one is still empty when the error handler ran.
    return **outcome;
}

std::optional<QString> KCRecordingHelperToolClient::getVersion()
{
    return ask<QString>([](const HelperToolServerProxy &proxy, std::function<void(QString)> done) {
        proxy.getVersion([done](const QString &version) { done(version); });
    });
}

std::optional<QVariantMap> KCRecordingHelperToolClient::getSettings()
{
    return ask<QVariantMap>([](const HelperToolServerProxy &proxy, std::function<void(QVariantMap)> done) {
        proxy.getSettings([done](const QVariantMap &status) { done(status); });
    });
}

std::optional<std::pair<bool, QVariantMap>> KCRecordingHelperToolClient::queryPortMappingStatus()
{
    return ask<std::pair<bool, QVariantMap>>([](const HelperToolServerProxy &proxy, std::function<void(std::pair<bool, QVariantMap>)> done) {
        proxy.queryPortMappingStatus([done](bool success, const QVariantMap &status) { done({success, status}); });
    });
}

std::optional<std::pair<bool, QString>> KCRecordingHelperToolClient::addKovraConnectAccount(const QString &account, const QString &password)
{
    return ask<std::pair<bool, QString>>([&](const HelperToolServerProxy &proxy, std::function<void(std::pair<bool, QString>)> done) {
        proxy.addKovraConnectAccount(account, password, [done](bool success, const QString &added) { done({success, added}); });
    });
}

std::optional<std::pair<bool, QString>> KCRecordingHelperToolClient::removeKovraConnectAccount(const QString &account)
{
    return ask<std::pair<bool, QString>>([&](const HelperToolServerProxy &proxy, std::function<void(std::pair<bool, QString>)> done) {
        proxy.removeKovraConnectAccount(account, [done](bool success, const QString &removed) { done({success, removed}); });
    });
}

std::optional<bool> KCRecordingHelperToolClient::userSettingsChanged(const QVariantMap &settings)
{
    return ask<bool>([&](const HelperToolServerProxy &proxy, std::function<void(bool)> done) {
        proxy.userSettingsChanged(settings, [done](bool success) { done(success); });
    });
}

std::optional<bool> KCRecordingHelperToolClient::uninstall()
{
    return ask<bool>([](const HelperToolServerProxy &proxy, std::function<void(bool)> done) {
        proxy.uninstall([done](bool success) { done(success); });
    });
}

bool KCRecordingHelperToolClient::waitForStatus(const std::function<bool(const QVariantMap &)> &condition, int timeoutMs)
{
    // Every status recorded so far counts, including those from before the call; clear statuses
    // first to wait for a new one.
    return QTest::qWaitFor([&] { return std::any_of(statuses.cbegin(), statuses.cend(), condition); }, timeoutMs);
}

bool KCRecordingHelperToolClient::waitForEvent(const QString &text, int timeoutMs)
{
    // Matches any recorded event that contains text as a substring, old ones included.
    return QTest::qWaitFor([&] { return std::any_of(events.cbegin(), events.cend(), [&](const QString &event) { return event.contains(text); }); },
                           timeoutMs);
}
