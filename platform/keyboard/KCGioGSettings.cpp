/*
 * Reads one GSettings key through GIO and converts its GVariant to a QVariant. Each lookup step is
 * checked before the next: the schema source, the schema, the key, then the schema's path. The
 * unique_ptr deleters drop the schema, settings object and variant references on every return
 * path.
 */
#include "KCGioGSettings.h"

#include <QStringList>

#include <gio/gio.h>

#include <memory>

namespace {

template <typename T>
struct GObjectDeleter {
    void operator()(T *object) const { g_object_unref(object); }
};
struct SchemaDeleter {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
struct VariantDeleter {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};

// Only boolean, string and string-array values convert; any other type, such as an integer key,
// gives an invalid QVariant.
QVariant toQVariant(GVariant *value)
{
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        return bool(g_variant_get_boolean(value));
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return QString::fromUtf8(g_variant_get_string(value, nullptr));
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        QStringList strings;
        const gsize count = g_variant_n_children(value);
        for (gsize index = 0; index < count; ++index) {
            // Each child is a new reference, released at the end of its iteration.
            const std::unique_ptr<GVariant, VariantDeleter> child(g_variant_get_child_value(value, index));
            strings.append(QString::fromUtf8(g_variant_get_string(child.get(), nullptr)));
        }
        return strings;
    }
    return {};
}

} // namespace

QVariant KCGioGSettings::value(const QString &schemaId, const QString &key) const
{
    // No schemas installed at all: there is no default source.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return {};
    const QByteArray schemaName = schemaId.toUtf8();
    const QByteArray keyName = key.toUtf8();
    // TRUE makes the lookup also search the parent sources of the default source.
    const std::unique_ptr<GSettingsSchema, SchemaDeleter> schema(g_settings_schema_source_lookup(source, schemaName.constData(), TRUE));
    if (!schema || !g_settings_schema_has_key(schema.get(), keyName.constData()))
        return {};
    // Relocatable schemas have no path of their own and cannot be read without one.
    if (!g_settings_schema_get_path(schema.get()))
        return {};
    // A null backend and null path mean the default backend and the schema's own path, which is
    // why schemas without a path were turned away above.
    const std::unique_ptr<GSettings, GObjectDeleter<GSettings>> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    const std::unique_ptr<GVariant, VariantDeleter> value(g_settings_get_value(settings.get(), keyName.constData()));
    // The value returned by g_settings_get_value is a new reference, released by the deleter after
    // conversion.
    return value ? toQVariant(value.get()) : QVariant();
}
