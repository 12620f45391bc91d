// The daemon's values as kovractl prints them in JSON.

#include "KCCtlJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

// One map mixing every kind the daemon may send, nested maps and lists included, must come out as
// JSON that keeps each kind.
TEST(KCCtlJson, KeepsTheKindOfEveryValueDownToNestedOnes)
{
    const QVariantMap value{
        {QStringLiteral("flag"), true},
        {QStringLiteral("port"), QVariant::fromValue<quint16>(40123)},
        {QStringLiteral("mode"), qint64(2)},
        {QStringLiteral("big"), QVariant::fromValue<quint64>(18446744073709551615ULL)},
        {QStringLiteral("ratio"), 0.5},
        {QStringLiteral("text"), QStringLiteral("é \"quoted\"")},
        {QStringLiteral("data"), QByteArray("\x01\x02", 2)},
        {QStringLiteral("none"), QVariant()},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("list"), QVariantList{qint64(1), QStringLiteral("two"), false}}}},
    };
    // line() must give exactly one newline, at the end, so each document is one line of output.
    const QByteArray line = KCCtlJson::line(KCCtlJson::fromMap(value));
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    const QJsonObject object = QJsonDocument::fromJson(line).object();

    EXPECT_EQ(object.value(QStringLiteral("flag")), QJsonValue(true));
    // The unsigned 16-bit port must become a JSON integer, read back as LongLong, not a double.
    EXPECT_EQ(object.value(QStringLiteral("port")).toVariant().typeId(), QMetaType::LongLong);
    EXPECT_EQ(object.value(QStringLiteral("port")).toInteger(), 40123);
    EXPECT_EQ(object.value(QStringLiteral("mode")).toVariant().typeId(), QMetaType::LongLong);
    // The largest quint64 does not fit in a qint64, so it can only come back as a double.
    EXPECT_EQ(object.value(QStringLiteral("big")).toDouble(), 18446744073709551615.0);
    EXPECT_EQ(object.value(QStringLiteral("ratio")).toDouble(), 0.5);
    EXPECT_EQ(object.value(QStringLiteral("text")).toString(), QStringLiteral("é \"quoted\""));
    // Byte arrays become base64 text: the two bytes 0x01 0x02 encode to "AQI=".
    EXPECT_EQ(object.value(QStringLiteral("data")).toString(), QStringLiteral("AQI="));
    // An invalid QVariant must become JSON null, not be dropped.
    EXPECT_TRUE(object.value(QStringLiteral("none")).isNull());
    const QJsonArray list = object.value(QStringLiteral("nested")).toObject().value(QStringLiteral("list")).toArray();
    // The nested list must keep its integer, string and boolean as those kinds.
    EXPECT_EQ(list, (QJsonArray{qint64(1), QStringLiteral("two"), false}));
}
