/*
 * Implements the fixture shared by the daemon tests. SetUp starts the fake account service and
 * points the daemon's HTTP helpers at it, and TearDown destroys the daemon before clearing that
 * URL. The wait helpers spin the Qt event loop until counts of client events or recorded requests
 * reach a target. "Update sent: " and "Failed to send update to server." both count as answers, so
 * an update is in flight while "Sending update: " outnumbers them.
 */
#include "KCDaemonOrchestrationSupport.h"

#include "KCHTTPUtils.h"
#include "KCPropertyListDescription.h"

#include <QTest>

void KCDaemonFixture::SetUp()
{
    ASSERT_TRUE(service.listen());
    KCHTTPUtils::setAccountServiceBaseURL(service.baseURL());
}

void KCDaemonFixture::TearDown()
{
    daemon.reset();
    KCHTTPUtils::setAccountServiceBaseURL(QString());
}

void KCDaemonFixture::startWith(const QList<std::pair<QString, QString>> &accounts)
{
    for (const auto &[account, password] : accounts)
        addAccount(account, password);
    daemon = start();
}

void KCDaemonFixture::mapEveryAccount(uint16_t externalPort, const QString &address)
{
    // Names are copied first because a mapper's report can lead to an update that removes accounts
    // from kcServices while it is being walked.
    QStringList accounts;
    for (const auto &[account, record] : daemon->kcServices())
        accounts.append(account);
    for (const QString &account : accounts) {
        if (KCFakePortMapper *mapper = mapperFor(*daemon, account))
            mapper->report(0, externalPort, address);
    }
}

bool KCDaemonFixture::waitFor(const std::function<bool()> &condition)
{
    // Gives up after 20000 ms and returns false, leaving the caller's ASSERT to fail.
    return QTest::qWaitFor(condition, 20000);
}

bool KCDaemonFixture::waitForRequestsTo(const QString &endpoint, qsizetype count)
{
    return waitFor([&] { return service.requests(endpoint).size() >= count; });
}

bool KCDaemonFixture::waitForUpdateAnswers(int count)
{
    return waitFor([&] {
        return client.eventCount(QStringLiteral("Update sent: ")) + client.eventCount(QStringLiteral("Failed to send update to server.")) >= count;
    });
}

bool KCDaemonFixture::waitUntilNoUpdateInFlight()
{
    return waitFor([&] {
        return client.eventCount(QStringLiteral("Sending update: "))
            == client.eventCount(QStringLiteral("Update sent: ")) + client.eventCount(QStringLiteral("Failed to send update to server."));
    });
}

QStringList KCDaemonFixture::everythingSaid() const
{
    QStringList said = log.lines() + client.events;
    // Each account error contributes its account, description and described userInfo, and each
    // update error also contributes the described response.
    for (const auto &[account, error] : client.accountErrors)
        said << account << error.localizedDescription() << KCPropertyListDescription::describe(error.userInfo);
    for (const auto &[error, response] : client.updateErrors)
        said << error.localizedDescription() << KCPropertyListDescription::describe(error.userInfo) << KCPropertyListDescription::describe(response);
    for (const QVariantMap &status : client.statuses)
        said << KCPropertyListDescription::describe(status);
    return said;
}
