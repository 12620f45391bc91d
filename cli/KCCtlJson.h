#pragma once

#include "KCError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

// The daemon's property-list values as JSON: dictionaries as objects, lists as arrays, booleans
// as booleans (never 0 or 1), integers of every width as exact integers, floating-point numbers
// as numbers, data as base64 text.
namespace KCCtlJson {

QJsonValue fromVariant(const QVariant &value);
QJsonObject fromMap(const QVariantMap &map);
// An error: domain, code, description and user info.
QJsonObject fromError(const KCError &error);
// The object on one line, ending in a newline.
QByteArray line(const QJsonObject &object);

} // namespace KCCtlJson
