#pragma once

#include "KCGSettings.h"

#include <QHash>
#include <QPair>

// Settings a test lays out: only the keys it sets exist.
class KCFakeGSettings final : public KCGSettings {
public:
    void set(const QString &schema, const QString &key, const QVariant &value) { values.insert({schema, key}, value); }

    QVariant value(const QString &schema, const QString &key) const override { return values.value({schema, key}); }

    QHash<QPair<QString, QString>, QVariant> values;
};
