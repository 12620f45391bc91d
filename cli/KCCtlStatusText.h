#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The daemon's status dictionary in words, as "kovractl status" and "kovractl watch" show it.
namespace KCCtlStatusText {

// The port-mapping status, with what it means or what to do. A public address in the range
// providers share between customers (100.64.0.0/10) outweighs whatever the mapping gave: such
// a machine cannot be reached from outside.
QString portMapping(const QVariantMap &status);
// An account status code.
QString account(const QString &code);
// How a port is forwarded: "natpmp-pcp", "miniupnpc" or "manual".
QString backend(const QString &name);
// The router description ("maker model,address,hardware address").
QString router(const QString &routerInfo);
// The public address and port of the first account: "203.0.113.5:40123".
QString publicAddress(const QVariantMap &status);
// 100.64.0.0/10.
bool isSharedAddress(const QString &address);

// The status block: one "Label: value" line each, labels right-aligned. The account service is
// shown when given.
QStringList lines(const QVariantMap &status, const QString &accountService = {});
// The status on one line.
QString summary(const QVariantMap &status);
// The settings a change touched (its keys), as the status block words them.
QStringList settingsLines(const QVariantMap &settings, const QStringList &changedKeys);

} // namespace KCCtlStatusText
