/*
 * Builds the watch events, each with a time, a type name, a line of text and a details object. The
 * line and JSON forms come from the same event. The text form gives a summary or an explanation
 * for a person, while the JSON form carries the full data.
 */
#include "KCCtlWatchEvent.h"

#include "KCCtlJson.h"
#include "KCCtlStatusText.h"

namespace {

// What the account service's refusal of an account means for the user.
QString accountErrorText(const KCError &error)
{
    // Only these three codes of the daemon's error domain get their own advice; any other code or
    // domain falls back to the error's localized description.
    if (error.domain == KCDaemonErrorDomain) {
        switch (error.code) {
        case 20:
            return QStringLiteral("the account service refused the password; remove the account and add it again with the right password");
        case 25:
            return QStringLiteral("the account is not verified; confirm it from the e-mail the account service sent");
        case 29:
            return QStringLiteral("this computer was unregistered from the account; add the account again");
        default:
            break;
        }
    }
    return error.localizedDescription();
}

} // namespace

KCCtlWatchEvent KCCtlWatchEvent::status(const QDateTime &time, const QVariantMap &status)
{
    // The text shows only the summary, while the details carry the whole status map converted to
    // JSON.
    return {time, QStringLiteral("status"), QStringLiteral("status: %1").arg(KCCtlStatusText::summary(status)),
            {{QStringLiteral("status"), KCCtlJson::fromMap(status)}}};
}

KCCtlWatchEvent KCCtlWatchEvent::accountError(const QDateTime &time, const QString &account, const KCError &error)
{
    return {time, QStringLiteral("account-error"), QStringLiteral("account error: %1: %2").arg(account, accountErrorText(error)),
            {{QStringLiteral("account"), account}, {QStringLiteral("error"), KCCtlJson::fromError(error)}}};
}

KCCtlWatchEvent KCCtlWatchEvent::updateError(const QDateTime &time, const KCError &error, const QVariantMap &response)
{
    return {time, QStringLiteral("update-error"),
            QStringLiteral("update error: the update to the account service failed: %1").arg(error.localizedDescription()),
            {{QStringLiteral("error"), KCCtlJson::fromError(error)}, {QStringLiteral("response"), KCCtlJson::fromMap(response)}}};
}

KCCtlWatchEvent KCCtlWatchEvent::serviceEvent(const QDateTime &time, const QString &message)
{
    return {time, QStringLiteral("event"), QStringLiteral("event: %1").arg(message), {{QStringLiteral("message"), message}}};
}

KCCtlWatchEvent KCCtlWatchEvent::daemonStopped(const QDateTime &time)
{
    return {time, QStringLiteral("daemon-stopped"), QStringLiteral("daemon: stopped; waiting for it to start again"), {}};
}

KCCtlWatchEvent KCCtlWatchEvent::daemonStarted(const QDateTime &time)
{
    return {time, QStringLiteral("daemon-started"), QStringLiteral("daemon: started"), {}};
}

QString KCCtlWatchEvent::line() const
{
    // Only the time of day is shown, so the date and the milliseconds are dropped from the text
    // line.
    return QStringLiteral("%1 %2").arg(time.toString(QStringLiteral("HH:mm:ss")), text);
}

QJsonObject KCCtlWatchEvent::json() const
{
    // The details are copied first and "time" and "type" are inserted afterwards, so they replace
    // any detail keys of the same names.
    QJsonObject object = details;
    // A fixed-offset copy of the same instant makes the ISO text carry its UTC offset, as in
    // "12:34:56.789+02:00".
    object.insert(QStringLiteral("time"), time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("type"), type);
    return object;
}
