// What kovractl watch prints for each call-back of the daemon, as text and as JSON.

#include "KCCtlWatchEvent.h"
#include "KCDaemonVocabulary.h"

#include <gtest/gtest.h>

namespace {
// Noon carries a fixed offset of 7200 seconds, so the JSON time keeps the 12:34:56 wall clock with
// "+02:00" and is not turned into UTC, while the text line prints only the clock time.
const QDateTime Noon(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::OffsetFromUTC, 7200);
} // namespace

// Codes 20, 25 and 29 each get advice chosen by the code. Any other code, such as 31, falls back
// to the failure reason the error carries.
TEST(KCCtlWatchEvent, AccountErrorsSayWhatToDoByTheServicesCode)
{
    const struct {
        qint64 code;
        const char *text;
    } cases[] = {
        {20, "the account service refused the password; remove the account and add it again"},
        {25, "the account is not verified"},
        {29, "this computer was unregistered from the account; add the account again"},
        // Other codes as the daemon described them.
        {31, "Computer gone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Every case passes the same failure reason, "Computer gone", so only the codes that have
        // their own advice can change the text. Only code 31 shows that reason itself.
        const KCError error = KCError::withFailureReason(KCDaemonErrorDomain, c.code, QStringLiteral("Computer gone"));
        const KCCtlWatchEvent event = KCCtlWatchEvent::accountError(Noon, QStringLiteral("alice@example.com"), error);
        EXPECT_TRUE(event.line().startsWith(QStringLiteral("12:34:56 account error: alice@example.com: "))) << event.line().toStdString();
        EXPECT_TRUE(event.line().contains(QLatin1String(c.text))) << event.line().toStdString();
        const QJsonObject json = event.json();
        EXPECT_EQ(json.value(QStringLiteral("type")).toString(), QStringLiteral("account-error"));
        EXPECT_EQ(json.value(QStringLiteral("account")).toString(), QStringLiteral("alice@example.com"));
        EXPECT_EQ(json.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInteger(), c.code);
        EXPECT_EQ(json.value(QStringLiteral("time")).toString(), QStringLiteral("2024-05-01T12:34:56.000+02:00"));
    }
}

// Only each line's start is compared, because the update-error line goes on to describe the
// underlying error after the fixed prefix.
TEST(KCCtlWatchEvent, EachKindHasItsTypeAndLine)
{
    const QVariantMap status{{KCDaemonStatusPortMapping, KCDaemonStatusNoAccounts}};
    const KCError failed = KCError::withFailureReason(QStringLiteral("NSURLErrorDomain"), -1001, QStringLiteral("The request timed out."));
    const struct {
        KCCtlWatchEvent event;
        const char *type;
        const char *line;
    } cases[] = {
        {KCCtlWatchEvent::status(Noon, status), "status", "12:34:56 status: Not signed in"},
        {KCCtlWatchEvent::updateError(Noon, failed, {{QStringLiteral("statusCode"), qint64(500)}}), "update-error",
         "12:34:56 update error: the update to the account service failed: "},
        {KCCtlWatchEvent::serviceEvent(Noon, QStringLiteral("Will sleep...")), "event", "12:34:56 event: Will sleep..."},
        {KCCtlWatchEvent::daemonStopped(Noon), "daemon-stopped", "12:34:56 daemon: stopped; waiting for it to start again"},
        {KCCtlWatchEvent::daemonStarted(Noon), "daemon-started", "12:34:56 daemon: started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(c.event.line().startsWith(QLatin1String(c.line))) << c.event.line().toStdString();
        EXPECT_EQ(c.event.json().value(QStringLiteral("type")).toString(), QLatin1String(c.type));
    }
    // The status JSON nests the daemon's status map unchanged under "status", and the update-error
    // JSON keeps the response dictionary under "response" with integers intact.
    EXPECT_EQ(KCCtlWatchEvent::status(Noon, status).json().value(QStringLiteral("status")).toObject().value(KCDaemonStatusPortMapping).toString(),
              KCDaemonStatusNoAccounts);
    EXPECT_EQ(KCCtlWatchEvent::updateError(Noon, failed, {{QStringLiteral("statusCode"), qint64(500)}})
                  .json().value(QStringLiteral("response")).toObject().value(QStringLiteral("statusCode")).toInteger(),
              500);
}
