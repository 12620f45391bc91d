/*
 * Turns a parsed JSON value into an AuthValidateResponse or an error message, checking each key's
 * kind exactly rather than converting it.
 */
#include "AuthValidateResponse.h"

#include <QVariantMap>

namespace {

// An optional string entry: absent and null are none; anything but a string is a mismatch.
bool readOptionalString(const QVariantMap &object, const QString &key, std::optional<QString> &into, QString *why)
{
    // Kinds are compared exactly: a number or boolean under a string key is refused, not
    // converted, and into is written only when the value is a string.
    const auto found = object.constFind(key);
    if (found == object.cend() || found->isNull())
        return true;
    if (found->typeId() != QMetaType::QString) {
        *why = QStringLiteral("type mismatch for \"%1\": expected a string, found %2").arg(key, QString::fromLatin1(found->typeName()));
        return false;
    }
    into = found->toString();
    return true;
}

} // namespace

std::variant<AuthValidateResponse, QString> AuthValidateResponse::decode(const QVariant &json)
{
    if (json.typeId() != QMetaType::QVariantMap)
        return QStringLiteral("type mismatch: expected an object, found %1").arg(json.isValid() ? QString::fromLatin1(json.typeName()) : QStringLiteral("nothing"));
    const QVariantMap object = json.toMap();
    const auto success = object.constFind(QStringLiteral("success"));
    // A JSON null under "success" is reported as missing, not as a type mismatch.
    if (success == object.cend() || success->isNull())
        return QStringLiteral("missing key \"success\"");
    if (success->typeId() != QMetaType::Bool)
        return QStringLiteral("type mismatch for \"success\": expected a boolean, found %1").arg(QString::fromLatin1(success->typeName()));
    AuthValidateResponse response;
    response.success = success->toBool();
    QString why;
    // user_id is read before error, so when both are wrong the message names user_id.
    if (!readOptionalString(object, QStringLiteral("user_id"), response.user_id, &why) || !readOptionalString(object, QStringLiteral("error"), response.error, &why))
        return why;
    return response;
}
