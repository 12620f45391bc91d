/*
 * Backs a defaults store with one JSON file per domain, "<directory>/<domain>.json", holding a
 * version and a values object encoded by KCTaggedJson. The constructor loads the file once. Every
 * later write goes through setObjects, which applies the entries in memory with assign and saves
 * the whole map at most once through persist. A damaged file is moved aside and the store starts
 * from its defaults. When the file cannot be read or moved aside, m_writable goes false and
 * changes stay in memory, so that file is not overwritten. Registered defaults live apart in
 * m_defaults and are never saved.
 */
#include "KCJsonDefaultsStore.h"

#include "KCAtomicFile.h"
#include "KCLog.h"
#include "KCTaggedJson.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString VersionKey = QStringLiteral("version");
const QString ValuesKey = QStringLiteral("values");
constexpr int FormatVersion = 1;

bool isPlainFileName(const QString &domain)
{
    // The name must start with a letter or digit and continue with letters, digits, dots,
    // underscores or hyphens. "my-app.1" passes, while "../x", "a/b" and "" are refused, so the
    // path cannot leave the folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return plain.match(domain).hasMatch();
}

} // namespace

KCJsonDefaultsStore::KCJsonDefaultsStore(const QString &directory, const QString &domain)
    : m_path(QDir(directory).filePath(domain + QStringLiteral(".json")))
{
    // A refused domain skips loading and writing entirely; the store still works in memory.
    if (!isPlainFileName(domain)) {
        qCCritical(lcKC).noquote() << QStringLiteral("Settings domain \"%1\" is not a plain file name; settings are kept in memory only").arg(domain);
        m_writable = false;
        return;
    }
    load();
}

void KCJsonDefaultsStore::load()
{
    KCAtomicFile::removeStaleTemporaries(m_path);
    QByteArray data;
    QString error;
    switch (KCAtomicFile::read(m_path, MaxFileSize, &data, &error)) {
    case KCAtomicFile::ReadStatus::Missing:
        // No file means no stored values; only defaults answer until the first save creates it.
        return;
    case KCAtomicFile::ReadStatus::TooLarge:
        setDamaged(QStringLiteral("larger than %1 bytes").arg(MaxFileSize));
        return;
    case KCAtomicFile::ReadStatus::Failed:
        // Writing now would replace a file nobody could read: keep changes in memory instead.
        qCWarning(lcKC).noquote() << QStringLiteral("Cannot read settings: %1; changes are kept in memory only").arg(error);
        m_writable = false;
        return;
    case KCAtomicFile::ReadStatus::Ok:
        break;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setDamaged(QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
        return;
    }
    if (!document.isObject()) {
        setDamaged(QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject top = document.object();
    // toInteger(-1) makes a missing or non-numeric version count as unknown.
    if (top.value(VersionKey).toInteger(-1) != FormatVersion) {
        setDamaged(QStringLiteral("unknown format version"));
        return;
    }
    if (!top.value(ValuesKey).isObject()) {
        setDamaged(QStringLiteral("no values"));
        return;
    }
    const QJsonObject values = top.value(ValuesKey).toObject();
    QVariantMap loaded;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const auto value = KCTaggedJson::decode(it.value(), &error);
        if (!value) {
            // One bad value damages the whole file; m_values is only assigned once every value has
            // decoded.
            setDamaged(QStringLiteral("bad value under \"%1\": %2").arg(it.key(), error));
            return;
        }
        loaded.insert(it.key(), *value);
    }
    m_values = loaded;
}

void KCJsonDefaultsStore::setDamaged(const QString &reason)
{
    QString error;
    // Once the file is moved aside, the next save writes a fresh file at the path. If the move
    // fails, nothing may be written, because it would replace the only copy.
    const QString movedTo = KCAtomicFile::moveAside(m_path, &error);
    if (movedTo.isEmpty()) {
        qCCritical(lcKC).noquote() << QStringLiteral("Settings file %1 is damaged (%2) and cannot be moved aside (%3); changes are kept in memory only")
                                          .arg(m_path, reason, error);
        m_writable = false;
        return;
    }
    qCWarning(lcKC).noquote() << QStringLiteral("Settings file %1 is damaged (%2); kept it as %3 and starting from the defaults")
                                     .arg(m_path, reason, movedTo);
}

void KCJsonDefaultsStore::registerDefaults(const QVariantMap &defaults)
{
    // Defaults are normalized like stored values so that comparisons do not depend on the caller's
    // integer width. Registering a key again replaces its default.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), KCValue::normalized(it.value()));
}

QVariant KCJsonDefaultsStore::objectForKey(const QString &key) const
{
    // A stored value wins over a default; with neither present, QVariantMap::value gives an
    // invalid QVariant.
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return it.value();
    return m_defaults.value(key);
}

bool KCJsonDefaultsStore::assign(const QVariant &value, const QString &key, bool *changed)
{
    if (!value.isValid()) {
        *changed = m_values.remove(key) > 0 || *changed;
        return true;
    }
    const auto encoded = KCTaggedJson::encode(value);
    // A value KCTaggedJson cannot encode is refused and nothing under the key changes.
    if (!encoded) {
        qCWarning(lcKC).noquote() << QStringLiteral("Not storing \"%1\": a %2 is not a settings value").arg(key, QString::fromLatin1(value.typeName()));
        return false;
    }
    const auto existing = m_values.constFind(key);
    // Comparing encodings means rewriting the same value is not a change, so it causes no disk
    // write.
    if (existing != m_values.constEnd() && KCTaggedJson::encode(existing.value()) == encoded)
        return true;
    m_values.insert(key, KCValue::normalized(value));
    *changed = true;
    return true;
}

bool KCJsonDefaultsStore::setObject(const QVariant &value, const QString &key)
{
    return setObjects({{key, value}});
}

bool KCJsonDefaultsStore::removeObject(const QString &key)
{
    return setObjects({{key, QVariant()}});
}

bool KCJsonDefaultsStore::setObjects(const Entries &entries)
{
    bool changed = false;
    bool assigned = true;
    // assign comes before the && so that every entry is applied even after one is refused.
    for (const auto &[key, value] : entries)
        assigned = assign(value, key, &changed) && assigned;
    // Saving the same values again changes nothing on disk; skip the write and its flushes
    // unless earlier changes still wait for the disk.
    if (!changed && !m_unsaved)
        return assigned;
    // A refused entry does not stop the others from being saved, but the result is then false.
    return persist() && assigned;
}

bool KCJsonDefaultsStore::persist()
{
    // Set first so that a store that cannot write, or a failed write, leaves the changes marked as
    // waiting for the disk.
    m_unsaved = true;
    if (!m_writable)
        return false;
    QJsonObject values;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        values.insert(it.key(), *KCTaggedJson::encode(it.value()));
    const QJsonObject top{{VersionKey, FormatVersion}, {ValuesKey, values}};
    QString error;
    // The folder is ensured on each save, so a removed settings folder is recreated 0700.
    if (!KCAtomicFile::ensurePrivateDirectory(QFileInfo(m_path).absolutePath(), &error)
        || !KCAtomicFile::write(m_path, QJsonDocument(top).toJson(QJsonDocument::Indented), &error)) {
        qCWarning(lcKC).noquote() << QStringLiteral("Cannot save settings: %1; the change is kept in memory").arg(error);
        return false;
    }
    m_unsaved = false;
    return true;
}
