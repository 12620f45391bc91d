#pragma once

#include "KCError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

// One thing "kovractl watch" reports, as a line of text ("12:34:56 event: Will sleep...") or as
// a JSON object with its "time" and "type": status, account-error, update-error, event,
// daemon-stopped or daemon-started.
struct KCCtlWatchEvent {
    QDateTime time;
    QString type;
    QString text;
    QJsonObject details;

    static KCCtlWatchEvent status(const QDateTime &time, const QVariantMap &status);
    static KCCtlWatchEvent accountError(const QDateTime &time, const QString &account, const KCError &error);
    static KCCtlWatchEvent updateError(const QDateTime &time, const KCError &error, const QVariantMap &response);
    static KCCtlWatchEvent serviceEvent(const QDateTime &time, const QString &message);
    static KCCtlWatchEvent daemonStopped(const QDateTime &time);
    static KCCtlWatchEvent daemonStarted(const QDateTime &time);

    QString line() const;
    QJsonObject json() const;
};
