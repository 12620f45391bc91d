/*
 * Converts the daemon's QVariant values into JSON by type. fromVariant and fromMap call each other
 * to handle nested maps and lists, and line writes one object as compact JSON followed by a
 * newline.
 */
#include "KCCtlJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace KCCtlJson {

QJsonValue fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Every signed width, and the unsigned ones up to UInt, fits in a qint64, so these stay
        // exact.
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // An unsigned value above the largest qint64, such as 2^63, becomes a JSON double; smaller
        // ones stay integers.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return double(number);
        return qint64(number);
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        // Base64 text is plain ASCII, so reading it as Latin-1 changes nothing.
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QVariantMap:
        return fromMap(value.toMap());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(fromVariant(item));
        return array;
    }
    default:
        // Any other type goes through QVariant::toString, which gives an empty string for a type
        // it cannot convert.
        return value.toString();
    }
}

QJsonObject fromMap(const QVariantMap &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), fromVariant(it.value()));
    return object;
}

QJsonObject fromError(const KCError &error)
{
    return {
        {QStringLiteral("domain"), error.domain},
        {QStringLiteral("code"), error.code},
        {QStringLiteral("description"), error.localizedDescription()},
        {QStringLiteral("userInfo"), fromMap(error.userInfo)},
    };
}

QByteArray line(const QJsonObject &object)
{
    // Compact JSON contains no newlines of its own, so each object takes exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace KCCtlJson
