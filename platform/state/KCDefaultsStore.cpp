/*
 * Gives every defaults store a default setObjects and a lenient integer reader, and sorts
 * QVariants into the kinds the store keeps. integerForKey reads through objectForKey, so it sees
 * stored values and registered fallbacks alike. It passes numbers to integerValue and parses
 * strings itself. normalized rewrites values into qint64, double, QVariantList and QVariantMap so
 * that equal settings compare equal whatever type produced them.
 */
#include "KCDefaultsStore.h"

#include <QMetaType>
#include <cmath>
#include <limits>

bool KCDefaultsStore::setObjects(const Entries &entries)
{
    bool stored = true;
    // setObject comes before the && so that an earlier failure never skips later entries. With
    // three entries where the second fails, the first and third are still stored and the result is
    // false.
    for (const auto &[key, value] : entries)
        stored = setObject(value, key) && stored;
    return stored;
}

qint64 KCDefaultsStore::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (KCValue::isNumber(value))
        return KCValue::integerValue(value);
    // Takes an optional sign and then the run of digits after trimming. So "  42abc" gives 42 and
    // "-7.9" gives -7, while "abc", "+" or a digit run too long for qint64 make toLongLong fail
    // and give 0.
    if (KCValue::isString(value)) {
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
            ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        bool ok = false;
        const qint64 parsed = text.left(end).toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

namespace KCValue {

bool isBool(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isNumber(const QVariant &value)
{
    return isBool(value) || isInteger(value) || isReal(value);
}

qint64 integerValue(const QVariant &value)
{
    if (isBool(value))
        return value.toBool() ? 1 : 0;
    if (isInteger(value))
        return value.toLongLong();
    // Infinities and NaN give 0. Reals at or past qint64's ends are clamped before the cast,
    // because casting an out-of-range double to an integer is undefined; 3.9 gives 3 and -3.9
    // gives -3.
    if (isReal(value)) {
        const double real = value.toDouble();
        if (!std::isfinite(real))
            return 0;
        if (real >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        if (real <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        return qint64(real);
    }
    return 0;
}

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

QVariant normalized(const QVariant &value)
{
    // Checked before the integer branch so a bool stays a bool rather than becoming 0 or 1.
    if (isBool(value))
        return value;
    if (isInteger(value)) {
        if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
            const qulonglong unsignedValue = value.toULongLong();
            // An unsigned value above qint64's maximum would wrap to a negative number as qint64,
            // so it becomes a double instead; 2^64-1 becomes about 1.8e19.
            if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
                return QVariant::fromValue(double(unsignedValue));
        }
        return QVariant::fromValue(value.toLongLong());
    }
    if (isReal(value))
        return QVariant::fromValue(value.toDouble());
    // A list of strings is an array like any other.
    if (isList(value) || value.typeId() == QMetaType::QStringList) {
        // Elements are normalized recursively, so a list of ints nested in a map ends up as qint64
        // at every depth.
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = normalized(element);
        return list;
    }
    if (isMap(value)) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = normalized(it.value());
        return map;
    }
    // Strings and any other type come back unchanged.
    return value;
}

} // namespace KCValue
