/*
 * Converts the loosely typed values of a decoded reply into integers and booleans, accepting
 * numbers sent as text. status and wants2fa each read one fixed key through these converters.
 */
#include "KCAccountReply.h"

namespace KCAccountReply {

qint64 integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Out-of-range and NaN values say nothing usable.
        if (!(number > -9.2e18 && number < 9.2e18))
            return 0;
        // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
        return static_cast<qint64>(number);
    }
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+')))
            ++end;
        // Keeps an optional sign and the digits that follow it, up to the 19th character. " +42x"
        // gives 42. A text with no leading digit leaves "" or a bare sign, which toLongLong reads
        // as 0.
        while (end < text.size() && end < 19 && text.at(end).isDigit())
            ++end;
        return text.left(end).toLongLong();
    }
    default:
        return 0;
    }
}

bool boolValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return false;
        const QChar first = text.at(0).toLower();
        // "yes", "True" and "7" read as true; "no", "false" and "0" read as false.
        return first == QLatin1Char('y') || first == QLatin1Char('t') || (first.isDigit() && first != QLatin1Char('0'));
    }
    // Numbers and every other type go through integerValue. 0.5 is truncated to 0 and so reads
    // false; a list reads false.
    return integerValue(value) != 0;
}

qint64 status(const std::optional<QVariantMap> &reply)
{
    return reply ? integerValue(reply->value(QStringLiteral("statusCode"))) : 0;
}

bool wants2fa(const QVariantMap &reply)
{
    return boolValue(reply.value(QStringLiteral("wants2fa")));
}

} // namespace KCAccountReply
