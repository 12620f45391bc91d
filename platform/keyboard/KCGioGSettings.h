#pragma once

#include "KCGSettings.h"

// The settings through GIO: the schemas installed on the system (and those GSETTINGS_SCHEMA_DIR
// adds) and the backend GIO picks, dconf on a desktop. A key is read only after its schema and
// the key itself are found, since GIO ends the program when asked for a schema it does not know;
// each read makes a settings object of its own, so every value is current.
class KCGioGSettings final : public KCGSettings {
public:
    QVariant value(const QString &schema, const QString &key) const override;
};
