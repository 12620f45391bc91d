#pragma once

#include <QString>
#include <QVariant>

// The desktop's settings store of GNOME and the desktops built on it: keys grouped in schemas,
// each key typed by its schema.
class KCGSettings {
public:
    virtual ~KCGSettings() = default;

    // The key's current value (the user's, else the default): a bool, a QString or a QStringList
    // for the schema types "b", "s" and "as". Invalid when the schema is not installed, has no
    // such key, or the key is of another type.
    virtual QVariant value(const QString &schema, const QString &key) const = 0;
};
