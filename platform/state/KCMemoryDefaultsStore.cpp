/*
 * Keeps settings in two maps, registered fallbacks and set values, both normalised through
 * KCValue; a read looks in the set values first and falls back to the defaults.
 */
#include "KCMemoryDefaultsStore.h"

void KCMemoryDefaultsStore::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), KCValue::normalized(it.value()));
}

QVariant KCMemoryDefaultsStore::objectForKey(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return it.value();
    return m_defaults.value(key);
}

bool KCMemoryDefaultsStore::setObject(const QVariant &value, const QString &key)
{
    // An invalid QVariant means "no value", so setting it removes the key and the fallback shows
    // again.
    if (!value.isValid())
        return removeObject(key);
    m_values.insert(key, KCValue::normalized(value));
    // The value is kept in memory even when setFailWrites makes the call report failure.
    return !m_failWrites;
}

bool KCMemoryDefaultsStore::removeObject(const QString &key)
{
    m_values.remove(key);
    return !m_failWrites;
}
